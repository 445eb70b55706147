// Real-corpus driver of bench/ada_corpus.sh: scans the files named on
// standard input, one path a line, with the Ada scanner or the prescan
// scanner, in one process.
//
//   ada_corpus_driver scan|prescan [dump]
//
// Without "dump" it only scans (comment symbols go to a unit per file, as in a
// parse) and prints the totals and its own CPU time. With "dump" it writes for
// every file "F <path>" (or "X <path>" when it cannot be begun), then one line
// per token: "<code> <start> <end>" and, for identifiers, the Ident's text.

#include <ctime>
#include <cstdio>
#include <iostream>
#include <string>

#include "ada/file_state.h"
#include "ada/scanner.h"
#include "ada/tokens.h"
#include "kit/idents.h"
#include "kit/messages.h"
#include "langmodel/containers.h"
#include "langmodel/scopes.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ada_corpus_driver scan|prescan [dump] < files\n");
    return 2;
  }
  const bool prescan = std::string(argv[1]) == "prescan";
  const bool dump = argc > 2 && std::string(argv[2]) == "dump";
  pi_message_stream = std::fopen("/dev/null", "w");
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  timespec t0;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  long files = 0, failed = 0, tokens = 0, comments = 0;
  std::string path;
  char text[70000];
  while (std::getline(std::cin, path)) {
    CompilationUnitSymbol* unit = prescan ? nullptr : new CompilationUnitSymbol;
    gAdaCurrentUnit = unit;
    AdaBeginResult begun = prescan ? adaPS_BeginFile(path.c_str()) : Scanner_BeginFile(path.c_str());
    ++files;
    if (begun != kAdaBegun) {
      ++failed;
      if (dump) std::printf("X %s\n", path.c_str());
      delete unit;
      continue;
    }
    if (dump) std::printf("F %s\n", path.c_str());
    if (!prescan) BeginScanner();
    for (;;) {
      int code = prescan ? adaPS_GetToken() : Scanner_GetToken();
      if (code == kAdaEndOfFile) break;
      ++tokens;
      if (!dump) continue;
      const AdaTokenAttribute& a = prescan ? adaPS_Attribute() : Scanner_Attribute();
      if (code == kAdaIdentifier) {
        CopyIdentText(a.ident, text, sizeof text);
        std::printf("%d %d %d %s\n", code, a.position.w1, a.position.w2, text);
      } else {
        std::printf("%d %d %d\n", code, a.position.w1, a.position.w2);
      }
    }
    if (unit != nullptr) comments += unit->Comments()->Count();
    delete unit;
  }
  gAdaCurrentUnit = nullptr;
  timespec t1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  double cpu = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  std::fprintf(stderr, "%s: %ld files, %ld not begun, %ld tokens, %ld comments, %d identifiers, %.3f s CPU\n",
               prescan ? "prescan scanner" : "Ada scanner", files, failed, tokens, comments,
               static_cast<int>(IdentCount()), cpu);
  return failed == 0 ? 0 : 1;
}
