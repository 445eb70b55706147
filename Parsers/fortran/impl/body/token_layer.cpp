#include "fortran_token_layer.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fixed_reader.h"
#include "fortran_scan.h"
#include "rescanner.h"
#include "scan_support.h"

namespace {

struct Entry {
  int code;
  TokenAttribute attr;
};

// The statement's buffered tokens. Entry 0 is never delivered; a
// classification reads the statement's first tokens ahead into entries 1 and
// up, and re-scanned pieces replace the entries they came from.
std::vector<Entry> gBuffer(1);
int gPos = 0;  // the last buffered entry delivered
int gEnd = 0;  // the last entry read ahead; gPos == gEnd: nothing pending
// Tokens that a reclassification takes again before scanning on: those
// that were read ahead and not yet delivered.
std::vector<Entry> gAgain;
size_t gAgainNext = 0;

TokenAttribute gCurrent{};
int gCurrentCode = T_EndOfFile;
bool gPushedBack = false;
TokenAttribute gLookAhead{};

// Scratch of the re-scans.
std::vector<RescanToken> gPieces;
std::vector<Entry> gCollected;
std::string gText;

int ScanToken(TokenAttribute* attr) {
  int code;
  if (gFreeForm) {
    code = Free_GetToken();
    *attr = Free_Attribute();
  } else {
    code = Fixed_GetToken();
    *attr = Fixed_Attribute();
  }
  return code;
}

bool Pending() { return gPos < gEnd; }

void ClearBuffer() {
  gBuffer.resize(1);
  gPos = gEnd = 0;
}

const char* IdentBytes(Ident id, size_t* length) {
  StringRef ref = IdentStringRef(id);
  if (ref == nullptr) {
    *length = 0;
    return "";
  }
  *length = StringLength(ref);
  return StringBytes(ref);
}

bool IsFill(char c) { return c == ' ' || c == kContinuationFill; }

// Where the pieces of a token's text stand in the source. The text is what
// was re-scanned (blanks removed); fixed form keeps the text as written in
// the attribute, whose blanks and continuation fill the pieces skip.
class PieceMap {
 public:
  PieceMap(const TokenAttribute& source, size_t text_length) : source_(source), text_length_(text_length) {
    if (!gFreeForm && source.text != nullptr) {
      raw_ = StringBytes(source.text);
      raw_length_ = StringLength(source.text);
      bytes_ = Fixed_TextPositions(source.text);
    }
  }

  // The attribute of the text's characters [start, start + length); names
  // end at their last character, other fixed-form tokens one after it.
  TokenAttribute Piece(size_t start, size_t length, bool name) {
    TokenAttribute a = source_;
    a.value = 0;
    a.text = nullptr;
    if (length == 0) length = 1;
    if (raw_ == nullptr) {
      a.column = static_cast<uint16_t>(source_.column + start);
      // A free-form token split over a continuation line cannot be mapped
      // character by character: its pieces keep its extent.
      if (static_cast<size_t>(source_.last - source_.first + 1) == text_length_ || !gFreeForm) {
        a.first = source_.first + static_cast<int32_t>(start);
        a.last = a.first + static_cast<int32_t>(length) - (gFreeForm || name ? 1 : 0);
      }
      return a;
    }
    size_t r0 = RawIndex(start);
    size_t r1 = RawIndex(start + length - 1);
    BytePos p0 = At(r0), p1 = At(r1);
    a.line = static_cast<uint16_t>(p0.line);
    a.column = static_cast<uint16_t>(p0.column);
    a.first = p0.offset;
    a.last = p1.offset + (name ? 0 : 1);
    raw_first_ = r0;
    raw_last_ = r1;
    return a;
  }

  // The source text of the last piece (fixed form), or null.
  const char* raw() const { return raw_; }
  // A stored copy of the last piece's source text (for a name that holds
  // blanks), else the name's own text.
  StringRef PieceText(Ident name) const {
    const char* piece = raw_ + raw_first_;
    size_t n = raw_last_ - raw_first_ + 1;
    bool blanks = false;
    for (size_t i = 0; i < n; ++i) blanks = blanks || IsFill(piece[i]);
    if (!blanks) return IdentStringRef(name);
    StringRef ref = StoreText(piece, n);
    if (bytes_ != nullptr) Fixed_KeepTextPositions(ref, bytes_ + raw_first_, n);
    return ref;
  }
  size_t raw_first() const { return raw_first_; }
  size_t raw_last() const { return raw_last_; }

 private:
  // The index in the text as written of the significant character k.
  size_t RawIndex(size_t k) {
    if (k < next_significant_) {
      cursor_ = 0;
      next_significant_ = 0;
    }
    while (cursor_ < raw_length_) {
      if (!IsFill(raw_[cursor_])) {
        if (next_significant_ == k) return cursor_;
        ++next_significant_;
      }
      ++cursor_;
    }
    return raw_length_ > 0 ? raw_length_ - 1 : 0;
  }
  BytePos At(size_t r) const {
    if (bytes_ != nullptr) return bytes_[r];
    return BytePos{source_.line, static_cast<int32_t>(source_.column + r), source_.first + static_cast<int32_t>(r)};
  }

  const TokenAttribute& source_;
  size_t text_length_;
  const char* raw_ = nullptr;
  size_t raw_length_ = 0;
  const BytePos* bytes_ = nullptr;
  size_t cursor_ = 0;
  size_t next_significant_ = 0;
  size_t raw_first_ = 0, raw_last_ = 0;
};

// Re-scans the text that came from the token `source` and appends the
// pieces, positioned in the source, to gCollected.
void RescanName(const TokenAttribute& source, const char* text, size_t length, char terminator) {
  gPieces.clear();
  ReScan_Text(text, length, terminator, &gPieces);
  PieceMap map(source, length);
  for (const RescanToken& t : gPieces) {
    Entry e;
    e.code = t.code;
    e.attr = map.Piece(t.start, t.length, t.code == T_name);
    e.attr.value = t.value;
    if (t.code == T_name && map.raw() != nullptr) e.attr.text = map.PieceText(static_cast<Ident>(t.value));
    gCollected.push_back(e);
  }
}

void RescanIdent(const Entry& entry, Ident id, char terminator) {
  size_t length;
  const char* text = IdentBytes(id, &length);
  RescanName(entry.attr, text, length, terminator);
}

void RescanStored(const Entry& entry, StringRef ref, char terminator) {
  if (ref == nullptr) return;
  RescanName(entry.attr, StringBytes(ref), StringLength(ref), terminator);
}

// Puts gCollected in place of the entries first..last.
void Replace(int first, int last) {
  gBuffer.erase(gBuffer.begin() + first, gBuffer.begin() + last + 1);
  gBuffer.insert(gBuffer.begin() + first, gCollected.begin(), gCollected.end());
  gEnd = static_cast<int>(gBuffer.size()) - 1;
  gCollected.clear();
}

void EnterState(RescanState state) {
  if (state == kRescanStatement) {
    EnterStatementState();
  } else {
    EnterExpressionState();
  }
}

// The edit descriptors of a FORMAT statement from the entry after `start`
// (the FORMAT keyword) to the last read ahead.
void RescanFormat(int start) {
  gCollected.clear();
  for (int i = start + 1; i <= gEnd; ++i) {
    const Entry& e = gBuffer[i];
    switch (e.code) {
      case T_name:
        RescanIdent(e, static_cast<Ident>(e.attr.value), ' ');
        break;
      case T_real_constant:
      case T_dp_constant:
        RescanStored(e, reinterpret_cast<StringRef>(e.attr.value), ' ');
        break;
      case T_DoubleColon:
      case T_LArray:
      case T_RArray:
      case T_Concat: {
        const char* name = TokenName(e.code);
        RescanName(e.attr, name, std::char_traits<char>::length(name), ' ');
        break;
      }
      case T_FORMAT:
        ReScan_EnterFormatState();
        gCollected.push_back(e);
        break;
      default:
        gCollected.push_back(e);
        break;
    }
  }
  // Back to the statement state for the next re-scan.
  std::vector<RescanToken> none;
  ReScan_Text("", 0, '\n', &none);
  Replace(start + 1, gEnd);
  EnterFormatState();
}

}  // namespace

void BeginTokenLayer() {
  ClearBuffer();
  gAgain.clear();
  gAgainNext = 0;
  gCurrent = TokenAttribute{};
  gCurrentCode = T_EndOfFile;
  gPushedBack = false;
  gLookAhead = TokenAttribute{};
  ReScan_Reset();
  ClassifyStatement();
}

int GetParserToken() {
  if (gPushedBack) {
    gPushedBack = false;
    return gCurrentCode;
  }
  int code;
  if (Pending()) {
    ++gPos;
    code = gBuffer[gPos].code;
    gCurrent = gBuffer[gPos].attr;
  } else {
    code = ScanToken(&gCurrent);
  }
  // The parser's names, keywords told apart, are what an include file's
  // text makes references and declarations of.
  if (code == T_name && gCurrent.level > 0) ++gIncludes.names;
  if (code == T_Semicolon) {
    ClassifyStatement();
  } else if (code == T_END) {
    if (!Pending()) ReadAheadToken();
    int next = gBuffer[gPos + 1].code;
    if (next == T_DO || next == T_FILE) code = T_END_;
  }
  gCurrentCode = code;
  return code;
}

void PushBackParserToken() { gPushedBack = true; }

bool TokensPending() { return Pending(); }

const TokenAttribute& CurrentTokenAttribute() { return gCurrent; }

int ReadAheadToken() {
  Entry e;
  if (gAgainNext < gAgain.size()) {
    e = gAgain[gAgainNext++];
  } else {
    e.code = ScanToken(&e.attr);
  }
  gBuffer.push_back(e);
  gEnd = static_cast<int>(gBuffer.size()) - 1;
  gLookAhead = e.attr;
  return e.code;
}

const TokenAttribute& LookAheadAttribute() { return gLookAhead; }

void ClassifyStatement() {
  EnterExpressionState();
  // A length that CHARACTER announced never reaches past its statement.
  gCharLengthPending = false;
  // Tokens still pending (after a logical IF's condition, the first word
  // of the statement that follows it) are read again, in front of any that
  // a previous reclassification left.
  if (Pending()) {
    std::vector<Entry> again(gBuffer.begin() + gPos + 1, gBuffer.end());
    again.insert(again.end(), gAgain.begin() + static_cast<std::ptrdiff_t>(gAgainNext), gAgain.end());
    gAgain.swap(again);
    gAgainNext = 0;
  }
  ClearBuffer();
  if (ParseTrial() == 0) return;  // an assignment: its words stay names

  int start = gEnd >= 1 && gBuffer[1].code == T_int_constant ? 1 : 0;  // after a label
  gPos = 0;
  if (gEnd < start + 1 || gBuffer[start + 1].code != T_name) return;
  const Entry first = gBuffer[start + 1];
  int second = gEnd >= start + 2 ? gBuffer[start + 2].code : -1;
  gCollected.clear();
  if (second == T_name || second == T_int_constant) {
    // Two words in a row (INTEGER X, GO TO 10, DO 10 I = ...): both are
    // re-scanned; the state after the second carries on into the statement.
    RescanIdent(first, static_cast<Ident>(first.attr.value), ' ');
    const Entry word = gBuffer[start + 2];
    if (second == T_name) {
      RescanIdent(word, static_cast<Ident>(word.attr.value), '\n');
    } else {
      // A number reads as itself in every state; it keeps its own text.
      std::vector<RescanToken> none;
      ReScan_Text("", 0, '\n', &none);
      gCollected.push_back(word);
    }
    Replace(start + 1, start + 2);
    EnterState(ReScan_EndState());
  } else if (second == T_Colon) {
    // A construct name: the keyword follows the colon.
    EnterStatementState();
  } else {
    RescanIdent(first, static_cast<Ident>(first.attr.value), '\n');
    if (gCollected.empty()) return;
    bool format = gCollected.front().code == T_FORMAT;
    Replace(start + 1, start + 1);
    if (format) RescanFormat(start);
  }
}

void ReclassifyAfterCondition() {
  if (gEnd >= 1 && gBuffer[gEnd].code == T_name) ClassifyStatement();
}

void RescanLastName() {
  if (!Pending()) {
    EnterStatementState();
    return;
  }
  Entry& last = gBuffer[gEnd];
  if (last.code != T_name) return;
  gPieces.clear();
  size_t length;
  const char* text = IdentBytes(static_cast<Ident>(last.attr.value), &length);
  ReScan_Text(text, length, '\n', &gPieces);
  if (!gPieces.empty()) last.code = gPieces.front().code;
}

void ResolveAttributeWords() {
  if (!Pending()) ClearBuffer();
  EnterExpressionState();
  // Read ahead to the end of the statement or its "::" (tokens still pending
  // are looked at first).
  int first = gPos + 1;
  int end = first;
  int code;
  for (;; ++end) {
    code = end <= gEnd ? gBuffer[end].code : ReadAheadToken();
    if (code == T_Semicolon || code == T_DoubleColon || code == T_EndOfFile) break;
  }
  if (code != T_DoubleColon) return;  // no "::": the words are entity names
  // Before "::" the first word of each attribute is its keyword.
  static const int kAttributes[] = {T_ALLOCATABLE, T_DIMENSION, T_EXTERNAL, T_INTENT, T_INTRINSIC, T_OPTIONAL,
                                    T_PARAMETER, T_POINTER, T_PRIVATE, T_PUBLIC, T_SAVE, T_TARGET};
  int depth = 0;
  bool attribute_start = true;
  for (int i = first; i < end; ++i) {
    Entry& e = gBuffer[i];
    if (attribute_start && e.code == T_name) {
      for (int keyword : kAttributes) {
        if (EqualsIgnoringCase(static_cast<Ident>(e.attr.value), TokenName(keyword))) {
          e.code = keyword;
          e.attr.value = 0;
          e.attr.text = nullptr;
          break;
        }
      }
    }
    if (e.code == T_LParen || e.code == T_LArray) ++depth;
    if ((e.code == T_RParen || e.code == T_RArray) && depth > 0) --depth;
    attribute_start = e.code == T_Comma && depth == 0;
  }
}

void EnterStatementState() { gFreeForm ? Free_EnterStatementState() : Fixed_EnterStatementState(); }
void EnterExpressionState() { gFreeForm ? Free_EnterExpressionState() : Fixed_EnterExpressionState(); }
void EnterFormatState() { gFreeForm ? Free_EnterFormatState() : Fixed_EnterFormatState(); }

bool SplitFunctionPrefix(TokenAttribute* attr) {
  size_t length;
  const char* text = IdentBytes(static_cast<Ident>(attr->value), &length);
  if (length <= 8) return false;
  size_t skip;
  if (EqualsIgnoringCase(text, 8, "FUNCTION")) {
    skip = 8;
  } else if (length > 17 && EqualsIgnoringCase(text, 17, "RECURSIVEFUNCTION")) {
    skip = 17;
  } else {
    return false;
  }
  Ident rest = EnterRaw(text + skip, length - skip);
  // The rest of the name keeps its last character and takes the position of
  // its first.
  PieceMap map(*attr, length);
  TokenAttribute moved = map.Piece(skip, length - skip, true);
  attr->line = moved.line;
  attr->column = moved.column;
  attr->first = moved.first;
  attr->value = rest;
  if (map.raw() != nullptr) attr->text = map.PieceText(rest);
  return true;
}

bool EqualsIgnoringCase(const char* text, size_t length, const char* keyword) {
  size_t i = 0;
  for (; i < length; ++i) {
    char k = keyword[i];
    if (k == '\0') return false;
    char lower = k >= 'A' && k <= 'Z' ? static_cast<char>(k - 'A' + 'a') : k;
    if (text[i] != k && text[i] != lower) return false;
  }
  return keyword[i] == '\0';
}

bool EqualsIgnoringCase(Ident id, const char* keyword) {
  size_t length;
  const char* text = IdentBytes(id, &length);
  return EqualsIgnoringCase(text, length, keyword);
}
