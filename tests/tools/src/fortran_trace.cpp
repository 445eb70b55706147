// Parses a Fortran file and prints the productions reduced, one line each
// ("reduce <lhs> -> <rhs>"), the parser's messages as the kit prints them,
// and at the end "errors <n>" with the syntax-error count. With -tokens the
// tokens the parser takes come in between ("token <name>[ <text>]").
//
// fortran_trace [-fixed|-free] [-tokens] [-options TEXT] [-include TEXT] [-follow] FILE

#include <cstdio>
#include <string>

#include "fortran_parser.h"
#include "fortran_scan.h"
#include "fortran_tool_setup.h"
#include "fortran_tables.h"
#include "kit/idents.h"
#include "kit/messages.h"

namespace {

void Reduced(int production) { std::printf("reduce %s\n", fortran_tables::ProductionText(production)); }

void Token(int code, const TokenAttribute& attr) {
  std::printf("token %s", TokenName(code));
  if (code == T_name) {
    StringRef ref = IdentStringRef(static_cast<Ident>(attr.value));
    if (ref != nullptr) std::printf(" %.*s", static_cast<int>(StringLength(ref)), StringBytes(ref));
  } else if (code == T_int_constant) {
    std::printf(" %ld", static_cast<long>(attr.value));
  }
  std::printf("\n");
}

void NoToken(int, const TokenAttribute&) {}

int Usage() {
  std::fprintf(stderr,
               "usage: fortran_trace [-fixed|-free] [-tokens] [-options TEXT] [-include TEXT] [-follow] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool free_form = true;
  bool tokens = false;
  const char* options = nullptr;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-fixed") {
      free_form = false;
    } else if (arg == "-free") {
      free_form = true;
    } else if (arg == "-tokens") {
      tokens = true;
    } else if (arg == "-follow") {
      gIncludes.follow = true;
    } else if (arg == "-options" && i + 1 < argc) {
      options = argv[++i];
    } else if (arg == "-include" && i + 1 < argc) {
      gIncludes.options = argv[++i];
    } else if (arg[0] != '-' && file == nullptr) {
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (file == nullptr) return Usage();
  SetUpFortranTool(file, free_form, options);

  free_form ? Free_InitScanner() : Fixed_InitScanner();
  BeginResult begun = free_form ? Free_BeginFile(file) : Fixed_BeginFile(file);
  if (begun != kBeginOk) {
    std::printf("cannot access file %s\n", file);
    return 1;
  }
  ParseObserver observer{Reduced, tokens ? Token : NoToken};
  SetParseObserver(&observer);
  int errors = ParseFortran();
  std::printf("errors %d\n", errors);
  free_form ? Free_EndScanner() : Fixed_EndScanner();
  CloseFortranParser();
  return 0;
}
