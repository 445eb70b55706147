#pragma once

// Fixed-form source reader: turns the lines of one file into statements for
// the fixed-form scanner. Each statement is the rest of its first line and
// its continuation lines laid end to end (every continuation line stands in
// for its label field and the line break before it with as many
// continuation-fill characters '&'), then one line feed. Comment lines,
// inline comments and text beyond the line length are reported as comments
// and left out. Every byte handed to the scanner carries the line, column
// and file offset it stands for, so that token positions stay exact across
// continuation lines, tabs and dropped text.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct BytePos {
  int32_t line;
  int32_t column;
  int32_t offset;  // 1-based, carriage returns not counted
};

constexpr char kContinuationFill = '&';

class FixedReader {
 public:
  // Takes over the file's whole text (as ReadSourceText gives it).
  FixedReader(std::vector<char> text, int level) : raw_(std::move(text)), level_(level) {}
  FixedReader(const FixedReader&) = delete;
  FixedReader& operator=(const FixedReader&) = delete;

  // Copies at most max bytes of statement text; 0 at the end of the file.
  size_t Feed(char* buffer, size_t max);
  // Position of the byte at this index of the text fed so far.
  const BytePos& At(size_t index) const;
  // Forgets the positions of bytes of the statements before the one that
  // holds the index (the scanner may still ask for any byte of that one: a
  // character constant's first quote, a Hollerith constant's count).
  void Forget(size_t before);
  int level() const { return level_; }

 private:
  enum LineKind { kContinuation, kNewStatement, kEnd };
  // The next character (form feed as blank), or -1 at the end of the file.
  int ReadChar() {
    if (raw_pos_ == raw_.size()) return -1;
    int c = static_cast<unsigned char>(raw_[raw_pos_++]);
    char_line_ = line_;
    ++line_chars_;
    if (c == '\r') return c;
    ++offset_;
    if (c == '\n') {
      ++line_;
    } else {
      last_text_offset_ = offset_;
    }
    return c == '\f' ? ' ' : c;
  }
  bool ReadStatement();
  LineKind LineStart();
  void LineLoop(bool first_line);
  void SkipRest(bool beyond_limit, int32_t from_offset);
  void Put(char c, int32_t line, int32_t column, int32_t offset) {
    text_.push_back(c);
    map_.push_back(BytePos{line, column, offset});
  }
  void ReportComment(int32_t first, int32_t last);

  // The file as read.
  std::vector<char> raw_;
  size_t raw_pos_ = 0;
  int level_;
  // Where the last character read stands.
  int32_t line_ = 1;        // line of the next character
  int32_t char_line_ = 1;   // line of the last character read
  int32_t offset_ = 0;      // offset of the last character read
  int32_t last_text_offset_ = 0;  // offset of the last character before the line end
  // Reader phases: 0 before the first statement, 1 with a statement pending, 3 at the end.
  int phase_ = 0;
  int pending_char_ = -1;
  BytePos pending_{1, 1, 1};
  int column_ = 0;
  int line_chars_ = 0;  // characters read on the current line
  char quote_ = 0;
  BytePos end_{1, 1, 1};  // where the statement's last line ends
  // Statement text not yet fed, and the positions of every byte fed or pending.
  std::string text_;
  size_t text_pos_ = 0;
  std::vector<BytePos> map_;
  size_t map_base_ = 0;
  // Where the statements fed or pending begin (indexes of the text fed).
  std::deque<size_t> starts_;
};

// The position of each byte of a stored token text (a name's or a real
// constant's text as written) that holds continuation fill, as the
// fixed-form scanner read it; null for other texts. Valid until the scanner
// begins the next request.
const BytePos* Fixed_TextPositions(const char* text);
// Keeps the positions of a text stored for a piece of such a token.
void Fixed_KeepTextPositions(const char* text, const BytePos* bytes, size_t count);
