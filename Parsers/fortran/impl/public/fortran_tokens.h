#pragma once

#include <cstdint>

// Terminal codes shared by the Fortran scanners, the token layer and the
// parsers, and the attribute record each scanner fills for the token it returns.
enum FortranToken {
  T_EndOfFile = 0, T_name, T_defined_operator, T_logical_constant, T_int_constant,
  T_real_constant, T_dp_constant, T_char_constant, T_CONTAINS, T_boz_literal_constant,
  T_Colon = 10, T_Semicolon, T_DO, T_END, T_END_, T_FILE, T_FORMAT, T_FUNCTION, T_LParen, T_Comma,
  T_RParen = 20, T_DoubleColon, T_LArray, T_RArray, T_Concat, T_INTEGER, T_REAL, T_COMPLEX,
  T_LOGICAL, T_Underscore,
  T_ALLOCATABLE = 30, T_DIMENSION, T_EXTERNAL, T_INTENT, T_INTRINSIC, T_OPTIONAL, T_PARAMETER,
  T_POINTER, T_PRIVATE, T_PUBLIC,
  T_SAVE = 40, T_TARGET, T_Assign, T_Plus, T_Minus, T_NOT, T_Star, T_Slash, T_Power, T_AND,
  T_OR = 50, T_EQV, T_NEQV, T_LT, T_LE, T_EQ, T_NE, T_GT, T_GE, T_Percent,
  T_DOUBLE = 60, T_PRECISION, T_CHARACTER, T_TYPE, T_RECURSIVE, T_SUBROUTINE, T_ALLOCATE,
  T_BACKSPACE, T_CALL, T_CLOSE,
  T_GO = 70, T_TO, T_CONTINUE, T_CYCLE, T_DEALLOCATE, T_EXIT, T_IF, T_PointsTo, T_INQUIRE,
  T_NULLIFY,
  T_OPEN = 80, T_PRINT, T_READ, T_RETURN, T_REWIND, T_STOP, T_WHERE, T_WRITE, T_ASSIGN, T_PAUSE,
  T_SELECT = 90, T_CASE, T_F_I, T_Period, T_F_B, T_F_O, T_F_Z, T_F_L, T_F_A, T_F_F,
  T_F_E = 100, T_F_N, T_F_S, T_F_G, T_F_D, T_F_P, T_F_T, T_F_R, T_F_X, T_DATA,
  T_ENTRY = 110, T_THEN, T_ELSE, T_ELSEWHERE, T_SEQUENCE, T_INTERFACE, T_COMMON, T_EQUIVALENCE,
  T_NAMELIST, T_IMPLICIT,
  T_NONE = 120, T_USE, T_MODULE, T_PROGRAM, T_BLOCK, T_unary_defined_operator,
};

constexpr int kTokenCount = 126;

// Printable name of a terminal code ("?" outside 0..125).
const char* TokenName(int code);

// The six words a scanner fills for every token it returns.
struct TokenAttribute {
  uint16_t line;
  uint16_t column;
  int32_t first;   // offset of the first character (1-based, carriage returns not counted)
  int32_t last;    // last offset; see the scanners for whether it is inclusive
  int32_t level;   // file level: 0 for the request's file, 1 and more in include files
  intptr_t value;  // Ident, integer value, truth value, or a StringRef
  const char* text;  // StringRef of the text as written, or none
};
