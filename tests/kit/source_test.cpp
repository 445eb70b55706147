// Opening a request's source file: regular files of at most 2^31-1 bytes
// only, and never a wait on the file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kit/source.h"

namespace {

class SourceTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX; dir_ then holds every file the test creates.
  void SetUp() override {
    char tmpl[] = "/tmp/kitsrcXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    // The single quotes keep the shell from splitting the path; TearDown removes the directory and
    // everything in it.
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // A file of the given size that takes no room on disk.
  std::string File(const char* name, off_t size) {
    std::string path = dir_ + "/" + name;
    // ftruncate extends the empty file to the given size without writing, which is how the
    // over-limit case gets more than 2^31-1 bytes.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    close(fd);
    return path;
  }
  std::string dir_;
};

TEST_F(SourceTest, OnlyRegularFilesWithin32BitOffsetsOpen) {
  std::string fifo = dir_ + "/fifo";
  // A FIFO with no writer would block a plain open for reading, so kSourceCannotOpen here shows
  // the opener does not wait.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string path;
    SourceStatus status;
    off_t size;
  } cases[] = {
      {"empty file", File("empty.py", 0), kSourceOpened, 0},
      {"largest file", File("largest.py", kMaxSourceSize), kSourceOpened, kMaxSourceSize},
      {"one byte more", File("over.py", kMaxSourceSize + 1), kSourceTooLarge, -1},
      {"FIFO without a writer", fifo, kSourceCannotOpen, -1},
      {"directory", dir_, kSourceCannotOpen, -1},
      {"device", "/dev/zero", kSourceCannotOpen, -1},
      {"missing file", dir_ + "/missing.py", kSourceCannotOpen, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // size and status start at values opposite to the success case, so a call that leaves them
    // untouched fails the checks.
    off_t size = -1;
    SourceStatus status = kSourceOpened;
    int fd = pi_open_source(c.path.c_str(), &size, &status);
    EXPECT_EQ(status, c.status);
    // A descriptor is returned exactly when the status is kSourceOpened.
    EXPECT_EQ(fd >= 0, c.status == kSourceOpened);
    if (fd >= 0) {
      EXPECT_EQ(size, c.size);
      // The descriptor must be close-on-exec, so commands started later do not inherit it.
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      EXPECT_EQ(pi_close_source(fd), 0);
    }
  }
  SourceStatus status = kSourceOpened;
  off_t size;
  // A null path fails with kSourceCannotOpen instead of crashing.
  EXPECT_LT(pi_open_source(nullptr, &size, &status), 0);
  EXPECT_EQ(status, kSourceCannotOpen);
}

TEST_F(SourceTest, StreamReadsTheWholeFile) {
  std::string path = dir_ + "/a.py";
  {
    FILE* f = fopen(path.c_str(), "w");
    fputs("def f(): pass\n", f);
    fclose(f);
  }
  SourceStatus status;
  FILE* file = pi_open_source_stream(path.c_str(), &status);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(status, kSourceOpened);
  char buf[64] = {};
  // 14 bytes: 13 characters and the newline.
  EXPECT_EQ(fread(buf, 1, sizeof buf, file), 14u);
  EXPECT_STREQ(buf, "def f(): pass\n");
  EXPECT_EQ(pi_close_source_stream(file), 0);

  // The stream opener refuses a directory the same way the descriptor opener does.
  EXPECT_EQ(pi_open_source_stream(dir_.c_str(), &status), nullptr);
  EXPECT_EQ(status, kSourceCannotOpen);
}

}  // namespace
