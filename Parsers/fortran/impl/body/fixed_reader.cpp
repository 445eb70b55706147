#include "fixed_reader.h"

#include "fortran_scan.h"
#include "kit/entry_points.h"
#include "kit/messages.h"

namespace {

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

}  // namespace

void FixedReader::ReportComment(int32_t first, int32_t last) {
  if (level_ <= 0 && last >= first) pi_report_comment(first, last);
}

size_t FixedReader::Feed(char* buffer, size_t max) {
  if (text_pos_ == text_.size()) {
    text_.clear();
    text_pos_ = 0;
    if (!ReadStatement()) return 0;
  }
  size_t n = text_.size() - text_pos_;
  if (n > max) n = max;
  text_.copy(buffer, n, text_pos_);
  text_pos_ += n;
  return n;
}

const BytePos& FixedReader::At(size_t index) const {
  static const BytePos kNone{0, 0, 0};
  if (index < map_base_) return map_.empty() ? kNone : map_.front();
  size_t i = index - map_base_;
  if (i >= map_.size()) return map_.empty() ? kNone : map_.back();
  return map_[i];
}

void FixedReader::Forget(size_t before) {
  while (starts_.size() > 1 && starts_[1] <= before) starts_.pop_front();
  if (!starts_.empty() && starts_.front() < before) before = starts_.front();
  if (before <= map_base_ || before - map_base_ < 65536) return;
  size_t n = before - map_base_;
  if (n > map_.size()) n = map_.size();
  // What stays is moved to the front: only once it is no more than what
  // goes, so that a statement of any length costs its length in moves.
  if (map_.size() - n > n) return;
  map_.erase(map_.begin(), map_.begin() + static_cast<std::ptrdiff_t>(n));
  map_base_ += n;
}

// Skips the rest of the line. Beyond the line length, non-blank text draws
// "line too long!" and becomes a comment; an inline comment always does.
void FixedReader::SkipRest(bool beyond_limit, int32_t from_offset) {
  int32_t line = char_line_;
  int32_t column = column_;
  int32_t first_offset = from_offset;
  bool text = !beyond_limit;  // an inline comment always counts
  int c;
  while ((c = ReadChar()) != -1 && c != '\n') {
    if (c == '\r') continue;
    ++column;
    if (beyond_limit && first_offset == 0) first_offset = offset_;
    if (c != ' ' && c != '\t') text = true;
  }
  end_ = BytePos{line, column + 1, c == '\n' ? offset_ : offset_ + 1};
  if (!text) return;
  if (beyond_limit) Warn("line too long!", MC_WARNING, line, gDialect.line_length + 1, first_offset, level_);
  ReportComment(first_offset, last_text_offset_);
}

void FixedReader::LineLoop(bool first_line) {
  for (;;) {
    if (column_ >= gDialect.line_length) {
      SkipRest(true, 0);
      return;
    }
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
      if (first_line && column_ <= 6) {
        int from = column_;
        for (int col = from; col <= gDialect.tab_size; ++col) Put(' ', char_line_, col, offset_);
        if (gDialect.tab_size >= from) column_ = gDialect.tab_size;
      } else {
        Put('\t', char_line_, column_, offset_);
        column_ = TabStop(column_);
      }
      continue;
    }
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
      while ((c = ReadChar()) != -1 && c != '\n') {
      }
      if (c == -1) return kEnd;
      continue;
    }
    if (c == '\n') continue;
    ++column_;
    int k = column_;
    bool comment = (c == '!' && k != 6) || (k == 1 && (c == 'C' || c == 'c' || c == 'X' || c == '*'));
    if (k > gDialect.line_length) {
      Warn("line too long!", MC_WARNING, char_line_, k, offset_, level_);
      comment = true;
    }
    if (comment) {
      int32_t from = offset_;
      while ((c = ReadChar()) != -1 && c != '\n') {
      }
      ReportComment(from, last_text_offset_);
      if (c == -1) return kEnd;
      continue;
    }
    if (phase_ == 1 && k == 6 && c != '0') {
      for (int i = 0; i <= line_chars_; ++i) Put(kContinuationFill, char_line_, 6, offset_);
      column_ = 6;
      return kContinuation;
    }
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
  starts_.push_back(map_base_ + map_.size());
  for (int col = 1; col < pending_.column; ++col) Put(' ', pending_.line, col, pending_.offset);
  Put(static_cast<char>(pending_char_), pending_.line, pending_.column, pending_.offset);
  int32_t first_line = pending_.line;
  column_ = pending_.column;
  quote_ = 0;
  LineLoop(true);
  size_t first_line_end = text_.size();
  LineKind kind;
  while ((kind = LineStart()) == kContinuation) LineLoop(false);
  bool directive = text_[start] == '#';
  bool next_directive = kind == kNewStatement && pending_char_ == '#' && pending_.column == 1;
  if (!directive && first_line_end - start >= 6) {
    char& mark = text_[start + 5];
    if (mark != ' ' && mark != '0' && !next_directive) {
      Warn("illegal continuation line", MC_ERROR, first_line, 6, map_[map_.size() - (text_.size() - start - 5)].offset,
           level_);
    }
    mark = ' ';
  }
  Put('\n', end_.line, end_.column, end_.offset);
  if (kind == kEnd) phase_ = 3;
  return true;
}
