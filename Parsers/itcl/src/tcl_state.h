#pragma once

// Shared state of one quarnitcl process: the script walker, the per-request
// parse state the command interpreter works on, and the entry points between
// the walker and the interpreter.

#include <memory>
#include <string>
#include <vector>

#include "itcl/tcl_parser.h"
#include "langmodel/model.h"

// Where one word of a command stands in the file: its first and its last
// source character, and whether it was braced or quoted (its text then begins
// one character after start); and the length of its text, which may hold NUL
// bytes of the file.
struct WordRecord {
  int start;
  int end;
  bool wrapped;
  size_t length;
};

// The words of one command, built in storage that each nesting level keeps
// and reuses, so that ordinary commands allocate nothing and deep nesting
// costs the stack only a few small frames per level.
struct CommandWords {
  std::string text;                 // the words, each followed by a NUL
  std::vector<size_t> offsets;      // of each word in text
  std::vector<WordRecord> records;
  std::vector<char*> argv;          // the words, then a null
};

// Nesting deeper than this (brackets, bodies, array indices) ends the walk
// of the script it is in, as a malformed command would.
constexpr int kMaxNesting = 1000;

struct TclInterp {
  int depth = 0;
  std::vector<std::unique_ptr<CommandWords>> levels;
  // After a request: gives back the storage of deep levels and of large
  // words, so that one deeply nested file does not keep it for good.
  void Trim();
};

// Walks a script of length characters (NUL bytes among them are ordinary
// characters): its first character has offset base + 1. A bracketed script
// ends at its "]"; *stop (when given) gets where the walk stopped. 0, 1 after
// a malformed command, or the last command's result.
int EvalScript(TclInterp* interp, const char* text, size_t length, int base, bool bracketed = false,
               const char** stop = nullptr);

// The interpreter's side: the first word of a command, as soon as it is
// known (before the substitutions of the other words are recorded); then the
// command with its words.
void BeginCommand(const char* first_word, const WordRecord& record);
int InterpretCommand(TclInterp* interp, int argc, char** argv, WordRecord* records);
// Records a read of the variable whose name (qualified or not) begins at
// offset start.
void RecordVariableRead(const char* name, size_t length, int start);

// Per-request parse state.
struct TclParseState {
  std::string base_name;
  SymbolStack* scopes = nullptr;
  ModelSymbol* current = nullptr;
  CompilationUnitSymbol* unit = nullptr;
  SymbolStack* implementation_stack = nullptr;
  CompilationUnitSymbol* implementation_unit = nullptr;
  SymbolList* implementations = nullptr;
  SubprogramSymbol* global = nullptr;
  bool global_made = false;
  bool global_open = false;
  bool global_opened = false;  // it has been the current scope
  bool top_level = true;
  Ident type_ident = kNoIdent;
  std::string class_name;
  // The protection of the class body's protection block being walked
  // (0x10, 0x20 or 0x40), 0 elsewhere.
  uint32_t protection = 0;
};

extern TclParseState gTcl;

// Makes and frees the per-request state.
void BeginTclParse(const char* file_name);
void EmitTclParse();
void EndTclParse();
