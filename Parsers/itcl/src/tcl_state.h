#pragma once

// Shared state of one quarnitcl process: the script walker, the per-request
// parse state the command interpreter works on, and the entry points between
// the walker and the interpreter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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
// costs the stack only a few small frames per level. A braced word is not
// copied: its text is taken where it stands in the script, and its closing
// brace is overwritten with a NUL while the command is interpreted (it is put
// back afterwards), so that every word reads as a C string.
struct CommandWords {
  std::string text;                 // the other words, each followed by a NUL
  std::vector<const char*> places;  // of each word in the script, or none when in text
  std::vector<size_t> offsets;      // of each word in text
  std::vector<WordRecord> records;
  std::vector<char*> argv;          // the words, then a null
  std::vector<char*> closers;       // closing braces overwritten with a NUL
  // Scratch of a join of the command's words (EvalJoinedWords): the
  // trimmed text of each word joined, and where it goes.
  struct JoinedWord {
    char* begin;
    char* end;
    int word;  // its index in the command
    bool braced;
    bool in_target;  // in the storage where the join is made
    char* floor;  // how far the join may write towards it before it is moved
    char* to;
  };
  std::vector<JoinedWord> joined;
  // Gives back the storage of the words.
  void Release() {
    decltype(places)().swap(places);
    decltype(offsets)().swap(offsets);
    decltype(records)().swap(records);
    decltype(argv)().swap(argv);
    decltype(closers)().swap(closers);
    decltype(joined)().swap(joined);
  }
  // Puts the closing braces back.
  void RestoreClosers() {
    for (char* p : closers) *p = '}';
    closers.clear();
  }
};

// Nesting deeper than this (brackets, bodies, array indices) ends the walk
// of the script it is in, as a malformed command would.
constexpr int kMaxNesting = 1000;

// The words of eval, after and namespace eval are joined into one script
// when more than one is left. The join is made where the longest word
// stands, the other words moved up and down to it over their own text, which
// nothing reads again; so a body nested in joined words at every level is
// walked without a copy of its text. A copy is made only where the other
// words do not fit there (substitutions longer than their source), and
// for a switch body written as a list element that is not braced. A copy
// inside a copy is counted again at each level, so the copies held at once
// may take at most this much and twice the file; a script beyond that is
// not walked, and the request says so once.
constexpr size_t kCopyAllowance = size_t{1} << 20;

// Joined words are walked again in the script they make: those beside the
// longest one were words of the command that joins them already. Words after
// those of an outer level's joined words are walked again at every level
// inside it (eval {eval {...} {x}} {x}: one more word x at each level), and
// the walk would take time and memory with the square of the levels. The
// words a request joins beside the longest ones may be at most this many and
// an eighth of its file's characters more (some 100 bytes each while they
// are walked: a few times the file at most); a join beyond that is not
// walked, and the request says so once. So an eval of 87,000 words or fewer
// is walked whatever the file (each word takes two characters at least).
constexpr size_t kWordAllowance = size_t{1} << 16;

struct TclInterp {
  int depth = 0;
  std::vector<std::unique_ptr<CommandWords>> levels;
  // The text of the file being walked, and the braces matched in it: for
  // each "{" inside a braced word that the walk has scanned, its offset and
  // the offset of its "}" plus one (0 while unknown), in the order of the
  // offsets. A body inside a body is then not scanned for its end once more
  // at each level, so that deep nesting costs time in proportion to the text.
  const char* file = nullptr;
  size_t file_length = 0;
  std::vector<std::pair<uint32_t, uint32_t>> braces;
  std::vector<size_t> open_braces;  // while a braced word is scanned
  // The bytes of the script copies held now, and the most they may take
  // (never less than those held).
  size_t copied = 0;
  size_t copy_limit = kCopyAllowance;
  // The words joined beside the longest ones, and the most that may be.
  size_t words_joined = 0;
  size_t words_limit = kWordAllowance;
  // Each bound that stopped a walk is told once per request.
  bool told[3] = {};
  // Before and after the walk of a file.
  void BeginFile(const char* text, size_t length);
  void EndFile();
  // After a walk that an exception cut short: forgets where it was (its
  // levels, the closing braces it overwrote, its copies) without writing
  // into texts that may be gone.
  void Abandon();
  // After a request: gives back the storage of deep levels and of large
  // words, so that one deeply nested file does not keep it for good.
  void Trim();
};

// A script copy's room, counted against the interpreter's bound while the
// copy is walked; ok is false when the bound leaves no room for it.
class CopyRoom {
 public:
  CopyRoom(TclInterp* interp, size_t bytes)
      : interp_(interp), bytes_(bytes), ok_(bytes <= interp->copy_limit - interp->copied) {
    if (ok_) interp_->copied += bytes_;
  }
  ~CopyRoom() {
    if (ok_) interp_->copied -= bytes_;
  }
  CopyRoom(const CopyRoom&) = delete;
  CopyRoom& operator=(const CopyRoom&) = delete;
  bool ok() const { return ok_; }

 private:
  TclInterp* interp_;
  size_t bytes_;
  bool ok_;
};

// The bounds that may stop a walk.
enum class WalkBound { kCopies, kNesting, kWords };
// Says, once per request, that a walk was stopped by the bound, at offsets
// start to end.
void ReportWalkCut(TclInterp* interp, WalkBound bound, int start, int end);

// Walks a script of length characters (NUL bytes among them are ordinary
// characters): its first character has offset base + 1. A bracketed script
// ends at its "]"; *stop (when given) gets where the walk stopped. 0, 1 after
// a malformed command, or the last command's result.
// The text is walked in place: the backslash-newlines inside its braced
// words become blanks, as in the words' texts, and the closing braces of
// the words of a command being interpreted are NULs for that time.
int EvalScript(TclInterp* interp, char* text, size_t length, int base, bool bracketed = false,
               const char** stop = nullptr);

// Walks words from onwards of the command that the interpreter's current
// level interprets (argc words, argv and records as handed to it), joined
// into one script: each trimmed of white space and left out when empty,
// with single blanks between them, the script's first character at offset
// base + 1. Mostly one word is left: it is walked where it stands. Several
// are joined where the longest one stands (see kCopyAllowance), so that the
// offsets in the script are those of the joined text.
int EvalJoinedWords(TclInterp* interp, int argc, char** argv, const WordRecord* records, int from, int base);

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

// One request, between the kit's pi_begin_request and pi_end_request: the
// file read and walked, its symbols emitted. The per-request state is freed
// afterwards by EndTclParse.
struct ParseRequest;
void ServeTclRequest(TclInterp* interp, ParseRequest* request);
