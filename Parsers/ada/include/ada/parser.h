#pragma once

// The Ada parser and the unit-name prescanner: LALR(1) automata of the Ada 95
// syntax run by the kit's engine over the Ada scanners' tokens. Both parse to
// the end of the file whatever it holds, reporting syntax errors and
// repairing them.

#include <cstddef>

class AdaCompilationUnit;

// Declarations, blocks and loops open at once in one file. The model's walks
// (lookups through the enclosing regions, emission, deletion) and the
// prescanner's dotted names grow with the nesting; a file nested deeper is
// read up to this depth and ends there ("nesting too deep"), so that no
// input can exhaust the stack or cost time and memory that grow with the
// square of its size. Real code stays far below.
constexpr size_t kAdaMaxNesting = 1000;
class StringList;

// Parses the file the Ada scanner has open (Scanner_BeginFile) into the
// unit; BeginAdaParser is its first step. Returns the number of syntax
// errors.
int ParseAda(AdaCompilationUnit* unit);

// Parses the file the prescan scanner has open (adaPS_BeginFile) and
// appends to `names` the dotted, upper-case names of the library units it
// declares, in the order in which their declarations end. Returns the number
// of syntax errors.
int ParseAdaPrescan(StringList* names);

// The unit names a file declares, in a new list that the caller owns. The
// file's Ada 83 mode and defined names are the caller's to set
// (gAdaFileFlags, gAdaDefinedNames). A file that cannot be begun declares
// nothing: the list is empty. It reports nothing: the file's syntax errors
// are its parse's to report, in the file's own request.
StringList* PrescanFile(const char* path);
