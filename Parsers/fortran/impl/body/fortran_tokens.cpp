/*
 * Maps a token code to its printable name through one fixed table indexed by code.
 */
#include "fortran_tokens.h"

namespace {

// The entries follow token-code order, so the name at index k is the name of code k; a new token
// needs its name inserted at the same position.
const char* const kTokenNames[kTokenCount] = {
    "_EndOfFile", "name", "defined_operator", "logical_constant", "int_constant", "real_constant",
    "dp_constant", "char_constant", "CONTAINS", "boz_literal_constant", ":", ";", "DO", "END", "END_",
    "FILE", "FORMAT", "FUNCTION", "(", ",", ")", "::", "(/", "/)", "//", "INTEGER", "REAL", "COMPLEX",
    "LOGICAL", "_", "ALLOCATABLE", "DIMENSION", "EXTERNAL", "INTENT", "INTRINSIC", "OPTIONAL",
    "PARAMETER", "POINTER", "PRIVATE", "PUBLIC", "SAVE", "TARGET", "=", "+", "-", ".NOT.", "*", "/",
    "**", ".AND.", ".OR.", ".EQV.", ".NEQV.", ".LT.", ".LE.", ".EQ.", ".NE.", ".GT.", ".GE.", "%",
    "DOUBLE", "PRECISION", "CHARACTER", "TYPE", "RECURSIVE", "SUBROUTINE", "ALLOCATE", "BACKSPACE",
    "CALL", "CLOSE", "GO", "TO", "CONTINUE", "CYCLE", "DEALLOCATE", "EXIT", "IF", "=>", "INQUIRE",
    "NULLIFY", "OPEN", "PRINT", "READ", "RETURN", "REWIND", "STOP", "WHERE", "WRITE", "ASSIGN",
    "PAUSE", "SELECT", "CASE", "I", ".", "B", "O", "Z", "L", "A", "F", "E", "N", "S", "G", "D", "P",
    "T", "R", "X", "DATA", "ENTRY", "THEN", "ELSE", "ELSEWHERE", "SEQUENCE", "INTERFACE", "COMMON",
    "EQUIVALENCE", "NAMELIST", "IMPLICIT", "NONE", "USE", "MODULE", "PROGRAM", "BLOCK",
    "unary_defined_operator",
};

}  // namespace

const char* TokenName(int code) {
  // A negative code, or one at or past kTokenCount, answers "?" instead of reading outside the
  // table.
  return code >= 0 && code < kTokenCount ? kTokenNames[code] : "?";
}
