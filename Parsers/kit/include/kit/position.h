#pragma once

#include <cstdint>
#include <cstdio>

// Line and column of a token. Word 0 holds the line in its low 16 bits and the
// column in its high 16 bits; the other three words belong to the scanners
// (first and last character position, include level) and are carried along.
// All four zero means "no position".
struct SourcePosition {
  uint32_t line_col;
  int32_t w1;
  int32_t w2;
  int32_t w3;
};

inline unsigned PositionLine(const SourcePosition& p) { return p.line_col & 0xFFFFu; }
inline unsigned PositionColumn(const SourcePosition& p) { return p.line_col >> 16; }
inline SourcePosition MakePosition(unsigned line, unsigned column) {
  SourcePosition p{(line & 0xFFFFu) | ((column & 0xFFFFu) << 16), 0, 0, 0};
  return p;
}

extern const SourcePosition kNoPosition;

// -1, 0 or 1 by line, then column.
int ComparePositions(SourcePosition a, SourcePosition b);
// Writes "%4d,%3d" with line and column.
void PrintPosition(FILE* stream, SourcePosition pos);
