// Token names and the reserved-word table.

#include "ada/tokens.h"

#include <cstring>

namespace {

// Sorted by text in byte order; the codes run from 268 in table order.
const char* const kKeywords[] = {
    "ABORT",   "ABS",       "ABSTRACT", "ACCEPT",  "ACCESS",    "ALIASED",   "ALL",     "AND",       "ARRAY",
    "AT",      "BEGIN",     "BODY",     "CASE",    "CONSTANT",  "DECLARE",   "DELAY",   "DELTA",     "DIGITS",
    "DO",      "ELSE",      "ELSIF",    "END",     "ENTRY",     "EXCEPTION", "EXIT",    "FOR",       "FUNCTION",
    "GENERIC", "GOTO",      "IF",       "IN",      "IS",        "LIMITED",   "LOOP",    "MOD",       "NEW",
    "NOT",     "NULL",      "OF",       "OR",      "OTHERS",    "OUT",       "PACKAGE", "PRAGMA",    "PRIVATE",
    "PROCEDURE", "PROTECTED", "RAISE",  "RANGE",   "RECORD",    "REM",       "RENAMES", "REQUEUE",   "RETURN",
    "REVERSE", "SELECT",    "SEPARATE", "SUBTYPE", "TAGGED",    "TASK",      "TERMINATE", "THEN",    "TYPE",
    "UNTIL",   "USE",       "WHEN",     "WHILE",   "WITH",      "XOR",
};
constexpr int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
static_assert(kKeywordCount == kAdaLastReserved - kAdaFirstReserved + 1, "one code per reserved word");

bool IsAda95Only(int code) {
  switch (code) {
    case 270:  // ABSTRACT
    case 273:  // ALIASED
    case 314:  // PROTECTED
    case 320:  // REQUEUE
    case 326:  // TAGGED
    case 331:  // UNTIL
      return true;
    default:
      return false;
  }
}

// Byte-order comparison of a NUL-terminated table text with a counted text.
int Compare(const char* table, const char* text, size_t length) {
  size_t i = 0;
  for (; i < length && table[i] != '\0'; ++i) {
    unsigned char a = static_cast<unsigned char>(table[i]);
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (table[i] == '\0') return i == length ? 0 : -1;
  return 1;
}

// For each first letter the range of table entries that begin with it
// (empty when low > high).
struct KeywordIndex {
  int low[26];
  int high[26];
  KeywordIndex() {
    for (int i = 0; i < 26; ++i) {
      low[i] = 0;
      high[i] = -1;
    }
    for (int k = kKeywordCount - 1; k >= 0; --k) {
      int letter = kKeywords[k][0] - 'A';
      if (high[letter] < 0) high[letter] = k;
      low[letter] = k;
    }
  }
};

}  // namespace

int LookupKeyword(const char* text, size_t length, bool ada83) {
  // The longest reserved word has nine letters, and none holds a digit or an
  // underscore.
  if (length < 2 || length > 9) return kAdaIdentifier;
  // Binary search of the table; the first letter narrows it at once.
  static const KeywordIndex index;
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (first < 'A' || first > 'Z') return kAdaIdentifier;
  int low = index.low[first - 'A'];
  int high = index.high[first - 'A'];
  while (low <= high) {
    int middle = (low + high) / 2;
    int c = Compare(kKeywords[middle], text, length);
    if (c < 0) {
      low = middle + 1;
    } else if (c > 0) {
      high = middle - 1;
    } else {
      int code = kAdaFirstReserved + middle;
      return ada83 && IsAda95Only(code) ? kAdaIdentifier : code;
    }
  }
  return kAdaIdentifier;
}

const char* AdaTokenName(int code) {
  switch (code) {
    case 0: return "_EndOfFile";
    case '&': return "&";
    case '(': return "(";
    case ')': return ")";
    case '*': return "*";
    case '+': return "+";
    case ',': return ",";
    case '-': return "-";
    case '.': return ".";
    case '/': return "/";
    case ':': return ":";
    case ';': return ";";
    case '<': return "<";
    case '=': return "=";
    case '>': return ">";
    case '|': return "|";
    case kAdaTic: return "TIC";
    case kAdaDotDot: return "DOT_DOT";
    case kAdaLtLt: return "LT_LT";
    case kAdaBox: return "BOX";
    case kAdaLtEq: return "LT_EQ";
    case kAdaExpon: return "EXPON";
    case kAdaNe: return "NE";
    case kAdaGtGt: return "GT_GT";
    case kAdaGe: return "GE";
    case kAdaIsAssigned: return "IS_ASSIGNED";
    case kAdaRightShaft: return "RIGHT_SHAFT";
    case kAdaBegin: return "BEGiN";
    case kAdaNull: return "NuLL";
    case kAdaCharLit: return "char_lit";
    case kAdaIdentifier: return "identifier";
    case kAdaCharString: return "char_string";
    case kAdaNumericLit: return "numeric_lit";
    default:
      if (code >= kAdaFirstReserved && code <= kAdaLastReserved) return kKeywords[code - kAdaFirstReserved];
      return "";
  }
}
