#pragma once

// The Fortran parser: the statement grammar's automaton over the token
// layer's stream, with error repair, so that every file is read to its end.

// Parses the file begun in the current scanner to its end (from the first
// token to "_EndOfFile"); the number of syntax errors reported.
int ParseFortran();

// Begins a parse: the token layer and the keyword identifiers the actions
// compare names against (in the case mode of the request).
void BeginFortranParser();
// Ends the parse of one file: gives back what the parse kept (string memory
// and identifiers are invalid afterwards).
void CloseFortranParser();
// Between requests: gives back the room a huge file made the parser's lists
// grow to; registered as a give-back of the server (kit/memory.h).
void ReleaseFortranParseMemory();

#include "fortran_tokens.h"

// For trace tools: called with each production reduced (its number in the
// generated tables) and each token the parser takes; none by default.
struct ParseObserver {
  void (*reduced)(int production);
  void (*token)(int code, const TokenAttribute& attr);
};
void SetParseObserver(const ParseObserver* observer);
