// Times the token layer against the scanners alone over a list of Fortran
// files (standard input, one path a line): each file is read to its end once
// by the scanner with every statement started in the expression state, and
// once through the token layer (trial parser, re-scanner), in the same
// process. Fixed form for .f, .F and .for, free form otherwise. Prints the
// CPU time of each, the best of the rounds, their ratio and the tokens.
//   usage: fortran_token_bench [ROUNDS] < LIST

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "fortran_scan.h"
#include "fortran_token_layer.h"
#include "kit/idents.h"
#include "kit/messages.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool FixedByName(const std::string& path) {
  for (const char* ext : {".f", ".F", ".for"}) {
    std::string e = ext;
    if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

// Reads one file to its end; the tokens read.
long ReadFile(const std::string& path, bool layer) {
  gFreeForm = !FixedByName(path);
  gIncludes = IncludeSettings();
  gIncludes.current_file = path;
  long tokens = 0;
  if (gFreeForm) {
    Free_InitScanner();
    if (Free_BeginFile(path.c_str()) != kBeginOk) return 0;
  } else {
    Fixed_InitScanner();
    if (Fixed_BeginFile(path.c_str()) != kBeginOk) return 0;
  }
  if (layer) {
    BeginTokenLayer();
    while (++tokens, GetParserToken() != T_EndOfFile) {
    }
  } else if (gFreeForm) {
    Free_EnterExpressionState();
    for (int t; ++tokens, (t = Free_GetToken()) != T_EndOfFile;) {
      if (t == T_Semicolon) Free_EnterExpressionState();
    }
  } else {
    Fixed_EnterExpressionState();
    for (int t; ++tokens, (t = Fixed_GetToken()) != T_EndOfFile;) {
      if (t == T_Semicolon) Fixed_EnterExpressionState();
    }
  }
  gFreeForm ? Free_EndScanner() : Fixed_EndScanner();
  ResetStringMemory();
  ResetIdents();
  return tokens;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  if (rounds < 1) rounds = 1;
  pi_message_stream = std::fopen("/dev/null", "w");
  std::vector<std::string> files;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty()) files.push_back(line);
  }
  double best[2] = {1e30, 1e30};
  long tokens[2] = {0, 0};
  for (int r = 0; r < rounds; ++r) {
    for (int layer = 0; layer < 2; ++layer) {
      double start = CpuSeconds();
      long n = 0;
      for (const std::string& f : files) n += ReadFile(f, layer == 1);
      double t = CpuSeconds() - start;
      if (t < best[layer]) best[layer] = t;
      tokens[layer] = n;
    }
  }
  std::printf("%zu files: scanner only %.3f s (%ld tokens), token layer %.3f s (%ld tokens), ratio %.2f (best of %d)\n",
              files.size(), best[0], tokens[0], best[1], tokens[1], best[0] > 0 ? best[1] / best[0] : 0.0, rounds);
  return 0;
}
