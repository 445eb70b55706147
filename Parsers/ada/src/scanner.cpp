// Actions of the Ada scanner rules, and the two stacks of open files (Ada
// scanner, prescan scanner) with their module operations.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ada/file_state.h"
#include "kit/idents.h"
#include "kit/messages.h"
#include "kit/source.h"
#include "kit/sysutil.h"
#include "langmodel/declarations.h"
#include "langmodel/strings.h"
#include "scan_state.h"

uint32_t gAdaFileFlags = 0;
StringList* gAdaDefinedNames = nullptr;
ModelSymbol* gAdaCurrentUnit = nullptr;

namespace {

const char* ModuleName(const AdaScanState* s) { return s != nullptr && s->prescan ? "adaPS" : "Scanner"; }

[[noreturn]] void Fatal(const SourcePosition& at, const char* module, const char* text) {
  std::fflush(stdout);
  PrintPosition(stderr, at);
  std::fprintf(stderr, ": %s: %s\n", module, text);
  ExitProgram(1);
}

void SetLineColumn(AdaScanState* s, int32_t line, int32_t column) {
  s->attribute.position.line_col =
      MakePosition(static_cast<unsigned>(line), static_cast<unsigned>(column)).line_col;
}

// Line and column of the next character.
void RefreshHere(AdaScanState* s) { SetLineColumn(s, s->line, s->offset - s->line_start); }

void AddComment(AdaScanState* s, int32_t start, int32_t end) {
  if (s->prescan || s->unit == nullptr) return;
  s->unit->AddMember(new CommentSymbol(start, end));
}

// A name longer than the identifier table holds is entered cut to the
// longest it holds (EnterIdent). The first one of a file whose reports are
// shown says so, at the name's own line, column and offsets; the prescanner
// reports nothing (its file is parsed, and reported, when requested).
void NoteLongName(AdaScanState* s, const char* text, size_t length) {
  if (length <= kMaxStoredLength || s->prescan || s->long_name_reported || !MessagesShown()) return;
  s->long_name_reported = true;
  SourcePosition at = MakePosition(static_cast<unsigned>(s->line), static_cast<unsigned>(s->offset - s->line_start));
  at.w1 = s->offset;
  at.w2 = s->offset + static_cast<int32_t>(AdaCounted(text, length));
  MessageByText(form("name cut to %zu characters", kMaxStoredLength), MC_RESTRICTION, at);
}

}  // namespace

// ------------------------------------------------------------ rule actions

size_t AdaCounted(const char* text, size_t length) {
  size_t n = length;
  const char* end = text + length;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr; ++p) --n;
  return n;
}

int AdaToken(AdaScanState* s, int code, size_t length) {
  if (!s->prescan) s->attribute.position.w1 = s->offset;
  s->offset += static_cast<int32_t>(length);
  if (!s->prescan) s->attribute.position.w2 = s->offset;
  s->last_token = code;
  return code;
}

namespace {

// What the words scanned last turned out to be, by their text as written:
// most words of a file, and of the files after it, are words met before.
// An entry holds for the mode it was looked up in, and its Ident until the
// identifier table is reset.
struct KnownWord {
  static constexpr size_t kLongest = 30;
  uint32_t generation;
  uint8_t length;  // 0: empty entry
  bool ada83;
  char text[kLongest];
  int code;
  Ident ident;  // of an identifier
};
constexpr size_t kKnownWords = 4096;
KnownWord known_words[kKnownWords];

bool SameText(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

int AdaWord(AdaScanState* s, const char* text, size_t length, uint32_t hash) {
  int code;
  KnownWord* known = nullptr;
  if (length <= KnownWord::kLongest) {
    known = &known_words[(hash + (s->ada83 ? 1 : 0)) & (kKnownWords - 1)];
    if (known->length == length && known->ada83 == s->ada83 && known->generation == IdentsGeneration() &&
        SameText(known->text, text, length)) {
      code = known->code;
      if (code == kAdaIdentifier) s->attribute.ident = known->ident;
      if (!s->prescan && s->last_token == kAdaWhen) gAdaFileFlags |= kAdaFileWordAfterWhen;
      return AdaToken(s, code, length);
    }
  }
  // Short words are folded on the stack; longer ones, of any length, in the
  // state's own text.
  char small[256] = {};
  char* upper = small;
  if (length >= sizeof small) {
    s->text.resize(length);
    upper = &s->text[0];
  }
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  code = LookupKeyword(upper, length, s->ada83);
  Ident ident = kNoIdent;
  if (code == kAdaIdentifier) {
    NoteLongName(s, text, length);
    s->attribute.ident = ident = EnterIdent(upper, length);
  }
  if (known != nullptr && (code != kAdaIdentifier || ident != kNoIdent)) {
    known->generation = IdentsGeneration();
    known->length = static_cast<uint8_t>(length);
    known->ada83 = s->ada83;
    std::memcpy(known->text, text, length);
    known->code = code;
    known->ident = ident;
  }
  if (!s->prescan && s->last_token == kAdaWhen) gAdaFileFlags |= kAdaFileWordAfterWhen;
  return AdaToken(s, code, length);
}

namespace {

// The operator symbols of Ada 95, upper case, without their quotation marks.
bool IsOperatorSymbol(const char* text, size_t length) {
  static const char* const kOperators[] = {"AND", "OR", "XOR", "=", "/=", "<", "<=", ">", ">=", "+", "-",
                                           "&", "*", "/", "MOD", "REM", "**", "ABS", "NOT"};
  if (length < 3 || length > 5) return false;
  char upper[4];
  size_t n = length - 2;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i + 1];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const char* op : kOperators) {
    if (std::strlen(op) == n && std::memcmp(op, upper, n) == 0) return true;
  }
  return false;
}

}  // namespace

int AdaString(AdaScanState* s, const char* text, size_t length) {
  // The designator of a function named by an operator symbol, as written.
  if (s->last_token == kAdaFunction) {
    NoteLongName(s, text, length);
    s->attribute.ident = EnterIdent(text, length);
  }
  // A string that spells an operator may name that operator (a call such as
  // "+" (A, B)); the parser decides by what follows.
  if (!s->prescan) s->operator_symbol = IsOperatorSymbol(text, length) ? EnterIdent(text, length) : kNoIdent;
  if (s->prescan) RefreshHere(s);
  return AdaToken(s, kAdaCharString, AdaCounted(text, length));
}

int AdaCharLiteral(AdaScanState* s, const char* text, size_t length) {
  // An enumeration literal may be a character literal: it is named as written.
  if (!s->prescan) s->attribute.ident = EnterIdent(text, length);
  return AdaToken(s, kAdaCharLit, AdaCounted(text, length));
}

void AdaComment(AdaScanState* s, const char* text, size_t length) {
  int32_t start = s->offset;
  s->offset += static_cast<int32_t>(AdaCounted(text, length));
  AddComment(s, start, s->offset);
}

bool AdaDirective(AdaScanState* s, AdaDirectiveKind kind, const char* text, size_t length, bool skipping) {
  int32_t start = s->offset;
  s->offset += static_cast<int32_t>(length);
  std::vector<unsigned char>& open = s->regions;
  switch (kind) {
    case kDirIfdef:
    case kDirIfndef: {
      if (skipping) {
        open.push_back(0);  // a region inside a skipped one is never read
        return true;
      }
      // The name is the identifier that ends the directive, as written.
      size_t from = length;
      while (from > 0 && (text[from - 1] == '_' || (text[from - 1] >= '0' && text[from - 1] <= '9') ||
                          (text[from - 1] >= 'a' && text[from - 1] <= 'z') ||
                          (text[from - 1] >= 'A' && text[from - 1] <= 'Z')))
        --from;
      s->text.assign(text + from, length - from);
      bool defined = s->names != nullptr && s->names->Contains(s->text.c_str());
      open.push_back(s->reading ? 1 : 0);
      s->reading = (kind == kDirIfdef) == defined;
      if (!s->reading) s->region_start = start;
      return !s->reading;
    }
    case kDirElse:
      if (open.empty() || open.back() == 0) return skipping;
      if (s->reading) {
        s->reading = false;
        s->region_start = start;
        return true;
      }
      s->reading = true;
      AddComment(s, s->region_start, s->offset);
      return false;
    case kDirEndif: {
      if (open.empty()) return skipping;
      bool saved = open.back() != 0;
      open.pop_back();
      if (saved && !s->reading) {
        s->reading = true;
        AddComment(s, s->region_start, s->offset);
        return false;
      }
      return skipping;
    }
  }
  return skipping;
}

void AdaNewLine(AdaScanState* s) {
  int32_t at = s->offset;
  SetLineColumn(s, s->line, at - s->line_start);
  ++s->offset;
  ++s->line;
  s->line_start = at;
}

void AdaTab(AdaScanState* s) {
  int32_t column = s->offset - s->line_start;
  int32_t next = ((column - 1) / 8 + 1) * 8 + 1;
  ++s->offset;
  s->line_start = s->offset - next;
}

void AdaNoRule(AdaScanState* s) {
  // A NUL byte is skipped. It is never copied anywhere: a server whose
  // standard output nobody reads would block on it for good.
  RefreshHere(s);
}

void AdaIllegal(AdaScanState* s, char c) {
  if (!s->prescan) {
    RefreshHere(s);
    MessageByTextInfo("illegal character", MC_ERROR, s->attribute.position, INFO_CHAR, &c);
  }
  ++s->offset;
}

void AdaSkipped(AdaScanState* s, size_t length) {
  RefreshHere(s);
  s->offset += static_cast<int32_t>(length);
}

void AdaEnd(AdaScanState* s) { RefreshHere(s); }

void AdaScanFatal(AdaScanState* s, const char* message) {
  const char* text = std::strstr(message, "memory") != nullptr ? "out of memory" : "internal error";
  Fatal(s != nullptr ? s->attribute.position : kNoPosition, ModuleName(s), text);
}

// ------------------------------------------------------------ open files

namespace {

// The file's text, at most the size it had when it was opened, into one new
// block with the two NULs that end the automaton's buffer behind it; none
// when there is no memory for it. A read error ends the text where it
// happened.
char* ReadSource(int fd, off_t size, size_t* length) {
  size_t want = size > 0 ? static_cast<size_t>(size) : 0;
  char* text = static_cast<char*>(std::malloc(want + 2));
  if (text == nullptr) return nullptr;
  size_t have = 0;
  while (have < want) {
    ssize_t n = read(fd, text + have, want - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  text[have] = '\0';
  text[have + 1] = '\0';
  *length = have;
  return text;
}

class FileStack {
 public:
  FileStack(bool prescan, size_t limit) : prescan_(prescan), limit_(limit) {}
  ~FileStack() {
    while (!files_.empty()) Close();
  }

  AdaBeginResult Begin(const char* path) {
    if (files_.size() >= limit_) return kAdaTooDeep;
    off_t size = 0;
    SourceStatus status = kSourceCannotOpen;
    int fd = pi_open_source(path, &size, &status);
    if (fd < 0) return status == kSourceTooLarge ? kAdaTooLarge : kAdaCannotOpen;
    AdaScanState* s = new AdaScanState;
    s->source = ReadSource(fd, size, &s->length);
    pi_close_source(fd);
    if (s->source == nullptr) {
      delete s;
      AdaScanFatal(nullptr, "out of dynamic memory");
    }
    s->prescan = prescan_;
    s->ada83 = (gAdaFileFlags & kAdaFileAda83) != 0;
    s->names = gAdaDefinedNames;
    s->unit = prescan_ ? nullptr : gAdaCurrentUnit;
    s->attribute.ident = kNoIdent;
    s->scanner = AdaScanCreate(s);
    files_.push_back(s);
    return kAdaBegun;
  }

  int Next() {
    while (!files_.empty()) {
      AdaScanState* s = files_.back();
      int code = s->cut ? kAdaEndOfFile : AdaScanNext(s->scanner);
      attribute_ = s->attribute;
      operator_symbol_ = code == kAdaCharString ? s->operator_symbol : kNoIdent;
      real_literal_ = code == kAdaNumericLit && s->real_literal;
      if (code != kAdaEndOfFile) return code;
      Close();
      if (!prescan_) break;
    }
    return kAdaEndOfFile;
  }

  void Close() {
    if (files_.empty()) {
      Fatal(attribute_.position, prescan_ ? "adaPS" : "Scanner",
            prescan_ ? "file stack underflow (too many calls of adaPS_CloseFile)"
                     : "file stack underflow (too many calls of CloseFile)");
    }
    AdaScanState* s = files_.back();
    files_.pop_back();
    AdaScanDestroy(s->scanner);
    std::free(s->source);
    delete s;
  }

  void Cut() {
    if (!files_.empty()) files_.back()->cut = true;
  }

  void Restart() {
    if (files_.empty()) return;
    AdaScanState* s = files_.back();
    // Columns stay as they are: the line start moves with the counter.
    s->line_start -= s->offset - 1;
    s->offset = 1;
  }

  const AdaTokenAttribute& Attribute() const { return attribute_; }
  Ident OperatorSymbol() const { return operator_symbol_; }
  bool RealLiteral() const { return real_literal_; }
  int Depth() const { return static_cast<int>(files_.size()); }

 private:
  bool prescan_;
  size_t limit_;
  std::vector<AdaScanState*> files_;
  AdaTokenAttribute attribute_{{0, 0, 0, 0}, kNoIdent};
  Ident operator_symbol_ = kNoIdent;
  bool real_literal_ = false;
};

// One stack per scanner for the whole process.
FileStack gAda(false, kAdaScannerDepth);
FileStack gPrescan(true, kAdaPrescanDepth);

FileStack& Ada() { return gAda; }
FileStack& Prescan() { return gPrescan; }

}  // namespace

AdaBeginResult Scanner_BeginFile(const char* path) { return Ada().Begin(path); }
void BeginScanner() { Ada().Restart(); }
int Scanner_GetToken() { return Ada().Next(); }
void Scanner_CutFile() { Ada().Cut(); }
void CloseFile() { Ada().Close(); }
const AdaTokenAttribute& Scanner_Attribute() { return Ada().Attribute(); }
Ident Scanner_OperatorSymbol() { return Ada().OperatorSymbol(); }
bool Scanner_RealLiteral() { return Ada().RealLiteral(); }
void ErrorAttribute(int, AdaTokenAttribute* attribute) { *attribute = Ada().Attribute(); }
int Scanner_Depth() { return Ada().Depth(); }

AdaBeginResult adaPS_BeginFile(const char* path) { return Prescan().Begin(path); }
int adaPS_GetToken() { return Prescan().Next(); }
void adaPS_CloseFile() { Prescan().Close(); }
void adaPS_CutFile() { Prescan().Cut(); }
const AdaTokenAttribute& adaPS_Attribute() { return Prescan().Attribute(); }
int adaPS_Depth() { return Prescan().Depth(); }
