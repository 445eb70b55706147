/*
 * Turns fixed-form Fortran source into statement text that Feed hands out, and keeps a compact map
 * from each fed byte back to its line, column and offset. ReadStatement uses LineStart to sort
 * lines into comments, continuations, new statements and the end, and LineLoop to copy a line's
 * text up to the dialect's line length; comments and text past the limit are reported, not copied.
 * AddPositions stores positions as runs with constant steps, Find searches them, and Forget drops
 * runs behind the oldest statement still needed.
 */
#include "fixed_reader.h"

#include <cstdint>
#include <cstring>

#include "fortran_scan.h"
#include "kit/entry_points.h"
#include "kit/messages.h"

namespace {

// A tab size of zero or less counts as one, so TabStop never divides by zero.
int TabSize() { return gDialect.tab_size > 0 ? gDialect.tab_size : 1; }

// Column of the last column a tab at this column covers.
int TabStop(int column) { return ((column - 1) / TabSize() + 1) * TabSize(); }

void Warn(const char* text, int message_class, int32_t line, int32_t column, int32_t offset, int level) {
  SourcePosition pos = MakePosition(static_cast<unsigned>(line), static_cast<unsigned>(column));
  pos.w1 = offset;
  pos.w2 = offset;
  pos.w3 = level;
  MessageByText(text, message_class, pos);
}

// The characters a statement line copies as they stand: all but the line
// ends, tabs, quotes, '!' and form feeds.
struct PlainTable {
  bool plain[256];
  constexpr PlainTable() : plain() {
    for (int c = 0; c < 256; ++c) plain[c] = true;
    for (int c : {'\r', '\n', '\t', '\'', '"', '!', '\f'}) plain[c] = false;
  }
};
constexpr PlainTable kPlain;

}  // namespace

// Comments are reported only at level zero or below and only for a span that is not empty.
void FixedReader::ReportComment(int32_t first, int32_t last) {
  if (level_ <= 0 && last >= first) pi_report_comment(first, last);
}

// Gives out the current statement in pieces of at most max bytes; a new statement is read only
// when the old one is used up, and 0 means the input is done.
size_t FixedReader::Feed(char* buffer, size_t max) {
  if (text_pos_ == text_.size()) {
    text_.clear();
    text_pos_ = 0;
    if (!ReadStatement()) return 0;
  }
  size_t n = text_.size() - text_pos_;
  if (n > max) n = max;
  std::memcpy(buffer, text_.data() + text_pos_, n);
  text_pos_ += n;
  return n;
}

void FixedReader::AddPositions(size_t count, int32_t line, int32_t column, int32_t offset, int column_step,
                               int offset_step) {
  if (count == 0) return;
  // The first byte continues the last run when it stands where that run's
  // steps put it (a run of one byte takes its steps from it).
  bool continued = false;
  if (!new_run_ && first_run_ < runs_.size()) {
    Run& r = runs_.back();
    int64_t n = static_cast<int64_t>(total_ - r.start);
    int64_t dc = static_cast<int64_t>(column) - r.column;
    int64_t doff = static_cast<int64_t>(offset) - r.offset;
    // A byte continues the last run only on the same line; e.g. a run at column 7, offset 100,
    // steps 1 and 1, holding 3 bytes, continues with a byte at column 10, offset 103.
    if (r.line == line) {
      // The run's second byte fixes its steps, each 0 or 1.
      if (n == 1 && (dc == 0 || dc == 1) && (doff == 0 || doff == 1)) {
        r.column_step = static_cast<int8_t>(dc);
        r.offset_step = static_cast<int8_t>(doff);
        continued = true;
      } else if (n > 1 && dc == n * r.column_step && doff == n * r.offset_step) {
        continued = true;
      }
    }
  }
  if (!continued) {
    runs_.push_back(Run{total_, line, column, offset, 0, 0});
    ForgetCursor();
  }
  new_run_ = false;
  ++total_;
  // The other count-1 bytes follow the given steps; if those differ from the run's, a new run
  // begins at the second byte.
  if (count == 1) return;
  Run& r = runs_.back();
  if (total_ - r.start == 1) {
    r.column_step = static_cast<int8_t>(column_step);
    r.offset_step = static_cast<int8_t>(offset_step);
  } else if (r.column_step != column_step || r.offset_step != offset_step) {
    runs_.push_back(Run{total_, line, column + column_step, offset + offset_step, static_cast<int8_t>(column_step),
                        static_cast<int8_t>(offset_step)});
    ForgetCursor();
  }
  total_ += count - 1;
}

BytePos FixedReader::Find(size_t index) const {
  // With no runs left every index maps to an empty position; otherwise the index is clamped into
  // the bytes still kept.
  if (first_run_ == runs_.size()) return BytePos{0, 0, 0};
  if (index < base_) index = base_;
  if (index >= total_) index = total_ - 1;
  // The last run that begins at or before the index: the scanner asks for
  // bytes of the latest statements, whose runs are the last ones, so the
  // search goes back from the end in growing steps before it halves.
  size_t hi = runs_.size();
  size_t lo = hi - 1;
  // Example: with runs 0..9 and the index in run 3, lo goes 9, 8, 6, 2 with hi one step behind,
  // then halving between 2 and 6 ends on 3.
  for (size_t step = 1; lo > first_run_ && runs_[lo].start > index; step *= 2) {
    hi = lo;
    lo = lo - first_run_ > step ? lo - step : first_run_;
  }
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (runs_[mid].start <= index) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  cursor_ = lo;
  cached_start_ = runs_[lo].start;
  cached_end_ = lo + 1 < runs_.size() ? runs_[lo + 1].start : SIZE_MAX;
  return runs_[lo].Position(index);
}

// Drops positions only before the last listed statement start at or before the index, and only
// once 65536 or more bytes can go.
void FixedReader::Forget(size_t before) {
  while (starts_.size() > 1 && starts_[1] <= before) starts_.pop_front();
  if (!starts_.empty() && starts_.front() < before) before = starts_.front();
  if (before <= base_ || before - base_ < 65536) return;
  size_t n = before - base_;
  size_t kept = total_ - base_;
  if (n > kept) n = kept;
  // Positions are forgotten only once what stays is no more than what
  // goes, so that the runs move no more than their number all in all.
  if (kept - n > n) return;
  base_ += n;
  ForgetCursor();
  while (first_run_ < runs_.size()) {
    size_t end = first_run_ + 1 < runs_.size() ? runs_[first_run_ + 1].start : total_;
    if (end > base_) break;
    ++first_run_;
  }
  if (first_run_ < runs_.size() && runs_[first_run_].start < base_) {
    Run& r = runs_[first_run_];
    // The first kept run moves forward to base_: skipping k bytes adds k steps to its column and
    // offset.
    int32_t k = static_cast<int32_t>(base_ - r.start);
    r.column += k * r.column_step;
    r.offset += k * r.offset_step;
    r.start = base_;
  }
  // The vector is compacted only when at least 1024 dead runs make up half of it or more.
  if (first_run_ >= 1024 && first_run_ * 2 >= runs_.size()) {
    runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(first_run_));
    first_run_ = 0;
  }
}

// Skips past the next newline, counting offsets without carriage returns; returns '\n', or -1 when
// the input ends first.
int FixedReader::SkipLine() {
  const char* p = raw_.data() + raw_pos_;
  size_t avail = raw_.size() - raw_pos_;
  const char* nl = avail > 0 ? static_cast<const char*>(std::memchr(p, '\n', avail)) : nullptr;
  size_t n = nl != nullptr ? static_cast<size_t>(nl - p) : avail;
  size_t returns = 0;
  for (const char* q = p; n > 0 && (q = static_cast<const char*>(std::memchr(q, '\r', n - (q - p)))) != nullptr;
       ++q) {
    ++returns;
    if (q + 1 == p + n) break;
  }
  if (n > 0) {
    char_line_ = line_;
    line_chars_ += static_cast<int>(n);
    size_t text = n - returns;
    offset_ += static_cast<int32_t>(text);
    if (text > 0) last_text_offset_ = offset_;
  }
  raw_pos_ += n;
  if (nl == nullptr) return -1;
  ++raw_pos_;
  char_line_ = line_;
  ++line_chars_;
  ++offset_;
  ++line_;
  return '\n';
}

// Skips the rest of the line. Beyond the line length, non-blank text draws
// "line too long!" and becomes a comment; an inline comment always does.
void FixedReader::SkipRest(bool beyond_limit, int32_t from_offset) {
  int32_t line = char_line_;
  int32_t first_offset = from_offset;
  bool text = !beyond_limit;  // an inline comment always counts
  int32_t offset_before = offset_;
  // Past the limit the text counts only once a non-blank appears, and the comment span starts at
  // the first character past the limit, blank or not.
  if (beyond_limit) {
    int32_t offset = offset_;
    for (size_t i = raw_pos_; i < raw_.size() && raw_[i] != '\n'; ++i) {
      char c = raw_[i];
      if (c == '\r') continue;
      ++offset;
      if (first_offset == 0) first_offset = offset;
      if (c != ' ' && c != '\t' && c != '\f') {
        text = true;
        break;
      }
    }
  }
  int c = SkipLine();
  int32_t columns = offset_ - offset_before - (c == '\n' ? 1 : 0);
  // The end column is one past the last; without a final newline the offset also goes one past.
  end_ = BytePos{line, column_ + columns + 1, c == '\n' ? offset_ : offset_ + 1};
  if (!text) return;
  if (beyond_limit) Warn("line too long!", MC_WARNING, line, gDialect.line_length + 1, first_offset, level_);
  ReportComment(first_offset, last_text_offset_);
}

void FixedReader::CopyPlainRun() {
  // Copies in one step as many plain bytes as fit before the line length, each one column and one
  // offset on from the last.
  size_t limit = static_cast<size_t>(gDialect.line_length - column_);
  size_t avail = raw_.size() - raw_pos_;
  if (limit > avail) limit = avail;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(raw_.data() + raw_pos_);
  size_t k = 0;
  while (k < limit && kPlain.plain[p[k]]) ++k;
  if (k == 0) return;
  text_.append(reinterpret_cast<const char*>(p), k);
  AddPositions(k, line_, column_ + 1, offset_ + 1, 1, 1);
  raw_pos_ += k;
  column_ += static_cast<int>(k);
  offset_ += static_cast<int32_t>(k);
  line_chars_ += static_cast<int>(k);
  char_line_ = line_;
  last_text_offset_ = offset_;
}

void FixedReader::LineLoop(bool first_line) {
  for (;;) {
    if (column_ >= gDialect.line_length) {
      SkipRest(true, 0);
      return;
    }
    CopyPlainRun();
    if (column_ >= gDialect.line_length) continue;
    int c = ReadChar();
    if (c == -1) {
      end_ = BytePos{char_line_, column_ + 1, offset_ + 1};
      return;
    }
    if (c == '\r') continue;
    ++column_;
    if (c == '\n') {
      end_ = BytePos{char_line_, column_, offset_};
      return;
    }
    if (c == '\t') {
      // A tab in the label field of a first line becomes blanks up to the tab size column; e.g.
      // tab size 6 and a tab at column 2 give 5 blanks, all mapped to the tab's offset.
      if (first_line && column_ <= 6) {
        int from = column_;
        if (gDialect.tab_size >= from) {
          size_t count = static_cast<size_t>(gDialect.tab_size - from + 1);
          text_.append(count, ' ');
          AddPositions(count, char_line_, from, offset_, 1, 0);
          column_ = gDialect.tab_size;
        }
      } else {
        // Elsewhere the tab stays one byte and the column jumps to its tab stop.
        Put('\t', char_line_, column_, offset_);
        column_ = TabStop(column_);
      }
      continue;
    }
    // Tracking quotes keeps a '!' inside a string from starting a comment.
    if (c == '\'' || c == '"') {
      if (quote_ == 0) {
        quote_ = static_cast<char>(c);
      } else if (quote_ == c) {
        quote_ = 0;
      }
    } else if (c == '!' && quote_ == 0) {
      SkipRest(false, offset_);
      return;
    }
    Put(static_cast<char>(c), char_line_, column_, offset_);
  }
}

FixedReader::LineKind FixedReader::LineStart() {
  for (;;) {
    column_ = 0;
    line_chars_ = 0;
    int c;
    for (;;) {
      c = ReadChar();
      if (c == ' ') {
        ++column_;
      } else if (c == '\t') {
        column_ = TabStop(column_ + 1);
      } else {
        break;
      }
    }
    if (c == -1) return kEnd;
    if (c == '\r') {
      if (SkipLine() == -1) return kEnd;
      continue;
    }
    if (c == '\n') continue;
    ++column_;
    int k = column_;
    // Comment lines: '!' anywhere but column 6, or C, c, X or '*' in column 1.
    bool comment = (c == '!' && k != 6) || (k == 1 && (c == 'C' || c == 'c' || c == 'X' || c == '*'));
    if (k > gDialect.line_length) {
      Warn("line too long!", MC_WARNING, char_line_, k, offset_, level_);
      comment = true;
    }
    if (comment) {
      int32_t from = offset_;
      c = SkipLine();
      ReportComment(from, last_text_offset_);
      if (c == -1) return kEnd;
      continue;
    }
    // Once reading has begun, any character but '0' in column 6 marks a continuation; the line's
    // leading bytes become fill bytes mapped to column 6.
    if (phase_ == 1 && k == 6 && c != '0') {
      AddPositions(static_cast<size_t>(line_chars_) + 1, char_line_, 6, offset_, 0, 0);
      text_.append(static_cast<size_t>(line_chars_) + 1, kContinuationFill);
      column_ = 6;
      return kContinuation;
    }
    // A new statement's first character waits here for the next ReadStatement.
    pending_char_ = c;
    pending_ = BytePos{char_line_, k, offset_};
    return kNewStatement;
  }
}

bool FixedReader::ReadStatement() {
  if (phase_ == 3) return false;
  if (phase_ == 0) {
    if (LineStart() == kEnd) {
      phase_ = 3;
      return false;
    }
    phase_ = 1;
  }
  size_t start = text_.size();
  starts_.push_back(total_);
  new_run_ = true;
  // Columns before the first character become blanks, so column 6 stays at index 5.
  if (pending_.column > 1) {
    size_t count = static_cast<size_t>(pending_.column - 1);
    text_.append(count, ' ');
    AddPositions(count, pending_.line, 1, pending_.offset, 1, 0);
  }
  Put(static_cast<char>(pending_char_), pending_.line, pending_.column, pending_.offset);
  int32_t first_line = pending_.line;
  column_ = pending_.column;
  quote_ = 0;
  LineLoop(true);
  size_t first_line_end = text_.size();
  LineKind kind;
  while ((kind = LineStart()) == kContinuation) LineLoop(false);
  // Outside '#' lines, a mark in column 6 of the first line is an error unless the next line is a
  // '#' directive, and the mark is blanked either way.
  bool directive = text_[start] == '#';
  bool next_directive = kind == kNewStatement && pending_char_ == '#' && pending_.column == 1;
  if (!directive && first_line_end - start >= 6) {
    char& mark = text_[start + 5];
    if (mark != ' ' && mark != '0' && !next_directive) {
      Warn("illegal continuation line", MC_ERROR, first_line, 6, At(total_ - (text_.size() - start - 5)).offset,
           level_);
    }
    mark = ' ';
  }
  // Each statement ends with a newline placed at the end of its last line.
  Put('\n', end_.line, end_.column, end_.offset);
  if (kind == kEnd) phase_ = 3;
  return true;
}
