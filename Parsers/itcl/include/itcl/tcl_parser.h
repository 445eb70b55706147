#pragma once

// quarnitcl: serves parse requests for Tcl scripts. The script is walked
// command by command and word by word without being executed; the commands
// it knows become symbols of the language model.

#include <cstddef>
#include <string>

// Serves requests until none comes; the exit status.
int RunTclServer(const char* program_path);

// Built-in command list: one name per line, blanks around it trimmed, empty
// lines and lines beginning with '#' skipped. A missing file leaves it empty.
void LoadBuiltinCommands(const char* path);
bool IsBuiltinCommand(const char* name);
void ClearBuiltinCommands();
// Cuts trailing white space in place and returns the first character that is
// not white space.
char* TrimBlanks(char* text);
// Applies a request's option text: "-E" or "-e" routes the kit's messages into
// the message list; without it they go to the message stream.
void ReadTclOptions(const char* text);

// Decodes the backslash sequence at text; *length gets the number of source
// characters it takes.
char ParseBackslash(const char* text, int* length);
// Splits "qual::name" at its last "::" in place: *qualifier and *name point
// into text, *offset is the name's index in it. False, with name the whole
// text, when there is no qualifier to split off.
bool SplitQualifiedName(char* text, char** qualifier, char** name, int* offset);

// One element of a Tcl list.
struct ListElement {
  size_t start = 0;   // index of its first character in the list text
  size_t length = 0;  // its characters, without the braces or quotes
  bool braced = false;
  bool quoted = false;
};
// The next element at or after *index; *index moves past it and the white
// space behind it. False at the end of the list (*error clear) or on a
// malformed list (*error set). The list ends at its length (NUL bytes in it
// are ordinary characters), or without one at its first NUL.
bool FindListElement(const char* list, size_t length, size_t* index, ListElement* element, bool* error);
bool FindListElement(const char* list, size_t* index, ListElement* element, bool* error);
// The element's text: braced elements as they stand, others with their
// backslash sequences decoded.
std::string ListElementText(const char* list, const ListElement& element);
// Joins the words, each trimmed of white space and left out when empty,
// with single blanks. Each word ends at its length when lengths are given,
// else at its first NUL.
std::string ConcatWords(int count, char* const* words);
std::string ConcatWords(int count, const char* const* words, const size_t* lengths);
