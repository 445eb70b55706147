#include "source_filter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "kit/source.h"

namespace {

// ---------------------------------------------------------------------------
// Rule files

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWith(const std::string& word, const char* prefix) {
  return word.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads the words of a rule file. A '#' begins a comment to the end of the
// line when it follows the characters of a word, when it stands at the start
// of a line, or when it directly follows the one separator that ended the
// previous word; after further blanks it is an ordinary character. "##" is a
// literal '#' anywhere.
class RuleWordReader {
 public:
  explicit RuleWordReader(const std::string& text) : text_(text) {}

  // The next word, cut to max characters; false at the end of the file.
  bool Next(std::string* word, size_t max) {
    word->clear();
    const size_t n = text_.size();
    for (;;) {
      size_t skipped = 0;
      while (i_ < n && IsSeparator(text_[i_])) {
        SkipSeparator();
        ++skipped;
      }
      if (i_ >= n) return false;
      bool comment_start = line_start_ || (skipped == 0 && after_separator_);
      if (text_[i_] == '#' && !Doubled() && comment_start) {
        SkipComment();
        continue;
      }
      break;
    }
    line_start_ = false;
    if (text_[i_] == '#' && !Doubled()) word->push_back(text_[i_++]);  // an ordinary '#'
    while (i_ < n && !IsSeparator(text_[i_])) {
      char c = text_[i_];
      if (c == '#') {
        if (!Doubled()) {
          SkipComment();
          return true;
        }
        ++i_;  // the second '#' is the character
      }
      if (word->size() < max) word->push_back(c);
      ++i_;
    }
    after_separator_ = i_ < n;
    if (after_separator_) SkipSeparator();
    return true;
  }

 private:
  bool Doubled() const { return i_ + 1 < text_.size() && text_[i_ + 1] == '#'; }
  // One separator; a carriage return and line feed count as one.
  void SkipSeparator() {
    char c = text_[i_++];
    if (c == '\r' && i_ < text_.size() && text_[i_] == '\n') ++i_;
    line_start_ = c == '\n' || c == '\r';
  }
  // To the line end, which is left as the separator that ends the comment.
  void SkipComment() {
    while (i_ < text_.size() && text_[i_] != '\n' && text_[i_] != '\r') ++i_;
    after_separator_ = i_ < text_.size();
    if (after_separator_) SkipSeparator();
  }

  const std::string& text_;
  size_t i_ = 0;
  bool line_start_ = true;        // nothing but separators since the last line end
  bool after_separator_ = false;  // the last word ended at a separator
};

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// \ooo (first digit 0 to 3) gives that character, \n a line feed, \t a tab,
// a backslash before any other character that character.
std::string ResolveEscapes(const std::string& word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c != '\\' || i + 1 >= word.size()) {
      out += c;
      continue;
    }
    char e = word[++i];
    if (e >= '0' && e <= '3' && i + 2 < word.size() && IsOctal(word[i + 1]) && IsOctal(word[i + 2])) {
      out += static_cast<char>(((e - '0') << 6) | ((word[i + 1] - '0') << 3) | (word[i + 2] - '0'));
      i += 2;
    } else if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else {
      out += e;
    }
  }
  return out;
}

bool ParseOption(const std::string& word, uint32_t* flags) {
  static const struct {
    const char* word;
    uint32_t flag;
  } kOptions[] = {{"ins", kRuleInString}, {"inc", kRuleInComment}, {"beg", kRuleBegin}, {"exc", kRuleExclude},
                  {"lea", kRuleLeading},  {"tra", kRuleTrailing},  {"any", kRuleAny},   {"who", kRuleWhole}};
  for (const auto& o : kOptions) {
    if (StartsWith(word, o.word)) {
      *flags |= o.flag;
      return true;
    }
  }
  return false;
}

void ParseRules(std::vector<FilterRule>* rules, const std::string& text) {
  RuleWordReader reader(text);
  std::string word;
  bool have = reader.Next(&word, kMaxRuleText);
  while (have) {
    if (!StartsWith(word, "ign") && !StartsWith(word, "rep")) {
      have = reader.Next(&word, kMaxRuleText);
      continue;
    }
    rules->emplace_back();
    FilterRule& rule = rules->back();
    if (!reader.Next(&word, kMaxRuleText)) return;
    std::string from, to;
    if (StartsWith(word, "str") || StartsWith(word, "lin")) {
      rule.flags = StartsWith(word, "str") ? kRuleString : kRuleLine;
      if (!reader.Next(&from, kMaxRuleText)) return;
      rule.from = ResolveEscapes(from);
    } else if (StartsWith(word, "fro")) {
      rule.flags = kRuleRange;
      if (!reader.Next(&from, kMaxRuleText)) return;
      rule.from = ResolveEscapes(from);
      if (!reader.Next(&word, kMaxRuleText) || word != "to") return;  // the file's rules end here
      if (!reader.Next(&to, kMaxRuleText)) return;
      rule.to = ResolveEscapes(to);
    } else {
      continue;  // a rule of no kind; the word may begin the next one
    }
    for (;;) {
      have = reader.Next(&word, kMaxRuleText);
      if (!have) break;
      if (ParseOption(word, &rule.flags)) continue;
      if (!StartsWith(word, "by")) break;
      have = reader.Next(&rule.by, kMaxReplacement);
      if (!have) break;
    }
  }
}

// ---------------------------------------------------------------------------
// Matching

uint32_t ElfHash(const unsigned char* text, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = (h << 4) + text[i];
    uint32_t g = h & 0xf0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// A rule that can match: a from text, and for a range the text that ends it.
bool Matchable(const FilterRule& rule) {
  if (rule.flags == 0 || rule.from.empty()) return false;
  return !rule.Has(kRuleRange) || !rule.to.empty();
}

void PrepareRules(FilterContext* c) {
  if (c->prepared) return;
  c->prepared = true;
  std::fill(std::begin(c->first_char), std::end(c->first_char), false);
  for (auto& chain : c->chains) chain.clear();
  c->shortest_from = 100000;
  c->longest_text = 0;
  c->has_text = false;
  for (const FilterRule& rule : c->rules) {
    if (!Matchable(rule)) continue;
    c->has_text = true;
    c->first_char[static_cast<unsigned char>(rule.from[0])] = true;
    c->shortest_from = std::min(c->shortest_from, rule.from.size());
    c->longest_text = std::max(c->longest_text, rule.from.size());
    if (rule.Has(kRuleRange)) {
      c->first_char[static_cast<unsigned char>(rule.to[0])] = true;
      c->longest_text = std::max(c->longest_text, rule.to.size());
    }
  }
  if (!c->has_text) return;
  for (size_t k = 0; k < c->rules.size(); ++k) {
    const FilterRule& rule = c->rules[k];
    if (!Matchable(rule)) continue;
    uint32_t h = ElfHash(reinterpret_cast<const unsigned char*>(rule.from.data()), c->shortest_from);
    c->chains[h % kFilterChains].push_back(static_cast<int>(k));
  }
}

bool IsIdentChar(char ch) {
  unsigned char u = static_cast<unsigned char>(ch);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

enum LexicalBits : uint32_t {
  kInQuote = 0x800,
  kInComment = 0x1000,
  kInApostrophe = 0x2000,
  kEscaped = 0x4000,
};

// One pass over a whole text: every character updates the lexical state;
// at characters that can begin a from or to text the rules are tried.
class TextFilter {
 public:
  TextFilter(FilterContext* context, std::vector<char>* text)
      : c_(*context), t_(text->data()), n_(text->size()) {}

  void Run() {
    // Most characters neither begin a rule's text nor change the lexical
    // state: they are passed over by one table look-up.
    bool plain[256];
    for (int ch = 0; ch < 256; ++ch) plain[ch] = !c_.first_char[ch];
    for (unsigned char ch : {'\n', '!', '"', '\'', '\\', 'C', 'c', 'X'}) plain[ch] = false;
    size_t p = 0;
    while (p < n_) {
      unsigned char ch = static_cast<unsigned char>(t_[p]);
      if (plain[ch] && !(state_ & kEscaped)) {
        ++p;
        continue;
      }
      if (c_.first_char[ch]) {
        size_t next;
        if (TryRules(p, &next)) {
          p = next;
          continue;
        }
      }
      Update(p);
      ++p;
    }
  }

 private:
  bool LineStartAt(size_t p) const { return p == 0 || t_[p - 1] == '\n'; }

  void Update(size_t p) {
    char ch = t_[p];
    if (state_ & kEscaped) {
      state_ &= ~kEscaped;
      if (ch == '\n') state_ &= ~kInApostrophe;
      return;
    }
    switch (ch) {
      case '\n':
        if (state_ & kInComment) {
          state_ &= ~kInComment;
        } else if (state_ & kInQuote) {
          state_ &= ~kInQuote;
        } else {
          state_ &= ~kInApostrophe;
        }
        break;
      case '!':
        if (!(state_ & (kInQuote | kInApostrophe))) state_ |= kInComment;
        break;
      case '"':
        if (!(state_ & (kInApostrophe | kInComment))) state_ ^= kInQuote;
        break;
      case '\'':
        if (!(state_ & (kInQuote | kInComment))) state_ ^= kInApostrophe;
        break;
      case '\\':
        if (state_ & (kInQuote | kInApostrophe)) state_ |= kEscaped;
        break;
      case 'C':
      case 'c':
      case 'X':
        if (c_.fixed_form && LineStartAt(p) && !(state_ & kInComment)) state_ |= kInComment;
        break;
      default:
        break;
    }
  }

  bool Allowed(const FilterRule& rule) const {
    if ((state_ & kInComment) && !rule.Has(kRuleInComment)) return false;
    if ((state_ & kInQuote) && !rule.Has(kRuleInString)) return false;
    return true;
  }

  bool WithinBounds(const FilterRule& rule, size_t p, size_t length) const {
    if (rule.Has(kRuleAny) || !IsIdentChar(t_[p])) return true;
    if (!rule.Has(kRuleTrailing) && p > 0 && IsIdentChar(t_[p - 1])) return false;
    if (!rule.Has(kRuleLeading) && p + length < n_ && IsIdentChar(t_[p + length])) return false;
    return true;
  }

  bool TextAt(size_t p, const std::string& text) const {
    return text.size() <= n_ - p && std::memcmp(t_ + p, text.data(), text.size()) == 0;
  }

  // The longest rule whose from text stands at p (the first on equal
  // length), looked up in the chain of the shortest from length's hash.
  const FilterRule* FindRule(size_t p) const {
    if (n_ - p < c_.shortest_from) return nullptr;
    uint32_t h = ElfHash(reinterpret_cast<const unsigned char*>(t_ + p), c_.shortest_from);
    const FilterRule* best = nullptr;
    for (int k : c_.chains[h % kFilterChains]) {
      const FilterRule& rule = c_.rules[static_cast<size_t>(k)];
      if ((best == nullptr || rule.from.size() > best->from.size()) && TextAt(p, rule.from)) best = &rule;
    }
    return best;
  }

  // Overwrites [from, to) with the replacement, then blanks.
  void Overwrite(const FilterRule& rule, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) t_[k] = cursor_ < rule.by.size() ? rule.by[cursor_++] : ' ';
  }

  bool TryRules(size_t p, size_t* next) {
    if (range_ != nullptr) return TryRangeEnd(p, next);
    const FilterRule* found = FindRule(p);
    if (found == nullptr) return false;
    const FilterRule& rule = *found;
    size_t length = rule.from.size();
    if (!Allowed(rule) || !WithinBounds(rule, p, length)) return false;
    size_t from = p, to = p + length;
    if (rule.Has(kRuleString)) {
      if (rule.Has(kRuleWhole)) {
        while (from > 0 && IsIdentChar(t_[from - 1])) --from;
        while (to < n_ && IsIdentChar(t_[to])) ++to;
      }
    } else if (rule.Has(kRuleLine)) {
      if (rule.Has(kRuleBegin) && !LineStartAt(p)) return false;
      while (from > 0 && t_[from - 1] != '\n') --from;
      while (to < n_ && t_[to] != '\n') ++to;
    } else {
      range_ = &rule;
      range_body_ = to;
    }
    cursor_ = 0;
    Overwrite(rule, from, to);
    ++c_.replacements;
    *next = to;
    return true;
  }

  bool TryRangeEnd(size_t p, size_t* next) {
    const FilterRule& rule = *range_;
    size_t length = rule.to.size();
    if (!TextAt(p, rule.to) || !Allowed(rule) || !WithinBounds(rule, p, length)) return false;
    Overwrite(rule, range_body_, p);
    if (rule.Has(kRuleExclude)) {
      // The closing text stays and is read as text.
      for (size_t k = p; k < p + length; ++k) Update(k);
    } else {
      Overwrite(rule, p, p + length);
    }
    range_ = nullptr;
    *next = p + length;
    return true;
  }

  FilterContext& c_;
  char* t_;
  size_t n_;
  uint32_t state_ = 0;  // lexical state; every text begins outside strings and comments
  const FilterRule* range_ = nullptr;  // the open range
  size_t range_body_ = 0;              // where its body begins
  size_t cursor_ = 0;                  // into the replacement of the last match
};

// ---------------------------------------------------------------------------
// Streams

ssize_t ReadDescriptor(int fd, char* buffer, size_t n) {
  ssize_t got;
  do {
    got = read(fd, buffer, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Carriage returns, alone or before a line feed, become one line feed.
void NormalizeLineEnds(std::vector<char>* text) {
  const size_t n = text->size();
  if (n == 0) return;
  char* t = text->data();
  const char* first = static_cast<const char*>(std::memchr(t, '\r', n));
  if (first == nullptr) return;
  size_t out = static_cast<size_t>(first - t);
  for (size_t i = out; i < n; ++i) {
    if (t[i] == '\r') {
      t[out++] = '\n';
      if (i + 1 < n && t[i + 1] == '\n') ++i;
    } else {
      t[out++] = t[i];
    }
  }
  text->resize(out);
}

// Reads the file up to the size it has now (what it gains while it is read
// is left out); false when memory ran out.
bool ReadWholeFile(int fd, std::vector<char>* text) {
  struct stat st;
  size_t size = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  return ReadFileBytes(fd, size, 0, text);
}

FilterStream* FindStream(FilterContext* c, int fd) {
  if (c->current != nullptr && c->current->fd == fd) return c->current;
  for (auto& s : c->streams) {
    if (s->fd == fd) return c->current = s.get();
  }
  return nullptr;
}

// The stream of the descriptor, made and filled on its first read; null when
// no stream can be made (the file is then read unfiltered).
FilterStream* StreamFor(FilterContext* c, int fd) {
  FilterStream* found = FindStream(c, fd);
  if (found != nullptr) return found;
  if (static_cast<int>(c->streams.size()) >= kMaxFilterStreams) return nullptr;
  std::unique_ptr<FilterStream> stream(new (std::nothrow) FilterStream);
  if (stream == nullptr) return nullptr;
  try {
    c->streams.reserve(c->streams.size() + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  stream->fd = fd;
  PrepareRules(c);
  if (!c->has_text || !ReadWholeFile(fd, &stream->text)) {
    stream->pass_through = true;
  } else {
    FilterFileText(c, &stream->text);
  }
  c->streams.push_back(std::move(stream));
  return c->current = c->streams.back().get();
}

std::string g_split_list;
size_t g_split_pos = 0;
bool g_split_active = false;

}  // namespace

std::unique_ptr<FilterContext> InitFilterContext() { return std::unique_ptr<FilterContext>(new FilterContext); }

void DeleteFilterContext(FilterContext* context) {
  context->rules.clear();
  context->prepared = false;
  DropFilterStreams(context);
}

void AddFilterRules(FilterContext* context, const std::string& text, bool replace) {
  if (replace) context->rules.clear();
  ParseRules(&context->rules, text);
  context->prepared = false;
}

bool ReadRuleFile(const char* path, std::string* text) {
  off_t size = 0;
  SourceStatus status;
  int fd = pi_open_source(path, &size, &status);
  if (fd < 0) return false;
  std::vector<char> bytes;
  bool whole = ReadWholeFile(fd, &bytes);
  pi_close_source(fd);
  if (!whole) return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

void LoadFilterRules(FilterContext* context, const char* path, bool replace) {
  std::string text;
  if (ReadRuleFile(path, &text)) AddFilterRules(context, text, replace);
}

const char* NextRuleFileName(const char* list) {
  static std::string name;
  if (list == nullptr) {
    g_split_active = false;
    return nullptr;
  }
  if (!g_split_active) {
    g_split_list = list;
    g_split_pos = 0;
    g_split_active = true;
  }
  while (g_split_pos < g_split_list.size()) {
    size_t end = g_split_list.find(';', g_split_pos);
    if (end == std::string::npos) end = g_split_list.size();
    name.assign(g_split_list, g_split_pos, end - g_split_pos);
    g_split_pos = end + 1;
    if (!name.empty()) return name.c_str();
  }
  return nullptr;
}

bool FilterContextHasRules(const FilterContext* context) { return context != nullptr && !context->rules.empty(); }

void FilterText(FilterContext* context, std::vector<char>* text) {
  PrepareRules(context);
  if (!context->has_text) return;
  TextFilter(context, text).Run();
}

bool ReadFileBytes(int fd, size_t want, size_t room, std::vector<char>* text) {
  text->clear();
  try {
    text->reserve(want + room);
    text->resize(want);
  } catch (const std::bad_alloc&) {
    std::vector<char>().swap(*text);
    return false;
  }
  // A file that shrank since it was opened ends where its reads end; a read
  // error ends it too.
  size_t have = 0;
  while (have < want) {
    ssize_t got = ReadDescriptor(fd, text->data() + have, want - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  text->resize(have);
  return true;
}

void FilterFileText(FilterContext* context, std::vector<char>* text) {
  PrepareRules(context);
  if (!context->has_text) return;
  NormalizeLineEnds(text);
  TextFilter(context, text).Run();
}

ssize_t ReadFilteredBlock(FilterContext* context, int fd, char* buffer, size_t n) {
  FilterStream* s = StreamFor(context, fd);
  if (s == nullptr) return ReadDescriptor(fd, buffer, n);
  size_t left = s->text.size() - s->pos;
  if (left == 0) return s->pass_through ? ReadDescriptor(fd, buffer, n) : 0;
  size_t count = std::min(left, n);
  std::memcpy(buffer, s->text.data() + s->pos, count);
  s->pos += count;
  return static_cast<ssize_t>(count);
}

int ReadFilteredChar(FilterContext* context, int fd) {
  char c;
  return ReadFilteredBlock(context, fd, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

void DropFilterStream(FilterContext* context, int fd) {
  auto& streams = context->streams;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i]->fd != fd) continue;
    if (context->current == streams[i].get()) context->current = nullptr;
    streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void DropFilterStreams(FilterContext* context) {
  context->streams.clear();
  context->streams.shrink_to_fit();
  context->current = nullptr;
}

void DumpFilterText(const char* text, size_t length) {
  std::fputs("\n=========== begin printCout() ==============\n", stderr);
  std::fwrite(text, 1, length, stderr);
  std::fputs("\n=========== end printCout() ==============\n", stderr);
}
