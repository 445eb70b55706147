// Parses Ada files with the parser or the unit-name prescanner and prints
// what the engine reports, one message a line:
//   <line>,<column> <code> <text>[: <info>]
// then "errors <n>" per file, and with --prescan the unit names, one a line
// as "name <dotted name>".
//
// adaparse [-8] [-DNAME]... [--prescan] FILE...

#include <cstdio>
#include <cstring>
#include <vector>

#include "ada/file_state.h"
#include "ada/parser.h"
#include "ada/scanner.h"
#include "ada/standard.h"
#include "kit/messages.h"
#include "langmodel/strings.h"

#include "ada_tool_options.h"

namespace {

void PrintEngineMessage(int, int code, int, SourcePosition pos, int info_class, const void* info) {
  std::printf("%u,%u %d %s%s\n", PositionLine(pos), PositionColumn(pos), code, CodeText(code),
              InfoText(info_class, info));
}

int Usage() {
  std::fprintf(stderr, "usage: adaparse [-8] [-DNAME]... [--prescan] FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AdaToolOptions options;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    AdaOption taken = TakeAdaOption(argc, argv, &i, &options);
    if (taken == AdaOption::kBad) return Usage();
    if (taken == AdaOption::kTaken) continue;
    if (argv[i][0] != '-') {
      files.push_back(argv[i]);
    } else {
      return Usage();
    }
  }
  if (files.empty()) return Usage();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  pi_message_routing = 0;
  pi_message_handler = PrintEngineMessage;
  gAdaDefinedNames = options.DefinedNames();

  int status = 0;
  for (const char* file : files) {
    if (options.prescan) {
      int errors = 0;
      StringList* names = new StringList;
      if (adaPS_BeginFile(file) == kAdaBegun) {
        errors = ParseAdaPrescan(names);
      } else {
        std::printf("cannot open input file %s\n", file);
        status = 1;
      }
      std::printf("errors %d\n", errors);
      for (const char* n = names->First(); n != nullptr; n = names->Next()) std::printf("name %s\n", n);
      delete names;
      continue;
    }
    AdaCompilationUnit unit;
    gAdaCurrentUnit = &unit;
    if (Scanner_BeginFile(file) != kAdaBegun) {
      std::printf("cannot open input file %s\n", file);
      status = 1;
      gAdaCurrentUnit = nullptr;
      continue;
    }
    std::printf("errors %d\n", ParseAda(&unit));
    gAdaCurrentUnit = nullptr;
  }
  gAdaDefinedNames = nullptr;
  DeleteAdaStandard();
  return status;
}
