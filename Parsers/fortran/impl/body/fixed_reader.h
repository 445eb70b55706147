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
  BytePos At(size_t index) const {
    // The scanner asks mostly for bytes of the run it asked for last.
    if (index - cached_start_ < cached_end_ - cached_start_ && index < total_) {
      return runs_[cursor_].Position(index);
    }
    return Find(index);
  }
  // The position of the byte at `first` and the offset of the one at `last`
  // (not before it), as At gives them.
  BytePos Extent(size_t first, size_t last, int32_t* last_offset) const {
    BytePos a = At(first);
    *last_offset = last - cached_start_ < cached_end_ - cached_start_ && last < total_
                       ? runs_[cursor_].Position(last).offset
                       : At(last).offset;
    return a;
  }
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
  // Copies the characters from the current one that need no care of their
  // own (not a line end, tab, quote, '!' or form feed) up to the line
  // length, as ReadChar and Put would one by one.
  void CopyPlainRun();
  // Reads the rest of the line up to its line feed (read too) or the end of
  // the file, as ReadChar would; the last character read, or -1.
  int SkipLine();
  void SkipRest(bool beyond_limit, int32_t from_offset);
  void Put(char c, int32_t line, int32_t column, int32_t offset) {
    text_.push_back(c);
    AddPositions(1, line, column, offset, 0, 0);
  }
  // Positions of `count` bytes appended: the first at (line, column,
  // offset), each next one column_step columns and offset_step offsets
  // further (each 0 or 1).
  void AddPositions(size_t count, int32_t line, int32_t column, int32_t offset, int column_step, int offset_step);
  void ReportComment(int32_t first, int32_t last);
  BytePos Find(size_t index) const;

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
  // Statement text not yet fed.
  std::string text_;
  size_t text_pos_ = 0;
  // The positions of every byte fed or pending, as runs: from `start` (an
  // index of the text fed) to the next run's start, each byte `column_step`
  // columns and `offset_step` offsets after the one before it, on one line.
  // A statement's bytes mostly stand in a few runs (one a line), so the map
  // costs little more than a word a line.
  struct Run {
    size_t start;
    int32_t line;
    int32_t column;
    int32_t offset;
    int8_t column_step;
    int8_t offset_step;
    BytePos Position(size_t index) const {
      int32_t k = static_cast<int32_t>(index - start);
      return BytePos{line, column + k * column_step, offset + k * offset_step};
    }
  };
  std::vector<Run> runs_;
  size_t first_run_ = 0;  // runs before it are forgotten
  // The run At found last and the bytes it holds (its end is the next run's
  // start, or none for the last run: At checks the bytes put); empty when
  // a run was added or forgotten since.
  mutable size_t cursor_ = 0;
  mutable size_t cached_start_ = 0;
  mutable size_t cached_end_ = 0;
  void ForgetCursor() { cached_start_ = cached_end_ = 0; }
  size_t base_ = 0;       // the first byte whose position is kept
  size_t total_ = 0;      // bytes put so far (fed or pending)
  bool new_run_ = true;   // a statement's bytes begin a run of their own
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
