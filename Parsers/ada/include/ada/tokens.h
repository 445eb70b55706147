#pragma once

// Token codes of the Ada scanners and the grammar: 0 is the end of the file, a
// one-character delimiter is its own character code, the compound delimiters,
// the 69 reserved words of Ada 95 in alphabetical order, then the literal and
// identifier classes.

#include <cstddef>

enum AdaToken : int {
  kAdaEndOfFile = 0,
  kAdaTic = 257,          // '
  kAdaDotDot = 258,       // ..
  kAdaLtLt = 259,         // <<
  kAdaBox = 260,          // <>
  kAdaLtEq = 261,         // <=
  kAdaExpon = 262,        // **
  kAdaNe = 263,           // /=
  kAdaGtGt = 264,         // >>
  kAdaGe = 265,           // >=
  kAdaIsAssigned = 266,   // :=
  kAdaRightShaft = 267,   // =>
  kAdaFirstReserved = 268,
  kAdaAbort = 268,
  kAdaBegin = 278,
  kAdaFunction = 294,
  kAdaNull = 305,
  kAdaTagged = 326,
  kAdaWhen = 333,
  kAdaXor = 336,
  kAdaLastReserved = 336,
  kAdaCharLit = 337,
  kAdaIdentifier = 338,
  kAdaCharString = 339,
  kAdaNumericLit = 340,
};

// Number of terminal codes (0 to 340).
constexpr int kAdaTerminalCount = 341;

// The token's name as the grammar spells it ("_EndOfFile", "&", "TIC",
// "BEGiN", "identifier", ...); the empty text for a code that names no token.
const char* AdaTokenName(int code);

// The code of the reserved word spelled by the upper-case text, or
// kAdaIdentifier. In Ada 83 mode ABSTRACT, ALIASED, PROTECTED, REQUEUE, TAGGED
// and UNTIL are identifiers.
int LookupKeyword(const char* text, size_t length, bool ada83);
