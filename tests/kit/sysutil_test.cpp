// System utilities: formatting and path buffers, path pieces, command lines,
// processes, files and option scanning.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kit/signals.h"
#include "kit/sockets.h"
#include "kit/sysutil.h"
#include "kit_bytes.h"

namespace {

// Collects a NULL-terminated string vector into strings; a null vector gives an empty list.
std::vector<std::string> Words(char** v) {
  std::vector<std::string> out;
  for (char** w = v; w != nullptr && *w != nullptr; ++w) out.push_back(*w);
  return out;
}

// Each TempDir creates its own directory and removes it, with its contents, on destruction.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kitsysXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { kit_system(("rm -rf '" + path_ + "'").c_str()); }
  // Joins a leaf name to the directory with a single slash.
  std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Binary mode keeps the bytes unchanged for exact comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ConcatPathNames, JoinsWithSingleSlashesAndTrims) {
  EXPECT_STREQ(ConcatPathNames("/", "tmp", nullptr), "/tmp");
  EXPECT_STREQ(ConcatPathNames("a/", "b/", nullptr), "a/b");
  // A lone "/" stays the root instead of being trimmed away.
  EXPECT_STREQ(ConcatPathNames("/", nullptr), "/");
  // Empty parts add no slash: "" and "x" give "x", and "a", "", "b" give "a/b".
  EXPECT_STREQ(ConcatPathNames("", "x", nullptr), "x");
  EXPECT_STREQ(ConcatPathNames("a", "", "b", nullptr), "a/b");
  // The leading blank and the trailing blank and newline are dropped, while the tab after /tmp
  // stays.
  EXPECT_STREQ(ConcatPathNames(" /tmp\t", "x \n", nullptr), "/tmp\t/x");
  EXPECT_STREQ(ConcatPathNames("/tmp", ".quarndir2", nullptr), system_GetServerPath());
}

TEST(RotatingBuffers, ResultsStayUntilTheBufferWrapsAndLongOnesAreCut) {
  const char* one = form("%d-%s", 1, "one");
  const char* two = form("%d-%s", 2, "two");
  // form and ConcatPathNames share the rotating space, so the first two results must still read
  // back after the third call.
  const char* path = ConcatPathNames("p", "q", nullptr);
  EXPECT_STREQ(one, "1-one");
  EXPECT_STREQ(two, "2-two");
  EXPECT_STREQ(path, "p/q");

  std::string big(3000, 'b');
  const char* cut = nullptr;
  // A 3000-byte result overflows: the fatal message is printed, yet the call returns, with the
  // result cut to 1024 characters.
  std::string err = kittest::CaptureStderr([&] { cut = form("%s", big.c_str()); });
  EXPECT_EQ(err, "quarnparser: Fatal: buffer overflow\n");
  EXPECT_EQ(strlen(cut), 1024u);
  err = kittest::CaptureStderr([&] { cut = ConcatPathNames(big.c_str(), big.c_str(), nullptr); });
  EXPECT_EQ(err, "quarnparser: Fatal: buffer overflow\n");
  EXPECT_EQ(strlen(cut), 1024u);

  // Many results in a row never overrun the buffer.
  for (int i = 0; i < 100; ++i) {
    // A hundred 1000-character results wrap the buffer many times; each is compared before the
    // next call can reuse its space.
    std::string expected(1000, static_cast<char>('a' + i % 26));
    EXPECT_EQ(form("%s", expected.c_str()), expected);
  }
}

TEST(PathPieces, BaseDirAndRootedness) {
  const struct {
    const char* path;
    const char* base;
    const char* dir;
  } cases[] = {
      {"/usr/lib/x", "x", "/usr/lib"}, {"/", "/", "/"},  {"name", "name", "."},
      {"/x", "x", "/"},                {"a/b", "b", "a"}, {"a/", "", "a"},
  };
  // Edge cases: "/" is both base and dir, "a/" has an empty base and dir "a", and a name without a
  // slash has dir ".".
  for (const auto& c : cases) {
    EXPECT_STREQ(PathBaseName(c.path), c.base) << c.path;
    EXPECT_STREQ(PathDirName(c.path), c.dir) << c.path;
  }
  EXPECT_STREQ(PathBaseName(nullptr), "");
  EXPECT_TRUE(IsRootedPath("/a"));
  // A leading $ counts as rooted, just like a leading slash.
  EXPECT_TRUE(IsRootedPath("$HOME/a"));
  EXPECT_FALSE(IsRootedPath("a/b"));
  EXPECT_FALSE(IsRootedPath(""));
  // Backspace, tab, blank, newline and carriage return are all trimmed from both ends.
  char text[] = "\b\t \n word \r\n";
  EXPECT_STREQ(TrimSpace(text), "word");
}

TEST(OptionScanning, DigitsAndBlanks) {
  const struct {
    const char* text;
    int max;
    int value;
    int index_after;
  } cases[] = {
      {"0072", 3, -1, 4}, {"72x", 3, 72, 2},   {"x", 3, -1, 0},
      {"", 3, -1, 0},     {"007", 3, 7, 3},    {"99999999999999999999", 30, 2147483647, 20},
  };
  // "0072" has more digits than the allowed 3, so it gives -1 but still moves index past all four.
  // Leading zeros count toward the limit ("007" gives 7). Twenty nines saturate at 2147483647.
  for (const auto& c : cases) {
    int index = 0;
    EXPECT_EQ(ReadDigits(c.text, &index, c.max), c.value) << c.text;
    EXPECT_EQ(index, c.index_after) << c.text;
  }
  int index = 0;
  // Blanks and tabs are skipped and the first other character is returned, leaving index on it: 3
  // for " \t -E".
  EXPECT_EQ(SkipOptionBlanks(" \t -E", &index), '-');
  EXPECT_EQ(index, 3);
  // The assignment resets index inside the call.
  EXPECT_EQ(SkipOptionBlanks("", &(index = 0)), '\0');
}

TEST(CommandLines, SplittingAndQuoting) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"x\\ y z", {"x y", "z"}},
      {"  \t\r\n ", {}},
      {"mixed\"q q\"'s'end", {"mixedq qsend"}},
      {"'a\"b' \"\"", {"a\"b", ""}},
      {"tail\\", {"tail"}},
  };
  // Quotes and backslashes keep blanks inside a word, adjoining quoted pieces join into one word,
  // an empty pair of quotes gives an empty word, and a lone trailing backslash is dropped.
  for (const auto& c : cases) {
    char** v = SplitCommandLine(c.line);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Words(v), c.words) << c.line;
    // Each vector from SplitCommandLine is released with FreeVector.
    FreeVector(v);
  }

  const struct {
    const char* in;
    const char* out;
  } quotes[] = {{"", "\"\""}, {"it's", "it\\'s"}, {"a b\t\"c\"\\", "a\\ b\\\t\\\"c\\\"\\\\"}, {"plain", "plain"},
                {"two\nlines", "two\\\nlines"}};
  // Special characters, a newline included, get a backslash, and an empty string becomes a pair of
  // double quotes. The result is released with free.
  for (const auto& q : quotes) {
    char* s = QuoteForShell(q.in);
    EXPECT_STREQ(s, q.out);
    free(s);
  }

  // Quoting a vector and splitting it again gives the same words.
  char w0[] = "a b", w1[] = "", w2[] = "it's \"x\"", w3[] = "back\\slash", w4[] = "tab\there";
  char* words[] = {w0, w1, w2, w3, w4, nullptr};
  char* line = QuoteVector(words);
  EXPECT_STREQ(line, "a\\ b \"\" it\\'s\\ \\\"x\\\" back\\\\slash tab\\\there");
  // Splitting the quoted line gives back the same words, the empty word included.
  char** again = SplitCommandLine(line);
  EXPECT_EQ(Words(again), Words(words));
  char** copy = CopyVector(words);
  EXPECT_EQ(Words(copy), Words(words));
  // CopyVector copies the strings themselves, not only the pointers.
  EXPECT_NE(copy[0], words[0]);
  // Quoting starts at the given element and runs to the null terminator.
  char* at = QuoteVectorAt(&words[3]);
  EXPECT_STREQ(at, "back\\\\slash tab\\\there");
  free(at);
  FreeVector(copy);
  FreeVector(again);
  free(line);
}

TEST(Processes, ShellCommandResults) {
  // A null command is expected to return 1.
  EXPECT_EQ(kit_system(nullptr), 1);
  EXPECT_EQ(kit_system("true"), 0);
  EXPECT_EQ(kit_system("exit 3"), 3);
  // A command killed by a signal reports the signal number, 9 here, in place of an exit code.
  EXPECT_EQ(kit_system("kill -9 $$"), 9);
  EXPECT_EQ(RunCommand("exit 200"), 200);
  // The signal mask is given back as it was: SIGCHLD is blocked only while
  // the command runs.
  sigset_t chld, after;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  // SIGCHLD is unblocked first, so the check afterwards shows kit_system did not leave it blocked.
  sigprocmask(SIG_UNBLOCK, &chld, nullptr);
  kit_system("true");
  sigprocmask(SIG_BLOCK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGCHLD), 0);
}

TEST(Processes, SpawnShellPipesOutputAndErrors) {
  ProcessRecord rec;
  // SpawnShell gives separate streams for the command's stdout and stderr.
  ASSERT_EQ(SpawnShell("echo out; echo err >&2; exit 4", &rec), 0);
  char line[64];
  ASSERT_NE(fgets(line, sizeof line, rec.out), nullptr);
  EXPECT_STREQ(line, "out\n");
  ASSERT_NE(fgets(line, sizeof line, rec.err), nullptr);
  EXPECT_STREQ(line, "err\n");
  // WaitProcess returns the exit status, 4, and clears the record, setting pid to -1 and out to
  // null.
  EXPECT_EQ(WaitProcess(&rec), 4);
  EXPECT_EQ(rec.pid, -1);
  EXPECT_EQ(rec.out, nullptr);
  EXPECT_EQ(WaitProcess(&rec), 0);  // nothing recorded any more
}

// Any open descriptor can be waited on, however high its number: one at or
// above FD_SETSIZE does not fit a select set.
TEST(Processes, WaitForInputTakesAnyDescriptor) {
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const int high = FD_SETSIZE + 100;
  struct rlimit raised = limit;
  // The soft limit must exceed high for dup2 to use that number; if the hard limit does not allow
  // that, the test skips.
  if (raised.rlim_cur < static_cast<rlim_t>(high + 1)) raised.rlim_cur = high + 1;
  if (raised.rlim_max != RLIM_INFINITY && raised.rlim_cur > raised.rlim_max)
    GTEST_SKIP() << "no descriptor above " << FD_SETSIZE << " allowed";
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // One byte is written first, so input is ready and WaitForInput returns 1 at once.
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  // dup2 puts the same pipe end at a number above FD_SETSIZE.
  ASSERT_EQ(dup2(pipe_fds[0], high), high);
  for (int fd : {pipe_fds[0], high}) {
    SCOPED_TRACE(fd);
    EXPECT_EQ(WaitForInput(fd), 1);
  }
  close(high);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  // A descriptor that is not open is an error, not input.
  errno = 0;
  EXPECT_EQ(WaitForInput(high), -1);
  EXPECT_EQ(errno, EBADF);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}

TEST(Files, TouchCopyAndRenameTakePathsLiterally) {
  TempDir dir;
  // A path the shell would have read as commands, quotes and an option.
  std::string odd = dir / "a b'\"$(touch pwned)`touch pwned2`;x";
  // The file must be created under this exact name; the checks below show that no command embedded
  // in the name ran.
  EXPECT_TRUE(system_Touch(odd.c_str()));
  struct stat st;
  EXPECT_EQ(stat(odd.c_str(), &st), 0);
  EXPECT_NE(stat((dir / "pwned").c_str(), &st), 0);
  // "pwned2" is looked for in the current directory, where a backquoted command would have created
  // it.
  EXPECT_NE(stat("pwned2", &st), 0);
  // Touch fails when the parent directory does not exist.
  EXPECT_FALSE(system_Touch((dir / "missing/x").c_str()));

  std::string data(3000, 'd');
  // The trailing "end" shows the copy kept the last bytes of a 3003-byte file.
  data += "end";
  { std::ofstream(dir / "src") << data; }
  EXPECT_TRUE(system_CopyFile((dir / "src").c_str(), (dir / "dst").c_str()));
  EXPECT_EQ(ReadFile(dir / "dst"), data);
  EXPECT_FALSE(system_CopyFile((dir / "none").c_str(), (dir / "dst2").c_str()));
  EXPECT_FALSE(system_CopyFile((dir / "src").c_str(), (dir / "missing/dst").c_str()));
  // /dev/full opens, but every write to it fails with ENOSPC, so the copy must report false.
  EXPECT_FALSE(system_CopyFile((dir / "src").c_str(), "/dev/full"));  // a failed write is a failure
  EXPECT_TRUE(system_Rename((dir / "dst").c_str(), (dir / "moved").c_str()));
  EXPECT_EQ(ReadFile(dir / "moved"), data);
  // dst is gone after the rename, so renaming it again fails.
  EXPECT_FALSE(system_Rename((dir / "dst").c_str(), (dir / "again").c_str()));
}

TEST(Files, DescriptorTable) {
  TempDir dir;
  int out = OpenOutputFile((dir / "f").c_str());
  ASSERT_GE(out, 0);
  EXPECT_NE(FileOfDesc(out), nullptr);
  EXPECT_EQ(WriteFileDesc(out, "line one\nline two\n", 18), 18);
  // After CloseFileDesc, FileOfDesc has no entry for the descriptor.
  CloseFileDesc(out);
  EXPECT_EQ(FileOfDesc(out), nullptr);

  int in = OpenInputFile((dir / "f").c_str());
  ASSERT_GE(in, 0);
  EXPECT_FALSE(IsCharDevice(in));
  EXPECT_TRUE(IsRegularFile(in));
  char buf[64];
  // The 18 bytes read back as 10, then the remaining 8, then 0 at end of file.
  EXPECT_EQ(ReadFileDesc(in, buf, 10), 10);  // a block, not a line
  EXPECT_EQ(std::string(buf, 10), "line one\nl");
  EXPECT_EQ(ReadFileDesc(in, buf, 64), 8);
  EXPECT_EQ(ReadFileDesc(in, buf, 64), 0);
  CloseFileDesc(in);
  EXPECT_EQ(OpenInputFile((dir / "none").c_str()), -1);

  // Descriptors 0 and 2 map to the standard streams without an open.
  EXPECT_EQ(FileOfDesc(0), stdin);
  EXPECT_EQ(FileOfDesc(2), stderr);
  int null_fd = open("/dev/null", O_RDONLY);
  EXPECT_TRUE(IsCharDevice(null_fd));
  EXPECT_FALSE(IsRegularFile(null_fd));
  close(null_fd);

  // Descriptors beyond the first 32 are kept as well.
  std::vector<int> held;
  // Holding 40 extra descriptors pushes the next open above 31, so the table must handle higher
  // numbers.
  for (int i = 0; i < 40; ++i) held.push_back(open("/dev/null", O_RDONLY));
  int high = OpenInputFile((dir / "f").c_str());
  EXPECT_GT(high, 31);
  EXPECT_EQ(ReadFileDesc(high, buf, 4), 4);
  CloseFileDesc(high);
  for (int fd : held) close(fd);
}

TEST(Names, UsersHostAndTime) {
  char buf[4];
  // A 4-byte buffer takes at most 3 characters, so a longer login name is cut to 3; the buffer
  // passed in is returned.
  EXPECT_EQ(system_LoginName(buf, sizeof buf), buf);
  EXPECT_EQ(strlen(buf), std::min<size_t>(3, strlen(system_LoginName(nullptr, 0))));
  // The comparison with sock_UserName is skipped when that name ends in 'd'.
  if (std::string(sock_UserName()).back() != 'd') {
    EXPECT_STREQ(system_LoginName(nullptr, 0), sock_UserName());
  }
  EXPECT_STREQ(system_UserNameOf(nullptr, 0, 1), system_LoginName(nullptr, 0));
  EXPECT_STRNE(system_FullName(nullptr, 0), "");
  EXPECT_STRNE(system_HostName(), "");
  EXPECT_STREQ(system_TmpDirectory(), "/tmp");

  const char* tz = getenv("TZ");
  std::string saved = tz != nullptr ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // Time 0 in UTC is Thursday 1 January, printed without a year and with no leading zero on the
  // hour. 40 days plus 13 h 5 min (3503100 s) is Tuesday 10 February 13:05.
  EXPECT_STREQ(ShortTime(0), "Thu Jan 1 0:00");
  EXPECT_STREQ(ShortTime(86400 * 40 + 3600 * 13 + 60 * 5), "Tue Feb 10 13:05");
  // TZ is restored and tzset run again, so later tests see the original zone.
  if (tz != nullptr) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  char now[32];
  EXPECT_EQ(strlen(TimeText(now)), 24u);
}

TEST(Names, ArgumentsAreCopiedWithinTheBuffer) {
  char a0[] = "prog", a1[] = "a-long-argument";
  char* argv[] = {a0, a1, nullptr};
  SetArgs(2, argv);
  EXPECT_EQ(ArgCount(), 2);
  char buf[6];
  // A 6-byte buffer holds 5 characters and the NUL, so the argument is cut to "a-lon" and the call
  // still returns true.
  EXPECT_TRUE(CopyArg(1, buf, sizeof buf));
  EXPECT_STREQ(buf, "a-lon");
  // Indexes outside 0..count-1 return false.
  EXPECT_FALSE(CopyArg(2, buf, sizeof buf));
  EXPECT_FALSE(CopyArg(-1, buf, sizeof buf));
  // Clears the recorded arguments before argv's local arrays go out of scope.
  SetArgs(0, nullptr);
}

}  // namespace
