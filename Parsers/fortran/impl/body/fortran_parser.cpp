// The Fortran parser's driver: the engine runs the statement grammar's
// tables over the token layer's stream, and the helpers of the grammar's
// actions that do not build the symbol model.

#include "fortran_parser.h"

#include <cstring>
#include <string>

#include "FSymbolTable.h"
#include "fortran_parse.h"
#include "fortran_tables.h"
#include "fortran_token_layer.h"
#include "kit/entry_points.h"
#include "kit/lalr_engine.h"
#include "kit/messages.h"
#include "rescanner.h"
#include "parse_values.h"
#include "scan_support.h"

namespace {

const ParseObserver* gObserver = nullptr;
Ident gKeywords[kKeywordCount];

const char* const kKeywordText[kKeywordCount] = {
    "ASSIGNMENT", "CASE", "DEFAULT", "DIMENSION", "FUNCTION", "IF", "IN", "INOUT", "INTENT", "KIND", "LEN",
    "ONLY", "OPERATOR", "OUT", "POINTER", "PRIVATE", "PROCEDURE", "PUBLIC", "RECURSIVE", "RESULT", "STAT"};

struct ParserTraits {
  using Attribute = FortranRecord;
  using Context = FortranParse;
  static int NextToken(Context& ctx) {
    ++ctx.tokens_read;
    ctx.recent_code[1] = ctx.recent_code[0];
    ctx.recent[1] = ctx.recent[0];
    ctx.recent_code[0] = ctx.token;
    ctx.recent[0] = CurrentTokenAttribute();
    ctx.token = GetParserToken();
    if (gObserver != nullptr) gObserver->token(ctx.token, CurrentTokenAttribute());
    return ctx.token;
  }
  static void TokenAttribute(Context&, Attribute& attr) {
    static_cast<::TokenAttribute&>(attr) = CurrentTokenAttribute();
    attr.handle = 0;
  }
  // The inserted token's neutral value, at the current token's place.
  static void InsertedAttribute(Context&, int terminal, Attribute& attr) {
    ErrorTokenAttribute(terminal, &attr);
    const ::TokenAttribute& at = CurrentTokenAttribute();
    attr.line = at.line;
    attr.column = at.column;
    attr.first = at.first;
    attr.last = at.last;
    attr.level = at.level;
    attr.handle = 0;
  }
  static SourcePosition Position(Context&) { return PositionOf(CurrentTokenAttribute()); }
  static int Reduce(Context& ctx, int production, Attribute* rhs, Attribute& lhs) {
    if (gObserver != nullptr) gObserver->reduced(production);
    return fortran_tables::Reduce(production, rhs, lhs, ctx);
  }
  static constexpr bool kStopAtFirstError = false;
};

}  // namespace

std::string NameText(const TokenAttribute& name) {
  StringRef ref = IdentStringRef(static_cast<Ident>(name.value));
  return ref == nullptr ? std::string() : std::string(StringBytes(ref), StringLength(ref));
}

void SetParseObserver(const ParseObserver* observer) { gObserver = observer; }

void BeginFortranParser() {
  BeginTokenLayer();
  for (int k = 0; k < kKeywordCount; ++k) {
    std::string text = kKeywordText[k];
    if (gDialect.case_mode == 1) {
      for (char& c : text) c = static_cast<char>(c - 'A' + 'a');
    }
    gKeywords[k] = EnterIdent(text.c_str(), text.size());
  }
  FSymbolTable::Instance()->Clear();
}

// The file's units are complete: resolve their references, send them, and
// forget them before the names they hold go with the identifier table.
void CloseFortranParser() {
  FSymbolTable* table = FSymbolTable::Instance();
  table->ResolveAllUnits();
  table->SendAllUnits();
  table->Clear();
  ResetStringMemory();
  ResetIdents();
}

void ReleaseFortranParseMemory() {
  fortran_values::ReleaseParseValues();
  ReScan_Release();
}

int ParseFortran() {
  BeginFortranParser();
  FortranParse ctx;
  int errors = 0;
  bool restarted = false;
  for (;;) {
    ctx.tokens_read = 0;
    kit::LalrResult result = kit::LalrParse<ParserTraits>(fortran_tables::kTables, ctx);
    errors += result.errors;
    // A repair after a reduction that LALR merging allows can complete the
    // program before the file ends: the rest is parsed as more units.
    if (result.end != kit::kLalrStopState || ctx.token == T_EndOfFile) break;
    // The look-ahead that ended the program begins the next parse, unless
    // a parse that began with it took nothing else: then it is dropped, so
    // that every round reads on.
    if (!restarted || ctx.tokens_read > 1) PushBackParserToken();
    restarted = true;
  }
  // What the repairs left on the stacks goes with the parse.
  fortran_values::ClearParseValues();
  return errors;
}

bool HasKeywordText(const TokenAttribute& name, const char* keyword) {
  return EqualsIgnoringCase(static_cast<Ident>(name.value), keyword);
}

bool IsKeyword(const TokenAttribute& name, KeywordIdent keyword) {
  return static_cast<Ident>(name.value) == gKeywords[keyword] || HasKeywordText(name, kKeywordText[keyword]);
}

void ReportAt(const TokenAttribute& token, const char* message) {
  MessageByText(message, MC_ERROR, PositionOf(token));
}

void CheckKeyword(const TokenAttribute& name, KeywordIdent keyword) {
  if (IsKeyword(name, keyword)) return;
  std::string message = std::string(kKeywordText[keyword]) + " expected";
  ReportAt(name, message.c_str());
}

void CheckWords(const TokenAttribute& name, const char* message, const char* const* words) {
  for (; *words != nullptr; ++words) {
    if (HasKeywordText(name, *words)) return;
  }
  ReportAt(name, message);
}

void FunctionNameAfterType(FortranParse& ctx, TokenAttribute* name) {
  if (!SplitFunctionPrefix(name)) {
    ReportAt(*name, ctx.recursive ? "FUNCTION name expected" : "[RECURSIVE] FUNCTION name expected");
  }
  ctx.recursive = false;
}

const char* const kAccessWords[] = {"PUBLIC", "PRIVATE", nullptr};
const char* const kWhileWord[] = {"WHILE", nullptr};

void CheckIntent(const TokenAttribute& word) {
  if (IsKeyword(word, KW_IN) || IsKeyword(word, KW_OUT) || IsKeyword(word, KW_INOUT)) return;
  ReportAt(word, "IN, OUT, or INOUT expected");
}

void CheckIntent(const TokenAttribute& first, const TokenAttribute& second) {
  if (!IsKeyword(first, KW_IN)) {
    ReportAt(first, "IN OUT expected");
  } else if (!IsKeyword(second, KW_OUT)) {
    ReportAt(second, "IN OUT expected");
  }
}

void ReportNamedConstruct(const TokenAttribute& name, const char* kind) {
  std::string text = NameText(name);
  if (text.empty() || name.level > 0) return;
  pi_report_user_object(text.c_str(), kind, name.first, name.first + static_cast<int>(text.size()) - 1);
}

// Attribute and IMPLICIT lists: the word after the "," is a keyword. When
// the words were read ahead already (CHARACTER*len, whose words the layer
// resolved up to "::"), the scanner's state is left alone.
void AtStatementWords() {
  if (!TokensPending()) EnterStatementState();
}
