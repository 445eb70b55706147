// Real-corpus driver of bench/ada_parse_corpus.sh: parses the files named on
// standard input, one path a line, with the Ada parser or the prescanner, in
// one process.
//
//   ada_parse_driver parse|prescan [report]
//
// Without "report" it only parses and prints the totals and its own CPU time.
// With "report" it writes a line per file: "<errors> <path>" followed, for
// the prescanner, by the unit names, each after a blank.

#include <ctime>
#include <cstdio>
#include <iostream>
#include <string>

#include "ada/file_state.h"
#include "ada/parser.h"
#include "ada/scanner.h"
#include "ada/standard.h"
#include "kit/messages.h"
#include "langmodel/strings.h"

namespace {

void Quiet(int, int, int, SourcePosition, int, const void*) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ada_parse_driver parse|prescan [report] < files\n");
    return 2;
  }
  const bool prescan = std::string(argv[1]) == "prescan";
  const bool report = argc > 2 && std::string(argv[2]) == "report";
  pi_message_routing = 0;
  pi_message_handler = Quiet;
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  timespec t0;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  long files = 0, failed = 0, errors = 0, names_total = 0;
  std::string path;
  while (std::getline(std::cin, path)) {
    ++files;
    int e = 0;
    if (prescan) {
      StringList* names = new StringList;
      if (adaPS_BeginFile(path.c_str()) != kAdaBegun) {
        ++failed;
      } else {
        e = ParseAdaPrescan(names);
      }
      if (report) std::printf("%d %s", e, path.c_str());
      for (const char* n = names->First(); n != nullptr; n = names->Next()) {
        ++names_total;
        if (report) std::printf(" %s", n);
      }
      if (report) std::printf("\n");
      delete names;
    } else {
      AdaCompilationUnit* unit = new AdaCompilationUnit;
      gAdaCurrentUnit = unit;
      if (Scanner_BeginFile(path.c_str()) != kAdaBegun) {
        ++failed;
      } else {
        e = ParseAda(unit);
      }
      gAdaCurrentUnit = nullptr;
      delete unit;
      if (report) std::printf("%d %s\n", e, path.c_str());
    }
    errors += e;
  }
  timespec t1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  double cpu = static_cast<double>(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  std::fprintf(stderr, "%s: %ld files, %ld not begun, %ld syntax errors, %ld names, CPU %.3f s\n",
               prescan ? "prescan" : "parse", files, failed, errors, names_total, cpu);
  DeleteAdaStandard();
  return failed == 0 ? 0 : 1;
}
