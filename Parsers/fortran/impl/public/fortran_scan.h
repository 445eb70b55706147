#pragma once

// The Fortran scanners (fixed and free source form), the settings they read,
// and the include lookup and source-file opening they share with the program.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fortran_tokens.h"
#include "kit/position.h"

// Settings of the current request (dialect options).
struct FortranDialect {
  int case_mode = 0;      // 0: names to upper case, 1: lower case, 2: as written
  int line_length = 72;   // fixed form: last column of the statement field
  int tab_size = 6;       // fixed form: columns per tab stop (0 acts as 1)
};
extern FortranDialect gDialect;

// Include state of the current request: the request's file (includes are
// looked up beside it), whether INCLUDE lines are followed, and the -I text;
// and what its include files have cost so far.
struct IncludeSettings {
  std::string current_file;
  bool follow = false;
  std::string options;  // "-Idir -Idir ..."; empty when none
  int openings = 0;     // include files begun
  uint64_t bytes = 0;   // their text
  uint64_t names = 0;   // names of their text that the parser read
  bool spent = false;   // a limit below was reached: no more includes
};
extern IncludeSettings gIncludes;

// What the include files of one request may cost: files that include each
// other legally (the same header from several places, many levels deep) are
// read again at every INCLUDE line, which multiplies with every level. Each
// name that the parser reads from an included file makes a reference or a
// declaration that the parse keeps until the request ends (about a hundred
// bytes and a microsecond each), far more than the text costs: a small header
// of assignments included a few thousand times took minutes and gigabytes.
// The limits keep what the includes add within what a large source file of
// its own costs (4 Mi names: about 450 MB and 3 s). They are checked at each
// INCLUDE line; past any of them that line and the request's remaining
// INCLUDE lines are not followed.
constexpr int kMaxIncludeOpenings = 10000;
constexpr uint64_t kMaxIncludeBytes = uint64_t{32} << 20;
constexpr uint64_t kMaxIncludeNames = uint64_t{4} << 20;

// Opens a source file for reading through the kit (non-blocking and
// close-on-exec, regular files only, at most 2^31-1 bytes); CloseSourceFile
// closes it. The descriptor, with the file's size at the open in *size when
// size is given; or -1 with errno EINVAL.
int OpenSourceFile(const char* path, off_t* size = nullptr);
// The text of a source file opened by OpenSourceFile, read whole into one
// buffer (through the filter when it holds rules): at most `size` bytes, the
// file's size at the open, so that what a file gains while the server reads
// it is not parsed. `room` bytes stay free after the text for the reader's
// own end marks. False, with the text empty, when memory runs out.
bool ReadSourceText(int fd, off_t size, std::vector<char>* text, size_t room = 0);

// The program's source filter (source_filter.h). Made once at start with the
// rule file named on the command line (the second argument, or the only one
// when it does not begin with '-').
void InitProgramFilter(int argc, char** argv);
// Loads the rules of a request: the command-line rule file again, replacing
// the rules held, then each file of the request's ';'-separated list (may be
// null). The first file handed over replaces, whether it can be read or not;
// when no file is named, the rules held stay.
void LoadRequestRules(const char* rule_list);
// Ends the filtered texts of the request's files.
void DropRequestFilterStreams();
// Whether the filter holds any rule: the readers then read through it.
bool FilterHasRules();
// The next character of the descriptor's file through the filter's stream
// of it (0..255), -1 at its end.
int FilterReadChar(int fd);
// Closes a source file; the filter forgets its text first, so that a file
// opened later under the same descriptor is filtered afresh.
void CloseSourceFile(int fd);

// Result of beginning a file in a scanner.
enum BeginResult { kBeginOk = 0, kBeginCannotOpen = 1, kBeginTooDeep = 2 };
// Which file a descriptor reads: an include file is known by this, whatever
// path led to it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};
// The identity of the descriptor's file (all zero when it cannot be told).
FileIdentity IdentityOf(int fd);
// Files a scanner keeps open at a time: the request's file and 15 include files.
constexpr int kMaxOpenFiles = 16;

// Which scanner begins include files: true for free form.
extern bool gFreeForm;

// Resolves an INCLUDE or #include name and begins it in the current scanner.
// The position is that of the include line. A file that is open already
// (the request's file or one of the include files around the line) is not
// begun again: it would include itself without end.
void OpenIncludeFile(const char* name, SourcePosition pos);
// The path of the name in one of the -I directories of the include options,
// or empty; *last_tried receives the last path tried.
bool TryFileInIncludeDirectories(const std::string& name, std::string* path);
// Joins a directory and a name with one '/' (no length bound).
std::string JoinPath(const std::string& dir, const std::string& name);

// Reads the dialect option text of a request into gDialect (and the kit's
// message routing); bad -L or -T values add a message.
void ReadDialectOptions(const char* text);
// Reads only the message routing (-E) of the option text, so that the
// request's own option decides where its first messages go; the rest waits
// for ReadDialectOptions.
void ReadMessageRouting(const char* text);
// True when the program's base name, cut at its last '.', is "quarn_fortran".
bool FreeFormByProgramName(const char* base_name);

// Fixed-form scanner.
void Fixed_InitScanner();
// Begins the file in the scanner; a descriptor from OpenSourceFile may be
// handed over with the size it gave instead of opening the path again (the
// scanner then owns it). The scanner reads the file whole at the beginning
// and closes it.
BeginResult Fixed_BeginFile(const char* path, int fd = -1, off_t size = 0);
// Whether the file is one of those the scanner has open.
bool Fixed_IsOpen(const FileIdentity& file);
int Fixed_GetToken();
const TokenAttribute& Fixed_Attribute();
void Fixed_EnterStatementState();
void Fixed_EnterExpressionState();
void Fixed_EnterFormatState();
void Fixed_EndScanner();
extern bool gCharLengthPending;

// Free-form scanner.
void Free_InitScanner();
BeginResult Free_BeginFile(const char* path, int fd = -1, off_t size = 0);
bool Free_IsOpen(const FileIdentity& file);
int Free_GetToken();
const TokenAttribute& Free_Attribute();
void Free_EnterStatementState();
void Free_EnterExpressionState();
void Free_EnterFormatState();
void Free_EndScanner();
// Fills the attribute of a token that the parser's error recovery inserts:
// the position of the free-form scanner's current token and a neutral value
// (the empty name, 0, or an empty stored text).
void ErrorTokenAttribute(int code, TokenAttribute* attr);
