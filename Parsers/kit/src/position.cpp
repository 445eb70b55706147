// Source positions: comparison and printing.

#include "kit/position.h"

const SourcePosition kNoPosition = {0, 0, 0, 0};

// Orders by line first and then by column; any other parts of a position are ignored, so two
// positions with the same line and column compare equal.
int ComparePositions(SourcePosition a, SourcePosition b) {
  unsigned la = PositionLine(a), lb = PositionLine(b);
  if (la != lb) return la < lb ? -1 : 1;
  unsigned ca = PositionColumn(a), cb = PositionColumn(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  return 0;
}

// Line and column go out right-aligned in widths 4 and 3, joined by a comma, with no newline.
void PrintPosition(FILE* stream, SourcePosition pos) {
  std::fprintf(stream, "%4d,%3d", static_cast<int>(PositionLine(pos)),
               static_cast<int>(PositionColumn(pos)));
}
