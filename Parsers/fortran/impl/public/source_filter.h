#pragma once

// The source filter: rewrites Fortran source text before the scanners see it,
// following user rule files. A rule blanks out, or replaces with its "by"
// text, a string, the whole line that holds a string, or a range of text from
// one string through another (vendor directives, macros, whole blocks the
// grammar does not know). Every character keeps its place, so the positions
// the scanners report still point into the unfiltered file.
//
// Rule file: words separated by blanks, tabs and line ends. A rule is
//   ign|rep  str TEXT | lin TEXT | fro TEXT to TEXT  [options]
// with the options ins (also inside "strings"), inc (also inside "!"
// comments), beg (line rule: only at the start of a line), exc (range: keep
// the closing text), lea / tra (check only the word boundary before / after
// the match), any (no boundary check), who (string rule: the whole identifier
// holding the match) and "by TEXT". Each word counts by its first three
// letters. "#" begins a comment; "##" is a literal "#". Texts take the escapes
// \ooo (octal), \n, \t and \c (the character c).
//
// The first read of a descriptor filters the whole file (as long as it is
// then) into memory; later reads are served from there until the stream is
// dropped.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum FilterRuleFlag : uint32_t {
  kRuleString = 0x1,
  kRuleLine = 0x2,
  kRuleRange = 0x4,
  kRuleBegin = 0x10,
  kRuleExclude = 0x20,
  kRuleLeading = 0x40,
  kRuleTrailing = 0x80,
  kRuleAny = 0x100,
  kRuleWhole = 0x200,
  kRuleInString = 0x800,
  kRuleInComment = 0x1000,
};

// Longest from or to text, and longest replacement.
constexpr size_t kMaxRuleText = 256;
constexpr size_t kMaxReplacement = 255;

struct FilterRule {
  uint32_t flags = 0;  // kind and options; 0 for a rule without a known kind
  std::string from;    // escapes resolved
  std::string to;      // range rules; escapes resolved
  std::string by;      // replacement; blanks when used up
  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

// The filtered text of one open descriptor. A stream that could not filter
// its file (no memory, or rules without any text) passes the file through:
// it serves what it holds and then reads the descriptor itself.
struct FilterStream {
  int fd = -1;
  std::vector<char> text;  // may hold NUL bytes; its size is the length
  size_t pos = 0;
  bool pass_through = false;
};

constexpr int kMaxFilterStreams = 1024;
constexpr int kFilterChains = 1024;

struct FilterContext {
  std::vector<FilterRule> rules;  // in file order
  // Fixed form: a C, c or X at the start of a line begins a comment line.
  bool fixed_form = true;
  long replacements = 0;  // rules applied, over all streams

  // Prepared from the rules before the next stream is filtered.
  bool prepared = false;
  bool has_text = false;         // some rule can match
  bool first_char[256] = {};     // first characters of the from and to texts
  size_t shortest_from = 100000;
  size_t longest_text = 0;
  std::vector<int> chains[kFilterChains];  // rule indexes by hash, in list order

  std::vector<std::unique_ptr<FilterStream>> streams;
  FilterStream* current = nullptr;
};

// An empty context (no rules, no streams).
std::unique_ptr<FilterContext> InitFilterContext();
// Deletes the rules and drops the streams.
void DeleteFilterContext(FilterContext* context);

// Appends the rules of the file; with replace, the rules held so far are
// deleted first. A rule file that cannot be opened as a regular file changes
// nothing.
void LoadFilterRules(FilterContext* context, const char* path, bool replace);
// Reads a rule file: opened without blocking, regular files only; false when
// it cannot be read.
bool ReadRuleFile(const char* path, std::string* text);
// The rules of a rule file's text, as LoadFilterRules reads them.
void AddFilterRules(FilterContext* context, const std::string& text, bool replace);

// Splits a ';'-separated list of rule-file names: the first call takes the
// list and each call returns the next name (empty names are skipped), or
// null when the list is used up. A null argument restarts the splitter, so
// that the next call takes a new list.
const char* NextRuleFileName(const char* list);

bool FilterContextHasRules(const FilterContext* context);

// The next filtered character of the descriptor's file (0..255), -1 at its end.
int ReadFilteredChar(FilterContext* context, int fd);
// Copies up to n filtered characters of the descriptor's file: the count,
// 0 at its end, negative on a read error of a file passed through.
ssize_t ReadFilteredBlock(FilterContext* context, int fd, char* buffer, size_t n);

// Forgets the descriptor's stream; to be called before the descriptor is
// closed, so that a file opened later under the same number is read afresh.
void DropFilterStream(FilterContext* context, int fd);
// Forgets every stream. Descriptors belong to the readers: none is closed.
void DropFilterStreams(FilterContext* context);

// Rewrites the text in place as a stream's text is rewritten (carriage
// returns already turned into line feeds).
void FilterText(FilterContext* context, std::vector<char>* text);
// The first `want` bytes of the file (fewer when it shrank or a read fails),
// with room for `room` more; false, with text empty, when memory ran out.
bool ReadFileBytes(int fd, size_t want, size_t room, std::vector<char>* text);
// Rewrites a whole file's text in place as its stream would serve it: when
// some rule can match, carriage returns become line feeds and the rules are
// applied; otherwise the text stays as it is.
void FilterFileText(FilterContext* context, std::vector<char>* text);

// Writes the text between two banner lines on standard error.
void DumpFilterText(const char* text, size_t length);
