// Prints every token a Fortran scanner returns for a file, one line each:
//   <line>,<column> <first>..<last> L<level> <code> <token name>[ <value>][ text=<text>]
// Messages of the scanners come in between, as the kit prints them.
//
// fortran_tokens [-fixed|-free] [-state STATEMENT|EXPRESSION|FORMAT] [-raw]
//                [-parser [-call TOKEN[#N]=ENTRY]...] [-quiet]
//                [-options TEXT] [-include TEXT] [-follow] [-rules LIST] FILE
// Without -raw every statement starts in the chosen state (EXPRESSION by
// default), as the parser's token layer drives the scanner; with -raw only
// the first one does and the scanner's own state changes hold. -rules loads
// a ';'-separated list of source-filter rule files, as a request does.
//
// -parser prints what the token layer hands the parser (GetParserToken).
// -call runs one of the layer's entry points for the parser's actions after
// a token of that printable name is returned (the N-th one only, with #N):
// ReclassifyAfterCondition, RescanLastName, ResolveAttributeWords,
// EnterStatementState, or SplitFunctionPrefix, which changes the returned
// token and prints it again. -quiet prints only the token count (for
// timings).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fortran_scan.h"
#include "fortran_tool_setup.h"
#include "fortran_token_layer.h"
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
               "                      [-parser [-call TOKEN[#N]=ENTRY]...] [-quiet]\n"
               "                      [-options TEXT] [-include TEXT] [-follow] [-rules LIST] FILE\n");
  return 2;
}

// An entry point to run after a token of the given name.
struct Call {
  std::string token;
  int occurrence = 0;  // 0: every one
  std::string entry;
  int seen = 0;
};

bool ParseCall(const std::string& text, Call* call) {
  size_t equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0) return false;
  call->token = text.substr(0, equals);
  call->entry = text.substr(equals + 1);
  size_t hash = call->token.rfind('#');
  if (hash != std::string::npos && hash > 0) {
    call->occurrence = std::atoi(call->token.c_str() + hash + 1);
    call->token.resize(hash);
  }
  static const char* const kEntries[] = {"ReclassifyAfterCondition", "RescanLastName", "ResolveAttributeWords",
                                         "EnterStatementState", "SplitFunctionPrefix"};
  for (const char* e : kEntries) {
    if (call->entry == e) return true;
  }
  return false;
}

// Runs the calls due after the token; the changed token may be printed again.
void RunCalls(std::vector<Call>* calls, int code, bool quiet) {
  for (Call& call : *calls) {
    if (call.token != TokenName(code)) continue;
    ++call.seen;
    if (call.occurrence != 0 && call.seen != call.occurrence) continue;
    if (!quiet) std::printf("  %s\n", call.entry.c_str());
    if (call.entry == "ReclassifyAfterCondition") {
      ReclassifyAfterCondition();
    } else if (call.entry == "RescanLastName") {
      RescanLastName();
    } else if (call.entry == "ResolveAttributeWords") {
      ResolveAttributeWords();
    } else if (call.entry == "EnterStatementState") {
      EnterStatementState();
    } else {
      TokenAttribute attr = CurrentTokenAttribute();
      bool split = SplitFunctionPrefix(&attr);
      if (!quiet && split) Print(code, attr);
      if (!quiet && !split) std::printf("  no prefix\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool free_form = true;
  bool raw = false;
  bool parser = false;
  bool quiet = false;
  std::vector<Call> calls;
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
    } else if (arg == "-parser") {
      parser = true;
    } else if (arg == "-quiet") {
      quiet = true;
    } else if (arg == "-call" && i + 1 < argc) {
      Call call;
      if (!ParseCall(argv[++i], &call)) return Usage();
      calls.push_back(call);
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
  SetUpFortranTool(file, free_form, options);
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
  if (parser) {
    long count = 0;
    BeginTokenLayer();
    for (;;) {
      int code = GetParserToken();
      ++count;
      if (!quiet) Print(code, CurrentTokenAttribute());
      if (code == T_EndOfFile) break;
      RunCalls(&calls, code, quiet);
    }
    if (quiet) std::printf("%ld tokens\n", count);
    if (GetParserToken() != T_EndOfFile) std::printf("token after the end\n");
    return 0;
  }
  enter();
  long count = 0;
  for (;;) {
    int code = free_form ? Free_GetToken() : Fixed_GetToken();
    ++count;
    if (!quiet) Print(code, free_form ? Free_Attribute() : Fixed_Attribute());
    if (code == T_EndOfFile) break;
    if (code == T_Semicolon && !raw) enter();
  }
  if (quiet) std::printf("%ld tokens\n", count);
  // A scanner that has ended keeps answering the end.
  int again = free_form ? Free_GetToken() : Fixed_GetToken();
  if (again != T_EndOfFile) std::printf("token after the end: %s\n", TokenName(again));
  return 0;
}
