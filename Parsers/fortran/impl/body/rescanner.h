#pragma once

// The re-scanner: splits one identifier's text into tokens (see
// rescanner.l). Its start state carries over from one text to the next
// until a line-feed terminator ends a re-scan.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fortran_tokens.h"

// One token of a re-scanned text: where it stands in the text and its value
// (the Ident of a name, the value of a number, the StringRef of a Hollerith
// constant).
struct RescanToken {
  int code;
  size_t start;
  size_t length;
  intptr_t value;
};

enum RescanState { kRescanStatement, kRescanExpression, kRescanFormat };

// Re-scans the text followed by the terminator (' ' or '\n'), appending its
// tokens. A text longer than an int can count is not provided for.
void ReScan_Text(const char* text, size_t length, char terminator, std::vector<RescanToken>* out);
// The start state at the last line-feed terminator.
RescanState ReScan_EndState();
// Back to the statement state, as at the start of a request.
void ReScan_Reset();
// Forgets what the last parse's texts gave, with the room it took (after a
// huge file; kit/memory.h). Only between parses: the texts' names went with
// the parse's identifiers.
void ReScan_Release();
// The FORMAT keyword's state change, for a FORMAT token that is kept as it is.
void ReScan_EnterFormatState();
