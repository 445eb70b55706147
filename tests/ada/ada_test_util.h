#pragma once

// Helpers of the Ada scanner tests: the adascan dump of a source text.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

// Fortran's tests own the temporary directory and shell quoting helpers; the
// Fortran dump itself is not used here.
#ifndef FORTRAN_TOKENS_PATH
#define FORTRAN_TOKENS_PATH ADASCAN_PATH
#endif
#include "fortran_test_util.h"

namespace adatest {

using fortrantest::ShellQuote;
using fortrantest::TempDir;

// What a dump tool prints for a file with these arguments (standard error
// included); a non-zero exit is appended.
inline std::string RunTool(const char* tool, const std::vector<std::string>& args, const std::string& path) {
  std::string command = ShellQuote(tool);
  for (const auto& a : args) command += " " + ShellQuote(a);
  command += " " + ShellQuote(path) + " 2>&1";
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

// What adascan prints for a file with these arguments.
inline std::string Scan(const std::vector<std::string>& args, const std::string& path) {
  return RunTool(ADASCAN_PATH, args, path);
}

// The dump of a source text written to a fresh file.
inline std::string ScanText(const std::vector<std::string>& args, const std::string& source) {
  TempDir dir;
  return Scan(args, dir.Write("t.adb", source));
}

}  // namespace adatest
