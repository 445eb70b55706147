#pragma once

// A directory of a test's own for the source files that its servers parse,
// removed with everything in it at the end.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace adatest {

class FilesDir {
 public:
  FilesDir() {
    char made[] = "/tmp/qadafilesXXXXXX";
    if (mkdtemp(made) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = made;
  }
  ~FilesDir() {
    std::string cleanup = "rm -rf '" + path_ + "'";
    if (std::system(cleanup.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
  }
  FilesDir(const FilesDir&) = delete;
  FilesDir& operator=(const FilesDir&) = delete;

  // Writes the file (a name in the directory); its path.
  std::string Write(const std::string& name, const std::string& text) const {
    std::string path = path_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr) return path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace adatest
