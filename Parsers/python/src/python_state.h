#pragma once

// Bookkeeping behind the rule actions of the Python scanner: token offsets,
// indentation, bracket depth, the scope and parameter stacks and the writers
// that hand the records to the kit.

#include <cstdio>

#include "kit/messages.h"
#include "kit/records.h"

enum ScopeKind {
  kScopeClass = 1,
  kScopeMethod = 2,
  kScopeFunction = 3,
  kScopeModule = 4,
};

// Offsets of the current token: first character, last character (inclusive)
// and the character after it. The file's first character has offset 1;
// carriage returns take no offset.
extern int gPyStart;
extern int gPyEnd;
extern int gPyNext;
// Width of the current line's leading white space.
extern int gPyIndent;
// Nesting of open brackets; also marks being inside a parameter or base list.
extern int gPyDepth;
// Offset at which the current statement began: after a line's indentation,
// after a ";", or 1 at the start of the file.
extern int gPyStatementStart;

void ResetScanState();

// Whether the file being scanned holds a carriage return at all. Most files
// hold none, and then a text takes as many offsets as it has characters.
extern bool gPyCarriageReturns;

// Number of offsets a text takes: carriage returns take none.
inline int CountOffsets(const char* text, int length) {
  if (!gPyCarriageReturns) return length;
  int count = length;
  for (int i = 0; i < length; ++i) count -= text[i] == '\r';
  return count;
}

// Advances the offsets over the text of the rule about to run.
inline void PyAdvance(const char* text, int length) {
  gPyStart = gPyNext;
  gPyNext += CountOffsets(text, length);
  gPyEnd = gPyNext - 1;
}

// After a give-back: the offsets cover only the kept text.
inline void PyKeep(const char* text, int length) {
  gPyNext = gPyStart + CountOffsets(text, length);
  gPyEnd = gPyNext - 1;
}

void PushScope(int kind);
// Closes the innermost scope, writing its records, when it is indented at
// least as far as the indentation; false when none is open or it is indented
// less. A closing that ran out of memory (std::bad_alloc) goes on where it
// stopped when called again.
bool PopScope(int indentation);
int IndentWidth(const char* text, int length);
unsigned NameVisibility(const char* name, int length);

void RecordComment();
void DeclareDef(const char* name, int length);
void DeclareClass(const char* name, int length);
void DeclareBaseClass(const char* text, int length);
void DeclareSelfAttribute(const char* text, int length);
void DeclareVariable(const char* text, int length);
int DeclareParameter(const char* text, int length, bool has_default);
// A "=" at the parameter list's own level: the parameter declared since the
// last "," has a default value (it may come after an annotation).
void MarkParameterDefault();
// A "," at the parameter list's own level: the next "=" belongs to the next
// parameter.
void NextParameter();
void DeclareImport(const char* text, int length);
// "return" with a value: the current function returns something.
void MarkReturnsValue();

// Scans one opened file and writes its records (python_scanner.l). size is
// the file's size when the opener knows it, otherwise -1.
int PyScanFile(int fd, long long size);
