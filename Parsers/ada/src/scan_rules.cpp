// The Ada scanner's matcher, for both the Ada scanner and the prescan
// scanner: the longest match of these rules at the read position (an
// earlier rule wins a tie), in two start states, over the file's whole
// text, which ends in two NUL bytes. The state's prescan flag selects what
// the prescanner does differently (in the actions, scanner.cpp).
//
//   LETTER [A-Za-z]  DIGIT [0-9]  ALNUM [A-Za-z0-9]  ID {LETTER}(_?{ALNUM})*
//   NUMERAL {DIGIT}(_?{DIGIT})*   EXPONENT [Ee][+-]?{NUMERAL}
//   BASEDNUM {ALNUM}(_?{ALNUM})*  DIRSPACE [ \t]*
//
//   both   "#"{DIRSPACE}"ifdef"{DIRSPACE}{ID}     directive
//   both   "#"{DIRSPACE}"ifndef"{DIRSPACE}{ID}    directive
//   both   "#"{DIRSPACE}"else"                    directive
//   both   "#"{DIRSPACE}"endif"                   directive
//   both   "--"[^\n]*\n                           comment, without its line end
//   normal {ID}                                   word
//          {NUMERAL}(\.{NUMERAL})?{EXPONENT}?     numeric literal
//          {NUMERAL}#{BASEDNUM}(\.{BASEDNUM})?#{EXPONENT}?
//          '[^\n]'                                character literal
//          \"([^"\n]|\"\")*\"                     string literal
//          .. << <> <= ** /= >> >= := =>  '       delimiters
//          [&()*+,\-./:;<=>|]
//   both   \n                                     line end
//   normal \n" "+                                 line end and indentation
//          \t                                     tab
//          [ \v\f]+                               blanks
//   both   \r                                     nothing
//   normal \0                                     no rule
//          .                                      illegal character
//   skip   "#"                                    illegal character
//          [^#\n\r]+                              skipped text
//   both   the end of the text                    end of file
//
// A rule that needs more text than is left does not match. A directive
// changes the state to skip or to normal, as its action decides.

#include <cstring>

#include "scan_state.h"

namespace {

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(unsigned char c) { return IsLetter(c) || IsDigit(c); }

struct CharTables {
  bool alnum[256];
  bool delimiter[256];  // [&()*+,\-./:;<=>|]
  CharTables() {
    for (int c = 0; c < 256; ++c) {
      alnum[c] = IsAlnum(static_cast<unsigned char>(c));
      delimiter[c] = false;
    }
    for (const char* d = "&()*+,-./:;<=>|"; *d != '\0'; ++d) delimiter[static_cast<unsigned char>(*d)] = true;
  }
};
const CharTables kChars;

// {ID} at p, which holds a letter: its end, and the hash of its text for
// the word's action. The text ends in a NUL byte, which ends any run.
const char* Word(const char* p, uint32_t* hash) {
  const auto* q = reinterpret_cast<const unsigned char*>(p);
  uint32_t h = AdaWordHashStart();
  for (;;) {
    unsigned char c = *q;
    if (kChars.alnum[c]) {
      h = AdaWordHashStep(h, c);
      ++q;
    } else if (c == '_' && kChars.alnum[q[1]]) {
      h = AdaWordHashStep(AdaWordHashStep(h, c), q[1]);
      q += 2;
    } else {
      break;
    }
  }
  *hash = h;
  return reinterpret_cast<const char*>(q);
}

// The text from `at` to `end`: lengths of the longest runs of a kind at its
// start; 0 when none begins there.
class Text {
 public:
  Text(const char* at, const char* end) : at_(reinterpret_cast<const unsigned char*>(at)), left_(end - at) {}
  unsigned char operator[](ptrdiff_t i) const { return i < left_ ? at_[i] : 0; }
  bool Has(ptrdiff_t i) const { return i < left_; }

  // {first}(_?{rest})* from i.
  template <typename First, typename Rest>
  ptrdiff_t Run(ptrdiff_t i, First first, Rest rest) const {
    if (!Has(i) || !first((*this)[i])) return 0;
    ptrdiff_t n = 1;
    for (;;) {
      if (Has(i + n) && rest((*this)[i + n])) {
        n += 1;
      } else if (Has(i + n + 1) && (*this)[i + n] == '_' && rest((*this)[i + n + 1])) {
        n += 2;
      } else {
        return n;
      }
    }
  }
  ptrdiff_t Identifier(ptrdiff_t i) const { return Run(i, IsLetter, IsAlnum); }
  ptrdiff_t Numeral(ptrdiff_t i) const { return Run(i, IsDigit, IsDigit); }
  ptrdiff_t BasedNumeral(ptrdiff_t i) const { return Run(i, IsAlnum, IsAlnum); }
  ptrdiff_t Blanks(ptrdiff_t i) const {
    ptrdiff_t n = 0;
    while (Has(i + n) && ((*this)[i + n] == ' ' || (*this)[i + n] == '\t')) ++n;
    return n;
  }
  bool Spells(ptrdiff_t i, const char* word) const {
    size_t n = std::strlen(word);
    return static_cast<ptrdiff_t>(i + n) <= left_ && std::memcmp(at_ + i, word, n) == 0;
  }
  // [Ee][+-]?{NUMERAL} from i.
  ptrdiff_t Exponent(ptrdiff_t i) const {
    if (!Has(i) || ((*this)[i] != 'E' && (*this)[i] != 'e')) return 0;
    ptrdiff_t sign = Has(i + 1) && ((*this)[i + 1] == '+' || (*this)[i + 1] == '-') ? 1 : 0;
    ptrdiff_t digits = Numeral(i + 1 + sign);
    return digits == 0 ? 0 : 1 + sign + digits;
  }

 private:
  const unsigned char* at_;
  ptrdiff_t left_;
};

// The directive at the "#" that begins the text: its kind and length; 0 when
// none matches.
ptrdiff_t Directive(const Text& t, AdaDirectiveKind* kind) {
  ptrdiff_t i = 1 + t.Blanks(1);
  const struct {
    const char* word;
    AdaDirectiveKind kind;
    bool named;
  } kWords[] = {{"ifdef", kDirIfdef, true}, {"ifndef", kDirIfndef, true}, {"else", kDirElse, false},
                {"endif", kDirEndif, false}};
  for (const auto& w : kWords) {
    if (!t.Spells(i, w.word)) continue;
    ptrdiff_t n = i + static_cast<ptrdiff_t>(std::strlen(w.word));
    if (w.named) {
      n += t.Blanks(n);
      ptrdiff_t name = t.Identifier(n);
      if (name == 0) continue;
      n += name;
    }
    *kind = w.kind;
    return n;
  }
  return 0;
}

// "--"[^\n]*\n at the start of the text: the length up to the line end; 0
// when the text does not begin a comment or no line end follows.
ptrdiff_t Comment(AdaScanState* s, const char* at, const char* end) {
  if (end - at < 2 || at[0] != '-' || at[1] != '-') return 0;
  const size_t from = static_cast<size_t>(at - s->source);
  if (from >= s->no_line_end) return 0;
  const void* line_end = std::memchr(at + 2, '\n', static_cast<size_t>(end - at - 2));
  if (line_end == nullptr) {
    s->no_line_end = from;
    return 0;
  }
  return static_cast<const char*>(line_end) - at;
}

// The numeric literal that begins with a digit: the longer of the decimal
// and the based form.
ptrdiff_t Number(const Text& t) {
  const ptrdiff_t whole = t.Numeral(0);
  ptrdiff_t decimal = whole;
  if (t[decimal] == '.' && t.Has(decimal + 1)) {
    ptrdiff_t fraction = t.Numeral(decimal + 1);
    if (fraction > 0) decimal += 1 + fraction;
  }
  decimal += t.Exponent(decimal);
  ptrdiff_t based = 0;
  if (t.Has(whole) && t[whole] == '#') {
    ptrdiff_t n = whole + 1;
    ptrdiff_t digits = t.BasedNumeral(n);
    if (digits > 0) {
      n += digits;
      if (t.Has(n) && t[n] == '.') {
        ptrdiff_t fraction = t.BasedNumeral(n + 1);
        if (fraction > 0) n += 1 + fraction;
      }
      if (t.Has(n) && t[n] == '#') based = n + 1 + t.Exponent(n + 1);
    }
  }
  return based > decimal ? based : decimal;
}

// \"([^"\n]|\"\")*\" at the start of the text: its length; 0 when it is not
// closed on its line.
ptrdiff_t String(const Text& t) {
  ptrdiff_t closed = 0;
  ptrdiff_t i = 1;
  for (;;) {
    if (!t.Has(i) || t[i] == '\n') return closed;
    if (t[i] == '"') {
      closed = i + 1;
      // A doubled mark stands for one inside the string; otherwise it ends.
      if (!t.Has(i + 1) || t[i + 1] != '"') return closed;
      i += 2;
      continue;
    }
    ++i;
  }
}

int TwoCharacterDelimiter(unsigned char a, unsigned char b) {
  switch (a) {
    case '.': return b == '.' ? kAdaDotDot : 0;
    case '<': return b == '<' ? kAdaLtLt : b == '>' ? kAdaBox : b == '=' ? kAdaLtEq : 0;
    case '*': return b == '*' ? kAdaExpon : 0;
    case '/': return b == '=' ? kAdaNe : 0;
    case '>': return b == '>' ? kAdaGtGt : b == '=' ? kAdaGe : 0;
    case ':': return b == '=' ? kAdaIsAssigned : 0;
    case '=': return b == '>' ? kAdaRightShaft : 0;
    default: return 0;
  }
}

bool IsDelimiter(unsigned char c) { return kChars.delimiter[c]; }

// The rules of the normal state at p, which holds c and is not a line end,
// carriage return, directive or comment: the token's code (-1 for none) and
// the length matched in *n.
int Normal(AdaScanState* s, const char* p, const char* end, unsigned char c, ptrdiff_t* n) {
  if (IsLetter(c)) {
    uint32_t hash;
    *n = Word(p, &hash) - p;
    return AdaWord(s, p, static_cast<size_t>(*n), hash);
  }
  switch (c) {
    case ' ':
    case '\v':
    case '\f': {
      ptrdiff_t k = 1;
      while (p + k < end && (p[k] == ' ' || p[k] == '\v' || p[k] == '\f')) ++k;
      *n = k;
      s->offset += static_cast<int32_t>(k);
      return -1;
    }
    case '\t':
      AdaTab(s);
      return -1;
    case '\'':
      if (end - p > 2 && p[1] != '\n' && p[2] == '\'') {
        *n = 3;
        return AdaCharLiteral(s, p, 3);
      }
      return AdaToken(s, kAdaTic, 1);
    case '"': {
      ptrdiff_t k = String(Text(p, end));
      if (k == 0) break;  // not closed: an illegal character
      *n = k;
      return AdaString(s, p, static_cast<size_t>(k));
    }
    case '\0':
      AdaNoRule(s);
      return -1;
    default:
      break;
  }
  if (IsDigit(c)) {
    *n = Number(Text(p, end));
    s->real_literal = std::memchr(p, '.', static_cast<size_t>(*n)) != nullptr;
    return AdaToken(s, kAdaNumericLit, static_cast<size_t>(*n));
  }
  if (int two = end - p > 1 ? TwoCharacterDelimiter(c, static_cast<unsigned char>(p[1])) : 0) {
    *n = 2;
    return AdaToken(s, two, 2);
  }
  if (IsDelimiter(c)) return AdaToken(s, c, 1);
  AdaIllegal(s, static_cast<char>(c));
  return -1;
}

}  // namespace

void* AdaScanCreate(AdaScanState* state) {
  state->at = 0;
  state->skipping = false;
  state->no_line_end = SIZE_MAX;
  return state;
}

void AdaScanDestroy(void*) {}

int AdaScanNext(void* scanner) {
  AdaScanState* s = static_cast<AdaScanState*>(scanner);
  const char* const end = s->source + s->length;
  for (;;) {
    const char* p = s->source + s->at;
    if (p >= end) {
      AdaEnd(s);
      return kAdaEndOfFile;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    ptrdiff_t n = 1;  // the length matched
    int token = -1;   // the code to return, if any
    switch (c) {
      case '#': {
        AdaDirectiveKind kind;
        ptrdiff_t d = Directive(Text(p, end), &kind);
        if (d > 0) {
          n = d;
          s->skipping = AdaDirective(s, kind, p, static_cast<size_t>(d), s->skipping);
        } else {
          AdaIllegal(s, '#');
        }
        break;
      }
      case '\n':
        // The text ends in NUL bytes: a run of blanks stops within it.
        if (!s->skipping) {
          while (p[n] == ' ') ++n;
        }
        AdaNewLine(s);
        s->offset += static_cast<int32_t>(n - 1);
        break;
      case '\r':
        break;
      default:
        if (c == '-' && (n = Comment(s, p, end)) > 0) {
          AdaComment(s, p, static_cast<size_t>(n));
        } else if (s->skipping) {
          // NUL bytes of the file are skipped text too.
          n = 1;
          while (p + n < end && p[n] != '#' && p[n] != '\n' && p[n] != '\r') ++n;
          AdaSkipped(s, static_cast<size_t>(n));
        } else {
          n = 1;
          token = Normal(s, p, end, c, &n);
        }
        break;
    }
    s->at += static_cast<size_t>(n);
    if (token >= 0) return token;
  }
}
