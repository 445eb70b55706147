// Prints every token a Fortran scanner returns for a file, one line each:
//   <line>,<column> <first>..<last> L<level> <code> <token name>[ <value>][ text=<text>]
// Messages of the scanners come in between, as the kit prints them.
//
// fortran_tokens [-fixed|-free] [-state STATEMENT|EXPRESSION|FORMAT] [-raw]
//                [-options TEXT] [-include TEXT] [-follow] [-rules LIST] FILE
// Without -raw every statement starts in the chosen state (EXPRESSION by
// default), as the parser's token layer drives the scanner; with -raw only
// the first one does and the scanner's own state changes hold. -rules loads
// a ';'-separated list of source-filter rule files, as a request does.

#include <cstdio>
#include <cstring>
#include <string>

#include "fortran_scan.h"
#include "kit/idents.h"
#include "kit/messages.h"

namespace {

std::string Quoted(const char* bytes, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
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

std::string Stored(intptr_t value) {
  StringRef ref = reinterpret_cast<StringRef>(value);
  return ref == nullptr ? "-" : Quoted(StringBytes(ref), StringLength(ref));
}

std::string IdentText(intptr_t value) {
  StringRef ref = IdentStringRef(static_cast<Ident>(value));
  return ref == nullptr ? "-" : Quoted(StringBytes(ref), StringLength(ref));
}

void Print(int code, const TokenAttribute& a) {
  std::printf("%d,%d %d..%d L%d %d %s", a.line, a.column, a.first, a.last, a.level, code, TokenName(code));
  switch (code) {
    case T_name:
    case T_defined_operator:
      std::printf(" %s", IdentText(a.value).c_str());
      break;
    case T_int_constant:
    case T_logical_constant:
    case T_boz_literal_constant:
      std::printf(" %ld", static_cast<long>(a.value));
      break;
    case T_real_constant:
    case T_dp_constant:
    case T_char_constant:
      std::printf(" %s", Stored(a.value).c_str());
      break;
    default:
      break;
  }
  if (a.text != nullptr) std::printf(" text=%s", Quoted(StringBytes(a.text), StringLength(a.text)).c_str());
  std::printf("\n");
}

int Usage() {
  std::fprintf(stderr,
               "usage: fortran_tokens [-fixed|-free] [-state STATEMENT|EXPRESSION|FORMAT] [-raw]\n"
               "                      [-options TEXT] [-include TEXT] [-follow] [-rules LIST] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool free_form = true;
  bool raw = false;
  std::string state = "EXPRESSION";
  const char* options = nullptr;
  const char* rules = nullptr;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-fixed") {
      free_form = false;
    } else if (arg == "-free") {
      free_form = true;
    } else if (arg == "-raw") {
      raw = true;
    } else if (arg == "-follow") {
      gIncludes.follow = true;
    } else if (arg == "-state" && i + 1 < argc) {
      state = argv[++i];
    } else if (arg == "-options" && i + 1 < argc) {
      options = argv[++i];
    } else if (arg == "-rules" && i + 1 < argc) {
      rules = argv[++i];
    } else if (arg == "-include" && i + 1 < argc) {
      gIncludes.options = argv[++i];
    } else if (arg[0] != '-' && file == nullptr) {
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (file == nullptr) return Usage();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  pi_message_stream = stdout;
  ReadDialectOptions(options);
  pi_message_routing = 0;
  gIncludes.current_file = file;
  gFreeForm = free_form;
  LoadRequestRules(rules);

  auto enter = [&]() {
    if (state == "STATEMENT") {
      free_form ? Free_EnterStatementState() : Fixed_EnterStatementState();
    } else if (state == "FORMAT") {
      free_form ? Free_EnterFormatState() : Fixed_EnterFormatState();
    } else {
      free_form ? Free_EnterExpressionState() : Fixed_EnterExpressionState();
    }
  };
  free_form ? Free_InitScanner() : Fixed_InitScanner();
  BeginResult begun = free_form ? Free_BeginFile(file) : Fixed_BeginFile(file);
  if (begun != kBeginOk) {
    std::printf("cannot access file %s\n", file);
    return 1;
  }
  enter();
  for (;;) {
    int code = free_form ? Free_GetToken() : Fixed_GetToken();
    Print(code, free_form ? Free_Attribute() : Fixed_Attribute());
    if (code == T_EndOfFile) break;
    if (code == T_Semicolon && !raw) enter();
  }
  // A scanner that has ended keeps answering the end.
  int again = free_form ? Free_GetToken() : Fixed_GetToken();
  if (again != T_EndOfFile) std::printf("token after the end: %s\n", TokenName(again));
  return 0;
}
