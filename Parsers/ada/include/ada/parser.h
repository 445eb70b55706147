#pragma once

// The Ada parser and the unit-name prescanner: LALR(1) automata of the Ada 95
// syntax run by the kit's engine over the Ada scanners' tokens. Both parse to
// the end of the file whatever it holds, reporting syntax errors and
// repairing them.

class AdaCompilationUnit;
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
// nothing: the list is empty.
StringList* PrescanFile(const char* path);
