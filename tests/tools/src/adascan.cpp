// Prints every token an Ada scanner returns for a file, one line each:
//   <line>,<column> <start>..<end> <code> <token name>[ "<identifier text>"]
// The identifier text (the attribute's Ident) follows identifiers and string
// literals. The scanner's messages come in between, as the kit prints them;
// after the end of the file, "comment <start>..<end>" for every comment
// symbol the unit received.
//
// adascan [-8] [-DNAME]... [--prescan] FILE

#include <cstdio>
#include <cstring>
#include <string>

#include "ada/file_state.h"
#include "ada/scanner.h"
#include "ada/tokens.h"
#include "kit/idents.h"
#include "kit/messages.h"
#include "langmodel/containers.h"
#include "langmodel/scopes.h"
#include "langmodel/strings.h"

#include "ada_tool_options.h"

namespace {

std::string Quoted(Ident id) {
  StringRef ref = IdentStringRef(id);
  if (ref == nullptr) return "-";
  std::string out = "\"";
  const char* bytes = StringBytes(ref);
  for (size_t i = 0; i < StringLength(ref); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void Print(int code, const AdaTokenAttribute& a) {
  std::printf("%u,%u %d..%d %d %s", PositionLine(a.position), PositionColumn(a.position), a.position.w1,
              a.position.w2, code, AdaTokenName(code));
  if (code == kAdaIdentifier || code == kAdaCharString) std::printf(" %s", Quoted(a.ident).c_str());
  std::printf("\n");
}

int Usage() {
  std::fprintf(stderr, "usage: adascan [-8] [-DNAME]... [--prescan] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AdaToolOptions options;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    AdaOption taken = TakeAdaOption(argc, argv, &i, &options);
    if (taken == AdaOption::kBad) return Usage();
    if (taken == AdaOption::kTaken) continue;
    if (argv[i][0] != '-' && file == nullptr) {
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (file == nullptr) return Usage();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  pi_message_stream = stdout;
  pi_message_routing = 0;
  gAdaDefinedNames = options.DefinedNames();
  const bool prescan = options.prescan;
  CompilationUnitSymbol unit;
  gAdaCurrentUnit = &unit;

  AdaBeginResult begun = prescan ? adaPS_BeginFile(file) : Scanner_BeginFile(file);
  if (begun != kAdaBegun) {
    std::printf("cannot open input file %s\n", file);
    return 1;
  }
  if (!prescan) BeginScanner();
  for (;;) {
    int code = prescan ? adaPS_GetToken() : Scanner_GetToken();
    Print(code, prescan ? adaPS_Attribute() : Scanner_Attribute());
    if (code == kAdaEndOfFile) break;
  }
  // A scanner whose file has ended keeps answering the end.
  int again = prescan ? adaPS_GetToken() : Scanner_GetToken();
  if (again != kAdaEndOfFile) std::printf("token after the end: %s\n", AdaTokenName(again));
  SymbolList* comments = unit.Comments();
  for (int i = 0; i <= comments->LastIndex(); ++i)
    std::printf("comment %d..%d\n", comments->At(i)->Start(), comments->At(i)->End());
  gAdaCurrentUnit = nullptr;
  gAdaDefinedNames = nullptr;
  return 0;
}
