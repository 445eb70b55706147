/*
 * Helpers for the scanners' rule actions. Texts are cut to kMaxStoredLength before they are stored
 * or entered as identifiers, and names are case-mapped by gDialect.case_mode. Digit and Hollerith
 * texts are turned into numbers, and messages are placed at a token attribute's position. The
 * functions share no state of their own.
 */
#include "scan_support.h"

#include <cctype>
#include <climits>

namespace {

size_t Cut(size_t length) { return length > kMaxStoredLength ? kMaxStoredLength : length; }

}  // namespace

StringRef StoreText(const char* text, size_t length) { return StoreString(text, Cut(length)); }

Ident EnterRaw(const char* text, size_t length) { return EnterIdent(text, Cut(length)); }

Ident EnterName(const char* text, size_t length) {
  length = Cut(length);
  // Case mode 2 keeps the text as written, mode 1 maps it to lower case, and any other mode maps
  // it to upper case.
  if (gDialect.case_mode == 2) return EnterIdent(text, length);
  // Names are short: mapped on the stack, a longer one in a string.
  char small[128];
  std::string large;
  char* mapped = small;
  // The length is already cut to kMaxStoredLength, so the heap string is only used for names
  // longer than the 128-byte stack buffer.
  if (length > sizeof small) {
    large.resize(length);
    mapped = &large[0];
  }
  const bool lower = gDialect.case_mode == 1;
  for (size_t i = 0; i < length; ++i) {
    unsigned char u = static_cast<unsigned char>(text[i]);
    if (lower) {
      if (u >= 'A' && u <= 'Z') u = static_cast<unsigned char>(u - 'A' + 'a');
    } else if (u >= 'a' && u <= 'z') {
      u = static_cast<unsigned char>(u - 'a' + 'A');
    }
    mapped[i] = static_cast<char>(u);
  }
  return EnterIdent(mapped, length);
}

void AppendSqueezed(std::string* out, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '&') out->push_back(c);
  }
}

int32_t DigitsValue(const char* text, size_t length, int base) {
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    int c = static_cast<unsigned char>(text[i]);
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      continue;
    }
    // A digit too large for the base is skipped like any other character; in base 8, "19" gives 1.
    if (digit >= base) continue;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(value);
}

long HollerithCount(const char* text, size_t length) {
  long count = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    // This is checked before the multiply, so count * 10 + 9 can never pass LONG_MAX; once it
    // would, LONG_MAX is returned.
    if (count > (LONG_MAX - 9) / 10) return LONG_MAX;
    count = count * 10 + (text[i] - '0');
  }
  return count;
}

SourcePosition PositionOf(const TokenAttribute& attr) {
  SourcePosition pos = MakePosition(attr.line, attr.column);
  // The position's extra words carry the token's first, last and level values.
  pos.w1 = attr.first;
  pos.w2 = attr.last;
  pos.w3 = attr.level;
  return pos;
}

void ScanMessage(const char* text, const TokenAttribute& attr, int message_class) {
  MessageByText(text, message_class, PositionOf(attr));
}

void ScanMessageChar(const char* text, const TokenAttribute& attr, char c) {
  MessageByTextInfo(text, MC_ERROR, PositionOf(attr), INFO_CHAR, &c);
}

void ScanMessageText(const char* text, const TokenAttribute& attr, const char* info) {
  MessageByTextInfo(text, MC_ERROR, PositionOf(attr), INFO_TEXT, info);
}
