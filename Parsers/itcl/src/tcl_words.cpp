// The script walker: splits a script into commands and words with the file
// offsets of every word, applies Tcl's substitution rules without executing
// anything (a bracketed command yields no text, a variable the placeholder
// "__pelmoVar"), records every variable read and every comment, and hands
// each command to the interpreter. Also the Tcl list helpers.

#include <cstring>

#include "tcl_state.h"

namespace {

const char kPlaceholder[] = "__pelmoVar";

// Byte classes; bytes 128-255 are ordinary characters.
inline bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
inline bool IsSpace(unsigned char c) { return IsBlank(c) || c == '\n'; }
inline bool IsCommandEnd(unsigned char c, bool bracketed) {
  return c == '\0' || c == '\n' || c == ';' || (bracketed && c == ']');
}
inline bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A backslash-newline; with a carriage return before the newline too, as
// Tcl reads such files.
inline bool IsBackslashNewline(const char* p) {
  return p[0] == '\\' && (p[1] == '\n' || (p[1] == '\r' && p[2] == '\n'));
}

// A script being walked: the offset of any character of its text.
struct Source {
  const char* begin;
  int base;
  int Offset(const char* p) const { return base + 1 + static_cast<int>(p - begin); }
};

int ParseNestedCommand(TclInterp* interp, const Source& src, const char* p, const char** next);
int ParseVariable(TclInterp* interp, const Source& src, const char* p, std::string* out, const char** next);

// Copies up to the terminator with substitutions; *next gets the character
// after the terminator.
int ParseQuotedWord(TclInterp* interp, const Source& src, const char* p, char terminator, std::string* out,
                    const char** next) {
  for (;;) {
    char c = *p;
    if (c == terminator) {
      *next = p + 1;
      return 0;
    }
    if (c == '\0') {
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
      out->push_back(ParseBackslash(p, &length));
      p += length;
    } else {
      out->push_back(c);
      ++p;
    }
  }
}

// Copies up to the matching close brace; backslash sequences stay as they
// are (an escaped brace does not count), a backslash-newline and the blanks
// after it become blanks, so offsets inside the word stay those of the file.
int ParseBracedWord(const char* p, std::string* out, const char** next) {
  int depth = 1;
  const char* run = p;  // the characters from here on are copied as they stand
  p += std::strcspn(p, "{}\\");
  for (;;) {
    char c = *p;
    if (c == '\0') {
      *next = p;
      return 1;
    }
    if (c == '\\') {
      if (IsBackslashNewline(p)) {
        out->append(run, static_cast<size_t>(p - run));
        int length = 0;
        ParseBackslash(p, &length);
        out->append(static_cast<size_t>(length), ' ');
        p += length;
        run = p;
      } else {
        p += p[1] == '\0' ? 1 : 2;
      }
      continue;
    }
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      out->append(run, static_cast<size_t>(p - run));
      *next = p + 1;
      return 0;
    }
    ++p;
    p += std::strcspn(p, "{}\\");
  }
}

int ParseNestedCommand(TclInterp* interp, const Source& src, const char* p, const char** next) {
  const char* stop = p + 1;
  int result = EvalScript(interp, p + 1, src.Offset(p), /*bracketed=*/true, &stop);
  // A bracket that is not closed fails; the walk of the bracket itself ends
  // with 1 only then, so its commands' own results do not count here.
  if (*stop != ']') {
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
  if (*q == '{') {
    const char* r = q + 1;
    while (*r != '}' && *r != '\0') ++r;
    if (*r == '\0') {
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
    if (IsNameChar(static_cast<unsigned char>(*r))) {
      ++r;
    } else if (r[0] == ':' && r[1] == ':') {
      while (*r == ':') ++r;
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
  if (*r == '(') {
    if (interp->depth >= kMaxNesting) {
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

bool EndsWord(const char* p, bool bracketed) {
  return IsBlank(static_cast<unsigned char>(*p)) || IsCommandEnd(*p, bracketed) || IsBackslashNewline(p);
}

// The words of one command into the level's storage; *next gets its
// terminator. 0, or 1 for a malformed command.
int ParseWords(TclInterp* interp, CommandWords* words, const Source& src, const char* p, bool bracketed,
               const char** next) {
  words->text.clear();
  words->offsets.clear();
  words->records.clear();
  for (;;) {
    for (;;) {
      if (IsBlank(static_cast<unsigned char>(*p))) {
        ++p;
      } else if (IsBackslashNewline(p)) {
        int length = 0;
        ParseBackslash(p, &length);
        p += length;
      } else {
        break;
      }
    }
    if (*p == '\0' && bracketed) {
      *next = p;
      return 1;
    }
    if (IsCommandEnd(*p, bracketed)) break;
    size_t word_at = words->text.size();
    words->offsets.push_back(word_at);
    WordRecord record{src.Offset(p), 0, false};
    for (;;) {
      if (*p == '"' || *p == '{') {
        record.wrapped = true;
        int failed = *p == '"' ? ParseQuotedWord(interp, src, p + 1, '"', &words->text, &p)
                               : ParseBracedWord(p + 1, &words->text, &p);
        if (failed != 0) {
          *next = p;
          return 1;
        }
        // "{*}" glued to a word expands that word; the prefix is dropped.
        if (!EndsWord(p, bracketed) && words->text.size() == word_at + 1 && words->text[word_at] == '*' &&
            p[-1] == '}' && p[-2] == '*') {
          words->text.resize(word_at);
          record = WordRecord{src.Offset(p), 0, false};
          continue;
        }
        if (!EndsWord(p, bracketed)) {
          *next = p;
          return 1;
        }
        break;
      }
      while (!EndsWord(p, bracketed)) {
        char c = *p;
        if (c == '[') {
          if (ParseNestedCommand(interp, src, p, &p) != 0) {
            *next = p;
            return 1;
          }
        } else if (c == '\\') {
          int length = 0;
          words->text.push_back(ParseBackslash(p, &length));
          p += length;
        } else if (c == '$') {
          if (ParseVariable(interp, src, p, &words->text, &p) != 0) {
            *next = p;
            return 1;
          }
        } else {
          const char* run = p;
          do {
            ++p;
          } while (*p != '[' && *p != '\\' && *p != '$' && !IsBlank(static_cast<unsigned char>(*p)) &&
                   !IsCommandEnd(*p, bracketed));
          words->text.append(run, static_cast<size_t>(p - run));
        }
      }
      break;
    }
    words->text.push_back('\0');
    record.end = src.Offset(p) - 1;
    words->records.push_back(record);
    if (words->records.size() == 1) BeginCommand(&words->text[words->offsets[0]], record);
  }
  *next = p;
  words->argv.clear();
  for (size_t at : words->offsets) words->argv.push_back(&words->text[at]);
  words->argv.push_back(nullptr);
  return 0;
}

}  // namespace

char ParseBackslash(const char* text, int* length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  switch (p[1]) {
    case '\0': *length = 1; return '\\';
    case '\r':
      if (p[2] != '\n') break;
      [[fallthrough]];
    case '\n': {
      int n = p[1] == '\r' ? 3 : 2;
      while (p[n] == ' ' || p[n] == '\t') ++n;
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
      if (HexValue(p[2]) < 0) {
        *length = 2;
        return 'x';
      }
      unsigned value = 0;
      int n = 2;
      while (HexValue(p[n]) >= 0) value = (value << 4) | static_cast<unsigned>(HexValue(p[n++]));
      *length = n;
      return static_cast<char>(value & 0xff);
    }
    default:
      break;
  }
  if (IsDigit(p[1])) {
    unsigned value = 0;
    int n = 1;
    while (n < 4 && IsDigit(p[n])) value = value * 8 + (p[n++] - '0');
    *length = n;
    return static_cast<char>(value & 0xff);
  }
  *length = 2;
  return static_cast<char>(p[1]);
}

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

int EvalScript(TclInterp* interp, const char* text, int base, bool bracketed, const char** stop) {
  const char* p = text;
  if (interp->depth >= kMaxNesting) {
    if (stop != nullptr) *stop = p;
    return 1;
  }
  int level = ++interp->depth;
  while (static_cast<int>(interp->levels.size()) <= level) interp->levels.emplace_back(new CommandWords);
  CommandWords* words = interp->levels[static_cast<size_t>(level)].get();
  Source src{text, base};
  const char terminator = bracketed ? ']' : '\0';
  int result = 0;
  for (;;) {
    while (IsBlank(static_cast<unsigned char>(*p)) || *p == ';' || *p == '\n') ++p;
    if (*p == terminator) break;
    if (*p == '#') {
      const char* q = p;
      while (*q != '\n' && *q != '\0') {
        if (*q == '\\') {
          int length = 0;
          ParseBackslash(q, &length);
          q += length;
        } else {
          ++q;
        }
      }
      EmitComment(src.Offset(p), src.Offset(q));
      p = *q == '\n' ? q + 1 : q;
      continue;
    }
    const char* next = p;
    if (ParseWords(interp, words, src, p, bracketed, &next) != 0) {
      p = next;
      result = 1;
      break;
    }
    p = next;
    if (!words->records.empty()) {
      result = InterpretCommand(interp, static_cast<int>(words->records.size()), words->argv.data(),
                                words->records.data());
    }
    if (*p == '\0') break;
  }
  --interp->depth;
  if (stop != nullptr) *stop = p;
  return result;
}

void TclInterp::Trim() {
  constexpr size_t kKeptLevels = 64;
  constexpr size_t kKeptText = 1 << 20;
  if (levels.size() > kKeptLevels) levels.resize(kKeptLevels);
  for (auto& level : levels) {
    if (level->text.capacity() > kKeptText) std::string().swap(level->text);
  }
}

bool FindListElement(const char* list, size_t* index, ListElement* element, bool* error) {
  *error = false;
  size_t i = *index;
  while (IsSpace(static_cast<unsigned char>(list[i]))) ++i;
  if (list[i] == '\0') {
    *index = i;
    return false;
  }
  *element = ListElement();
  if (list[i] == '{') {
    int depth = 1;
    size_t j = i + 1;
    for (; depth > 0; ++j) {
      char c = list[j];
      if (c == '\0') {
        *error = true;
        return false;
      }
      if (c == '\\' && list[j + 1] != '\0') {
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
  } else if (list[i] == '"') {
    size_t j = i + 1;
    while (list[j] != '"') {
      if (list[j] == '\0') {
        *error = true;
        return false;
      }
      if (list[j] == '\\' && list[j + 1] != '\0') ++j;
      ++j;
    }
    element->start = i + 1;
    element->length = j - element->start;
    element->quoted = true;
    i = j + 1;
  } else {
    size_t j = i;
    while (list[j] != '\0' && !IsSpace(static_cast<unsigned char>(list[j]))) {
      if (list[j] == '\\' && list[j + 1] != '\0') ++j;
      ++j;
    }
    element->start = i;
    element->length = j - i;
    i = j;
  }
  if (list[i] != '\0' && !IsSpace(static_cast<unsigned char>(list[i]))) {
    *error = true;
    return false;
  }
  while (IsSpace(static_cast<unsigned char>(list[i]))) ++i;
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
      text.push_back(ParseBackslash(p, &length));
      p += length;
    } else {
      text.push_back(*p++);
    }
  }
  return text;
}

std::string ConcatWords(int count, char* const* words) {
  std::string joined;
  for (int i = 0; i < count; ++i) {
    const char* b = words[i];
    const char* e = b + std::strlen(b);
    while (b < e && IsSpace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && IsSpace(static_cast<unsigned char>(e[-1]))) --e;
    if (b == e) continue;
    if (!joined.empty()) joined.push_back(' ');
    joined.append(b, e);
  }
  return joined;
}
