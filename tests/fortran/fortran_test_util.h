#pragma once

// Helpers of the Fortran scanner tests: a temporary directory for source
// files, and the token dump tool run over a file.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fortrantest {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qforttestXXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    path_ = tmpl;
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::string cleanup = "rm -rf '" + path_ + "'";
    if (std::system(cleanup.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes the text to the file (a relative path under the directory); its path.
  std::string Write(const std::string& name, const std::string& text) const {
    std::string path = path_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// What the shell command prints; a failing exit status is added at the end.
inline std::string RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "exit status " + std::to_string(status) + "\n";
  return out;
}

#ifdef FORTRAN_TOKENS_PATH
// What the dump tool prints for the file in the form ("fixed" or "free").
inline std::string Dump(const std::string& form, const std::vector<std::string>& args, const std::string& path) {
  std::string command = ShellQuote(FORTRAN_TOKENS_PATH) + " -" + form;
  for (const auto& a : args) command += " " + ShellQuote(a);
  command += " " + ShellQuote(path) + " 2>&1";
  return RunCommand(command);
}
#endif

}  // namespace fortrantest
