// Prints the text the Fortran source readers receive through the source
// filter: the rule files are loaded as quarn_fortran loads a request's list,
// then each file is opened, read through the filter and closed in turn, as
// include files are within one request. The bytes are written as they come.
//
// fortran_filter [-fixed|-free] [-char] [-rules FILE]... FILE...
// -char reads one character at a time from the filter's stream of the file
// instead of the whole text as the readers take it. The form decides
// whether a C, c or X in column 1 begins a comment line (-fixed, the default).

#include <cstdio>
#include <string>
#include <vector>

#include "fortran_scan.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: fortran_filter [-fixed|-free] [-char] [-rules FILE]... FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool by_char = false;
  std::string rule_list;
  std::vector<const char*> files;
  gFreeForm = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-fixed") {
      gFreeForm = false;
    } else if (arg == "-free") {
      gFreeForm = true;
    } else if (arg == "-char") {
      by_char = true;
    } else if (arg == "-rules" && i + 1 < argc) {
      rule_list += std::string(argv[++i]) + ";";
    } else if (arg[0] != '-') {
      files.push_back(argv[i]);
    } else {
      return Usage();
    }
  }
  if (files.empty()) return Usage();
  InitProgramFilter(0, nullptr);
  LoadRequestRules(rule_list.c_str());
  int status = 0;
  for (const char* file : files) {
    off_t size = 0;
    int fd = OpenSourceFile(file, &size);
    if (fd < 0) {
      std::fprintf(stderr, "cannot access file %s\n", file);
      status = 1;
      continue;
    }
    if (by_char) {
      for (int c; (c = FilterReadChar(fd)) != -1;) std::putchar(c);
    } else {
      std::vector<char> text;
      if (ReadSourceText(fd, size, &text)) std::fwrite(text.data(), 1, text.size(), stdout);
    }
    CloseSourceFile(fd);
  }
  DropRequestFilterStreams();
  return status;
}
