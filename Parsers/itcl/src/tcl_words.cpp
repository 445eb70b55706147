// The script walker: splits a script into commands and words with the file
// offsets of every word, applies Tcl's substitution rules without executing
// anything (a bracketed command yields no text, a variable the placeholder
// "__pelmoVar"), records every variable read and every comment, and hands
// each command to the interpreter. Also the Tcl list helpers.
//
// A script is walked by its length, not to its first NUL: a NUL byte is an
// ordinary character (as Tcl reads one), so that what follows it in the file
// is still walked.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/messages.h"
#include "kit/sysutil.h"
#include "tcl_state.h"

namespace {

const char kPlaceholder[] = "__pelmoVar";

// The character at p of a text that ends at end, kEnd past it.
constexpr int kEnd = -1;
inline int At(const char* p, const char* end) { return p < end ? static_cast<unsigned char>(*p) : kEnd; }

// Byte classes; bytes 128-255 and NUL are ordinary characters.
inline bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
inline bool IsSpace(int c) { return IsBlank(c) || c == '\n'; }
inline bool IsCommandEnd(int c, bool bracketed) {
  return c == kEnd || c == '\n' || c == ';' || (bracketed && c == ']');
}
inline bool IsNameChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes that end a run of ordinary characters in a bare word: "[",
// backslash, "$", blanks and command ends (with "]" in a bracketed command).
// And the bytes that end a word outright: blanks and command ends.
struct ByteSet {
  bool has[256] = {};
  ByteSet(std::initializer_list<unsigned char> bytes, bool bracketed) {
    for (unsigned char c : bytes) has[c] = true;
    if (bracketed) has[static_cast<unsigned char>(']')] = true;
  }
};
const ByteSet kBareRun({'[', '\\', '$', ' ', '\t', '\v', '\f', '\r', '\n', ';'}, false);
const ByteSet kBareRunBracketed({'[', '\\', '$', ' ', '\t', '\v', '\f', '\r', '\n', ';'}, true);
const ByteSet kWordEnd({' ', '\t', '\v', '\f', '\r', '\n', ';'}, false);
const ByteSet kWordEndBracketed({' ', '\t', '\v', '\f', '\r', '\n', ';'}, true);
// And what lies between commands: blanks, semicolons and newlines.
const ByteSet kCommandGap({' ', '\t', '\v', '\f', '\r', '\n', ';'}, false);
const bool* const kEndsBareRun = kBareRun.has;
const bool* const kEndsBareRunBracketed = kBareRunBracketed.has;

// A backslash-newline; with a carriage return before the newline too, as
// Tcl reads such files.
inline bool IsBackslashNewline(const char* p, const char* end) {
  return At(p, end) == '\\' && (At(p + 1, end) == '\n' || (At(p + 1, end) == '\r' && At(p + 2, end) == '\n'));
}

// The backslash sequence at p of a text that ends at end.
char Backslash(const char* text, const char* end, int* length) {
  auto at = [&](int k) { return At(text + k, end); };
  int c = at(1);
  switch (c) {
    case kEnd: *length = 1; return '\\';
    case '\r':
      if (at(2) != '\n') break;
      [[fallthrough]];
    case '\n': {
      int n = c == '\r' ? 3 : 2;
      while (at(n) == ' ' || at(n) == '\t') ++n;
      *length = n;
      return ' ';
    }
    case 'a': *length = 2; return 7;
    case 'b': *length = 2; return 8;
    case 'f': *length = 2; return 12;
    case 'n': *length = 2; return 10;
    case 'r': *length = 2; return 13;
    case 't': *length = 2; return 9;
    case 'v': *length = 2; return 11;
    case 'x': {
      if (HexValue(at(2)) < 0) {
        *length = 2;
        return 'x';
      }
      unsigned value = 0;
      int n = 2;
      while (HexValue(at(n)) >= 0) value = (value << 4) | static_cast<unsigned>(HexValue(at(n++)));
      *length = n;
      return static_cast<char>(value & 0xff);
    }
    default:
      break;
  }
  if (IsDigit(c)) {
    unsigned value = 0;
    int n = 1;
    while (n < 4 && IsDigit(at(n))) value = value * 8 + static_cast<unsigned>(at(n++) - '0');
    *length = n;
    return static_cast<char>(value & 0xff);
  }
  *length = 2;
  return static_cast<char>(c);
}

// A script being walked: the offset of any character of its text, and
// where the text ends.
struct Source {
  const char* begin;
  const char* end;
  int base;
  int Offset(const char* p) const { return base + 1 + static_cast<int>(p - begin); }
  int At(const char* p) const { return ::At(p, end); }
};

int ParseNestedCommand(TclInterp* interp, const Source& src, const char* p, const char** next);
int ParseVariable(TclInterp* interp, const Source& src, const char* p, std::string* out, const char** next);

// Copies up to the terminator with substitutions; *next gets the character
// after the terminator.
int ParseQuotedWord(TclInterp* interp, const Source& src, const char* p, char terminator, std::string* out,
                    const char** next) {
  for (;;) {
    int c = src.At(p);
    if (c == static_cast<unsigned char>(terminator)) {
      *next = p + 1;
      return 0;
    }
    if (c == kEnd) {
      *next = p;
      return 1;
    }
    if (c == '$') {
      if (ParseVariable(interp, src, p, out, &p) != 0) {
        *next = p;
        return 1;
      }
    } else if (c == '[') {
      if (ParseNestedCommand(interp, src, p, &p) != 0) {
        *next = p;
        return 1;
      }
    } else if (c == '\\') {
      int length = 0;
      out->push_back(Backslash(p, src.end, &length));
      p += length;
    } else {
      out->push_back(static_cast<char>(c));
      ++p;
    }
  }
}

// The first byte of set at or after p, or end. The texts walked all have a
// NUL at or after their end, where strcspn stops at the latest; a NUL before
// the end is an ordinary character.
inline const char* SkipToAny(const char* p, const char* end, const char* set) {
  for (;;) {
    if (p >= end) return end;
    p += std::strcspn(p, set);
    if (p >= end) return end;
    if (*p != '\0') return p;
    ++p;
  }
}
inline const char* SkipToBraceOrBackslash(const char* p, const char* end) { return SkipToAny(p, end, "{}\\"); }

constexpr size_t kNotKept = static_cast<size_t>(-1);

// The matching "}" of the "{" at open when a scan has found it before.
const char* KnownClosing(const TclInterp* interp, const char* open) {
  if (interp->file == nullptr || open < interp->file || open >= interp->file + interp->file_length) return nullptr;
  const uint32_t at = static_cast<uint32_t>(open - interp->file);
  auto found = std::lower_bound(interp->braces.begin(), interp->braces.end(), std::make_pair(at, uint32_t{0}));
  if (found == interp->braces.end() || found->first != at || found->second == 0) return nullptr;
  return interp->file + found->second - 1;
}

// Scans the braced word whose "{" is before p to its matching close brace,
// in place: backslash sequences stay as they are (an escaped brace does not
// count), a backslash-newline and the blanks after it become blanks, so that
// offsets inside the word stay those of the file. *next gets the character
// after the close brace. The matches of the braces inside are kept for the
// walks of the bodies within (a "{" that a scan meets on its own, not as part
// of a backslash sequence, is matched by every later scan from it alike).
int ParseBracedWord(TclInterp* interp, const Source& src, const char* p, const char** next) {
  const char* end = src.end;
  if (const char* known = KnownClosing(interp, p - 1)) {
    if (known < end) {
      *next = known + 1;
      return 0;
    }
  }
  const bool keep = interp->file != nullptr && p >= interp->file && end <= interp->file + interp->file_length;
  interp->open_braces.clear();
  int depth = 1;
  p = SkipToBraceOrBackslash(p, end);
  for (;;) {
    if (p >= end) {
      *next = p;
      return 1;
    }
    char c = *p;
    if (c == '\\') {
      if (IsBackslashNewline(p, end)) {
        int length = 0;
        Backslash(p, end, &length);
        std::memset(const_cast<char*>(p), ' ', static_cast<size_t>(length));
        p += length;
      } else {
        p += p + 1 < end ? 2 : 1;
      }
    } else {
      if (c == '{') {
        ++depth;
        if (keep) {
          const uint32_t at = static_cast<uint32_t>(p - interp->file);
          // The list stays in the order of the offsets: a scan over braces
          // already kept (a body walked again) keeps nothing new.
          if (interp->braces.empty() || interp->braces.back().first < at) {
            interp->open_braces.push_back(interp->braces.size());
            interp->braces.emplace_back(at, 0);
          } else {
            interp->open_braces.push_back(kNotKept);
          }
        }
      } else if (--depth == 0) {
        *next = p + 1;
        return 0;
      } else if (keep) {
        size_t kept = interp->open_braces.back();
        interp->open_braces.pop_back();
        if (kept != kNotKept) interp->braces[kept].second = static_cast<uint32_t>(p - interp->file) + 1;
      }
      ++p;
    }
    p = SkipToBraceOrBackslash(p, end);
  }
}

int ParseNestedCommand(TclInterp* interp, const Source& src, const char* p, const char** next) {
  const char* stop = p + 1;
  int result = EvalScript(interp, const_cast<char*>(p + 1), static_cast<size_t>(src.end - (p + 1)), src.Offset(p),
                          /*bracketed=*/true, &stop);
  // A bracket that is not closed fails; the walk of the bracket itself ends
  // with 1 only then, so its commands' own results do not count here.
  if (src.At(stop) != ']') {
    *next = stop;
    return 1;
  }
  (void)result;
  *next = stop + 1;
  return 0;
}

// A variable reference at "$": records the read and stores the placeholder;
// a lone "$" stays a literal dollar.
int ParseVariable(TclInterp* interp, const Source& src, const char* p, std::string* out, const char** next) {
  const char* q = p + 1;
  if (src.At(q) == '{') {
    const char* r = q + 1;
    while (r < src.end && *r != '}') ++r;
    if (r >= src.end) {
      *next = r;
      return 1;
    }
    RecordVariableRead(q + 1, static_cast<size_t>(r - q - 1), src.Offset(q + 1));
    *next = r + 1;
    out->append(kPlaceholder);
    return 0;
  }
  const char* r = q;
  for (;;) {
    if (IsNameChar(src.At(r))) {
      ++r;
    } else if (src.At(r) == ':' && src.At(r + 1) == ':') {
      while (src.At(r) == ':') ++r;
    } else {
      break;
    }
  }
  if (r == q) {
    out->push_back('$');
    *next = q;
    return 0;
  }
  const char* after = r;
  if (src.At(r) == '(') {
    if (interp->depth >= kMaxNesting) {
      ReportWalkCut(interp, WalkBound::kNesting, src.Offset(r), src.Offset(r) + 1);
      *next = r;
      return 1;
    }
    ++interp->depth;
    std::string index;
    int failed = ParseQuotedWord(interp, src, r + 1, ')', &index, &after);
    --interp->depth;
    if (failed != 0) {
      *next = after;
      return 1;
    }
  }
  RecordVariableRead(q, static_cast<size_t>(r - q), src.Offset(q));
  out->append(kPlaceholder);
  *next = after;
  return 0;
}

inline bool EndsWord(const Source& src, const char* p, bool bracketed) {
  int c = src.At(p);
  if (c == kEnd) return true;
  if (c == '\\') return IsBackslashNewline(p, src.end);
  return (bracketed ? kWordEndBracketed : kWordEnd).has[c];
}

// The words of one command into the level's storage; *next gets its
// terminator. 0, or 1 for a malformed command.
int ParseWords(TclInterp* interp, CommandWords* words, const Source& src, const char* p, bool bracketed,
               const char** next) {
  words->text.clear();
  words->places.clear();
  words->offsets.clear();
  words->records.clear();
  for (;;) {
    for (;;) {
      if (IsBlank(src.At(p))) {
        ++p;
      } else if (IsBackslashNewline(p, src.end)) {
        int length = 0;
        Backslash(p, src.end, &length);
        p += length;
      } else {
        break;
      }
    }
    if (src.At(p) == kEnd && bracketed) {
      *next = p;
      return 1;
    }
    if (IsCommandEnd(src.At(p), bracketed)) break;
    size_t word_at = words->text.size();
    const char* place = nullptr;
    WordRecord record{src.Offset(p), 0, false, 0};
    for (;;) {
      if (src.At(p) == '{') {
        record.wrapped = true;
        const char* open = p;
        if (ParseBracedWord(interp, src, p + 1, &p) != 0) {
          *next = p;
          return 1;
        }
        // "{*}" glued to a word expands that word; the prefix is dropped.
        if (!EndsWord(src, p, bracketed) && p - open == 3 && open[1] == '*') {
          record = WordRecord{src.Offset(p), 0, false, 0};
          continue;
        }
        if (!EndsWord(src, p, bracketed)) {
          *next = p;
          return 1;
        }
        place = open + 1;
        record.length = static_cast<size_t>(p - 1 - place);
        char* closer = const_cast<char*>(p - 1);
        *closer = '\0';
        words->closers.push_back(closer);
        break;
      }
      if (src.At(p) == '"') {
        record.wrapped = true;
        if (ParseQuotedWord(interp, src, p + 1, '"', &words->text, &p) != 0) {
          *next = p;
          return 1;
        }
        if (!EndsWord(src, p, bracketed)) {
          *next = p;
          return 1;
        }
        break;
      }
      while (!EndsWord(src, p, bracketed)) {
        int c = src.At(p);
        if (c == '[') {
          if (ParseNestedCommand(interp, src, p, &p) != 0) {
            *next = p;
            return 1;
          }
        } else if (c == '\\') {
          int length = 0;
          words->text.push_back(Backslash(p, src.end, &length));
          p += length;
        } else if (c == '$') {
          if (ParseVariable(interp, src, p, &words->text, &p) != 0) {
            *next = p;
            return 1;
          }
        } else {
          const char* run = p;
          const bool* stops = bracketed ? kEndsBareRunBracketed : kEndsBareRun;
          ++p;
          while (p < src.end && !stops[static_cast<unsigned char>(*p)]) ++p;
          words->text.append(run, static_cast<size_t>(p - run));
        }
      }
      break;
    }
    words->places.push_back(place);
    words->offsets.push_back(word_at);
    if (place == nullptr) {
      record.length = words->text.size() - word_at;
      words->text.push_back('\0');
    }
    record.end = src.Offset(p) - 1;
    words->records.push_back(record);
    if (words->records.size() == 1)
      BeginCommand(place != nullptr ? place : &words->text[words->offsets[0]], record);
  }
  *next = p;
  words->argv.clear();
  for (size_t i = 0; i < words->offsets.size(); ++i) {
    const char* place = words->places[i];
    words->argv.push_back(place != nullptr ? const_cast<char*>(place) : &words->text[words->offsets[i]]);
  }
  words->argv.push_back(nullptr);
  return 0;
}

}  // namespace

char ParseBackslash(const char* text, int* length) { return Backslash(text, text + std::strlen(text), length); }

bool SplitQualifiedName(char* text, char** qualifier, char** name, int* offset) {
  char* last = std::strrchr(text, ':');
  if (last == nullptr || last == text || last[-1] != ':' || last - text == 1) {
    *qualifier = nullptr;
    *name = text;
    *offset = 0;
    return false;
  }
  last[-1] = '\0';
  *qualifier = text;
  *name = last + 1;
  *offset = static_cast<int>(last + 1 - text);
  return true;
}

int EvalScript(TclInterp* interp, char* text, size_t length, int base, bool bracketed, const char** stop) {
  const char* p = text;
  if (interp->depth >= kMaxNesting) {
    ReportWalkCut(interp, WalkBound::kNesting, base + 1, base + 1);
    if (stop != nullptr) *stop = p;
    return 1;
  }
  int level = ++interp->depth;
  while (static_cast<int>(interp->levels.size()) <= level) interp->levels.emplace_back(new CommandWords);
  CommandWords* words = interp->levels[static_cast<size_t>(level)].get();
  Source src{text, text + length, base};
  const int terminator = bracketed ? ']' : kEnd;
  int result = 0;
  for (;;) {
    while (p < src.end && kCommandGap.has[static_cast<unsigned char>(*p)]) ++p;
    int c = src.At(p);
    if (c == terminator) break;
    if (c == '#') {
      const char* q = SkipToAny(p, src.end, "\n\\");
      while (q < src.end && *q == '\\') {
        int skip = 0;
        Backslash(q, src.end, &skip);
        q = SkipToAny(q + skip, src.end, "\n\\");
      }
      EmitComment(src.Offset(p), src.Offset(q));
      p = src.At(q) == '\n' ? q + 1 : q;
      continue;
    }
    const char* next = p;
    if (ParseWords(interp, words, src, p, bracketed, &next) != 0) {
      words->RestoreClosers();
      p = next;
      result = 1;
      break;
    }
    p = next;
    if (!words->records.empty()) {
      result = InterpretCommand(interp, static_cast<int>(words->records.size()), words->argv.data(),
                                words->records.data());
    }
    words->RestoreClosers();
    if (src.At(p) == kEnd) break;
  }
  --interp->depth;
  if (stop != nullptr) *stop = p;
  return result;
}

namespace {

inline bool IsListSpace(char c) { return IsSpace(static_cast<unsigned char>(c)); }

// Forgets the matches of the braces that stood in the file from begin to
// end, which a join has written over.
void ForgetBraces(TclInterp* interp, const char* begin, const char* end) {
  if (interp->file == nullptr || end <= interp->file || begin >= interp->file + interp->file_length) return;
  const uint32_t from = static_cast<uint32_t>(std::max(begin, interp->file) - interp->file);
  const uint32_t to = static_cast<uint32_t>(end - interp->file);
  auto at = std::lower_bound(interp->braces.begin(), interp->braces.end(), std::make_pair(from, uint32_t{0}));
  for (; at != interp->braces.end() && at->first < to; ++at) at->second = 0;
}

// Joins the words where one of them (the pivot) stands: the words before it
// are moved up to it and those after it down to it, one blank between each
// two. Nothing is written outside [floor, ceiling) (the joined words' own
// text), nor over a word of the target that is still to be moved; false,
// with nothing written, when the words do not fit so. [*script, *end) gets
// the joined text, which a NUL follows.
bool JoinInPlace(std::vector<CommandWords::JoinedWord>* words, size_t pivot, char* floor, char* ceiling,
                 char** script, char** end) {
  auto& joined = *words;
  auto length = [&](size_t i) { return static_cast<size_t>(joined[i].end - joined[i].begin); };
  // A word before the pivot may be written down to the end of the word of
  // the target before it, one after the pivot up to the beginning of the
  // word of the target after it.
  for (size_t i = 0; i < pivot; ++i) {
    joined[i].floor = floor;
    if (joined[i].in_target) floor = joined[i].end;
  }
  for (size_t i = joined.size(); i-- > pivot + 1;) {
    joined[i].floor = ceiling;
    if (joined[i].in_target) ceiling = joined[i].begin;
  }
  char* first = joined[pivot].begin;
  for (size_t i = pivot; i-- > 0;) {
    if (static_cast<size_t>(first - joined[i].floor) < length(i) + 1) return false;
    joined[i].to = first - 1 - length(i);
    first = joined[i].to;
  }
  char* last = joined[pivot].end;
  for (size_t i = pivot + 1; i < joined.size(); ++i) {
    // The word, and a NUL after the last one.
    const size_t room = i + 1 < joined.size() ? length(i) + 1 : length(i) + 2;
    if (static_cast<size_t>(joined[i].floor - last) < room) return false;
    joined[i].to = last + 1;
    last = joined[i].to + length(i);
  }
  for (size_t i = pivot; i-- > 0;) {
    std::memmove(joined[i].to, joined[i].begin, length(i));
    joined[i].to[length(i)] = ' ';
  }
  for (size_t i = pivot + 1; i < joined.size(); ++i) {
    // The blank goes where the word may have begun: after it is moved.
    std::memmove(joined[i].to, joined[i].begin, length(i));
    joined[i].to[-1] = ' ';
  }
  if (pivot + 1 < joined.size()) *last = '\0';
  *script = first;
  *end = last;
  return true;
}

}  // namespace

void ReportWalkCut(TclInterp* interp, WalkBound bound, int start, int end) {
  bool& told = interp->told[static_cast<int>(bound)];
  if (told) return;
  told = true;
  const char* text = "joined words too long to copy: script not walked";
  if (bound == WalkBound::kNesting) text = form("script nested deeper than %d levels not walked", kMaxNesting);
  if (bound == WalkBound::kWords) text = "joined words walked again too often: script not walked";
  MessageByText(text, MC_RESTRICTION, PositionAt(start, end));
}

int EvalJoinedWords(TclInterp* interp, int argc, char** argv, const WordRecord* records, int from, int base) {
  CommandWords* words = interp->levels[static_cast<size_t>(interp->depth)].get();
  auto& joined = words->joined;
  joined.clear();
  for (int i = from; i < argc; ++i) {
    char* b = argv[i];
    char* e = b + records[i].length;
    while (b < e && IsListSpace(*b)) ++b;
    while (e > b && IsListSpace(e[-1])) --e;
    if (b == e) continue;
    joined.push_back({b, e, i, words->places[static_cast<size_t>(i)] != nullptr, false, nullptr, nullptr});
  }
  if (joined.empty()) return EvalScript(interp, argv[from], 0, base);
  if (joined.size() == 1) {
    return EvalScript(interp, joined[0].begin, static_cast<size_t>(joined[0].end - joined[0].begin), base);
  }
  interp->words_joined += joined.size() - 1;
  if (interp->words_joined > interp->words_limit) {
    ReportWalkCut(interp, WalkBound::kWords, records[from].start, records[argc - 1].end + 1);
    return 1;
  }
  // The join is made in the storage of its pivot: the script walked at this
  // level when the pivot is braced, else the level's text of substituted
  // words; the words of its kind stand there in their order. It writes over
  // the joined words' own text only, from where the first of them stands to
  // the last source character of the command: the command's first
  // character stays, which a handler may still read (the first character of
  // a -command word). In the script walked at this level, offsets count from
  // a braced word's text.
  char* script = nullptr;
  char* end = nullptr;
  auto join_at = [&](size_t pivot) {
    const bool braced = joined[pivot].braced;
    for (auto& word : joined) word.in_target = word.braced == braced;
    if (braced) {
      const int w = joined[pivot].word;
      const int text_start = records[w].start + 1;
      return JoinInPlace(&joined, pivot, argv[w] - (text_start - records[from].start),
                         argv[w] + (records[argc - 1].end + 1 - text_start), &script, &end);
    }
    return JoinInPlace(&joined, pivot, &words->text[words->offsets[static_cast<size_t>(from)]],
                       &words->text[0] + words->text.size(), &script, &end);
  };
  // The longest word, so that the others move; else the last one.
  size_t pivot = 0;
  for (size_t i = 1; i < joined.size(); ++i) {
    if (joined[i].end - joined[i].begin >= joined[pivot].end - joined[pivot].begin) pivot = i;
  }
  bool in_place = join_at(pivot);
  if (!in_place && pivot + 1 < joined.size()) {
    pivot = joined.size() - 1;
    in_place = join_at(pivot);
  }
  if (in_place) {
    ForgetBraces(interp, script, joined[pivot].begin);
    if (end > joined[pivot].end) ForgetBraces(interp, joined[pivot].end, end + 1);
    return EvalScript(interp, script, static_cast<size_t>(end - script), base);
  }
  size_t bytes = 0;
  for (const auto& word : joined) bytes += static_cast<size_t>(word.end - word.begin) + 1;
  CopyRoom room(interp, bytes);
  if (!room.ok()) {
    ReportWalkCut(interp, WalkBound::kCopies, records[from].start, records[argc - 1].end + 1);
    return 1;
  }
  std::vector<size_t> lengths;
  for (int i = from; i < argc; ++i) lengths.push_back(records[i].length);
  std::string copy = ConcatWords(argc - from, argv + from, lengths.data());
  return EvalScript(interp, &copy[0], copy.size(), base);
}

void TclInterp::BeginFile(const char* text, size_t length) {
  file = text;
  file_length = length;
  braces.clear();
  copied = 0;
  copy_limit = kCopyAllowance + 2 * length;
  words_joined = 0;
  words_limit = kWordAllowance + length / 8;
  for (bool& bound : told) bound = false;
}

void TclInterp::EndFile() {
  file = nullptr;
  file_length = 0;
  braces.clear();
  copied = 0;
  copy_limit = kCopyAllowance;
  words_joined = 0;
  words_limit = kWordAllowance;
}

void TclInterp::Abandon() {
  depth = 0;
  for (auto& level : levels) level->closers.clear();
  open_braces.clear();
  EndFile();
}

void TclInterp::Trim() {
  constexpr size_t kKeptLevels = 64;
  constexpr size_t kKeptText = 1 << 20;
  constexpr size_t kKeptWords = 1 << 16;
  if (levels.size() > kKeptLevels) levels.resize(kKeptLevels);
  for (auto& level : levels) {
    if (level->text.capacity() > kKeptText) std::string().swap(level->text);
    if (level->records.capacity() > kKeptWords || level->joined.capacity() > kKeptWords) level->Release();
  }
  if (braces.capacity() > kKeptText / sizeof braces[0]) decltype(braces)().swap(braces);
}

bool FindListElement(const char* list, size_t* index, ListElement* element, bool* error) {
  return FindListElement(list, std::strlen(list), index, element, error);
}

bool FindListElement(const char* list, size_t length, size_t* index, ListElement* element, bool* error) {
  const char* end = list + length;
  auto at = [&](size_t k) { return At(list + k, end); };
  *error = false;
  size_t i = *index;
  while (IsSpace(at(i))) ++i;
  if (at(i) == kEnd) {
    *index = i;
    return false;
  }
  *element = ListElement();
  if (at(i) == '{') {
    int depth = 1;
    size_t j = i + 1;
    for (; depth > 0; ++j) {
      int c = at(j);
      if (c == kEnd) {
        *error = true;
        return false;
      }
      if (c == '\\' && at(j + 1) != kEnd) {
        ++j;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}') {
        --depth;
      }
    }
    element->start = i + 1;
    element->length = j - 1 - element->start;
    element->braced = true;
    i = j;
  } else if (at(i) == '"') {
    size_t j = i + 1;
    while (at(j) != '"') {
      if (at(j) == kEnd) {
        *error = true;
        return false;
      }
      if (at(j) == '\\' && at(j + 1) != kEnd) ++j;
      ++j;
    }
    element->start = i + 1;
    element->length = j - element->start;
    element->quoted = true;
    i = j + 1;
  } else {
    size_t j = i;
    while (at(j) != kEnd && !IsSpace(at(j))) {
      if (at(j) == '\\' && at(j + 1) != kEnd) ++j;
      ++j;
    }
    element->start = i;
    element->length = j - i;
    i = j;
  }
  if (at(i) != kEnd && !IsSpace(at(i))) {
    *error = true;
    return false;
  }
  while (IsSpace(at(i))) ++i;
  *index = i;
  return true;
}

std::string ListElementText(const char* list, const ListElement& element) {
  const char* p = list + element.start;
  if (element.braced) return std::string(p, element.length);
  std::string text;
  const char* end = p + element.length;
  while (p < end) {
    if (*p == '\\') {
      int length = 0;
      text.push_back(Backslash(p, end, &length));
      p += length;
    } else {
      text.push_back(*p++);
    }
  }
  return text;
}

std::string ConcatWords(int count, char* const* words) {
  std::vector<size_t> lengths;
  for (int i = 0; i < count; ++i) lengths.push_back(std::strlen(words[i]));
  return ConcatWords(count, words, lengths.data());
}

std::string ConcatWords(int count, const char* const* words, const size_t* lengths) {
  std::string joined;
  for (int i = 0; i < count; ++i) {
    const char* b = words[i];
    const char* e = b + lengths[i];
    while (b < e && IsSpace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && IsSpace(static_cast<unsigned char>(e[-1]))) --e;
    if (b == e) continue;
    if (!joined.empty()) joined.push_back(' ');
    joined.append(b, e);
  }
  return joined;
}
