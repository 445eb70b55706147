// Error analysis of the generated LALR(1) parsers: which terminals can
// continue the parse, which tokens are restart points, and the reports.

#include "kit/lalr_engine.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace kit {

namespace {

struct ArrayReader {
  const uint16_t* stack;
  int At(int i) const { return stack[i]; }
};

// A stack that reads through to another one below the lowest slot it has
// changed, so that simulating reductions costs no copy of the whole stack.
template <class Base>
class Overlay {
 public:
  Overlay(const Base& base, int top) : base_(base), shared_(top), top_(top) {}

  int Top() const { return top_; }
  int At(int i) const { return i <= shared_ ? base_.At(i) : local_[i - shared_ - 1]; }
  int TopState() const { return At(top_); }

  // Lowers the top by n; false when that would pass the bottom.
  bool Pop(int n) {
    if (n > top_) return false;
    top_ -= n;
    if (top_ < shared_) {
      shared_ = top_;
      local_.clear();
    } else {
      local_.resize(top_ - shared_);
    }
    return true;
  }
  void Push(int state) {
    local_.push_back(static_cast<uint16_t>(state));
    ++top_;
  }
 private:
  const Base& base_;
  int shared_;  // entries 0 .. shared_ come from base_
  int top_;
  std::vector<uint16_t> local_;  // entries shared_+1 .. top_
};

template <class Base>
bool IsContinuationOn(const LalrTables& t, int terminal, const Base& base, int top) {
  Overlay<Base> v(base, top);
  int s = NextState(t, v.TopState(), terminal);
  for (;;) {
    if (s == 0) return false;
    if (s <= t.last_terminal_reduce_state) return true;  // the terminal is read
    // A reduce state: reduce symbolically, with the same look-ahead.
    for (;;) {
      if (s == t.stop_state) return true;
      if (!v.Pop(t.Length[s])) return false;
      const int n = NextState(t, v.TopState(), t.LeftHandSide[s]);
      v.Push(n);
      if (n == 0) return false;
      if (n <= t.last_read_state) {
        s = NextState(t, n, terminal);
        break;
      }
      s = t.FinalToProd[n];
    }
  }
}

// The terminals that have a transition in each read state, in ascending
// order, listed once per automaton: the error analysis asks for them in every
// state it passes, and trying all terminals through the Default chains each
// time costs more than the simulations themselves. The tables are constant
// and the parsers single-threaded.
const std::vector<uint16_t>& TerminalsOf(const LalrTables& t, int state) {
  static std::unordered_map<const LalrTables*, std::vector<std::vector<uint16_t>>> lists;
  std::vector<std::vector<uint16_t>>& rows = lists[&t];
  if (rows.empty()) {
    rows.resize(t.last_read_state + 1);
    for (int s = 1; s <= t.last_read_state; ++s) {
      for (int terminal = 0; terminal <= t.last_terminal; ++terminal) {
        if (NextState(t, s, terminal) != 0) rows[s].push_back(static_cast<uint16_t>(terminal));
      }
    }
  }
  return rows[state];
}

// Adds the continuations of the top state to the set; terminals already in it
// are not simulated again.
template <class Base>
void AddContinuationOn(const LalrTables& t, const Base& base, int top, BitSet* set) {
  for (uint16_t terminal : TerminalsOf(t, base.At(top))) {
    if (!LalrSetHas(set, terminal) && IsContinuationOn(t, terminal, base, top)) SetAdd(set, terminal);
  }
}

template <class Base>
void ComputeContinuationOn(const LalrTables& t, const Base& base, int top, BitSet* set) {
  SetClear(set);
  AddContinuationOn(t, base, top, set);
}

}  // namespace

bool LalrSetHas(const BitSet* set, int element) {
  if (element < 0 || element > set->max) return false;
  return (set->words[element / 32] & (0x80000000u >> (element % 32))) != 0;
}

bool IsContinuation(const LalrTables& t, int terminal, const uint16_t* stack, int top) {
  return IsContinuationOn(t, terminal, ArrayReader{stack}, top);
}

void ComputeContinuation(const LalrTables& t, const uint16_t* stack, int top, BitSet* set) {
  ComputeContinuationOn(t, ArrayReader{stack}, top, set);
}

void ComputeRestartPoints(const LalrTables& t, const uint16_t* stack, int top, BitSet* set) {
  SetClear(set);
  ArrayReader reader{stack};
  Overlay<ArrayReader> v(reader, top);
  int s = v.TopState();
  for (;;) {
    // s is a read state in the top slot.
    // The union of the continuation sets: what is in it already needs no test.
    AddContinuationOn(t, v, v.Top(), set);
    int n = NextState(t, s, t.Continuation[s]);
    if (n == 0) break;  // cannot happen with generated tables
    if (n <= t.last_read_state) {
      v.Push(n);
      s = n;
      continue;
    }
    int r = n;
    if (n <= t.last_terminal_reduce_state) {
      r = t.FinalToProd[n];
      v.Push(r);
    }
    // Reduce until a read state is reached or the walk ends.
    bool done = false;
    for (;;) {
      if (r == t.stop_state) {
        done = true;
        break;
      }
      if (!v.Pop(t.Length[r])) {
        done = true;
        break;
      }
      n = NextState(t, v.TopState(), t.LeftHandSide[r]);
      v.Push(n);
      if (n == 0) {
        done = true;
        break;
      }
      if (n <= t.last_read_state) {
        s = n;
        break;
      }
      r = t.FinalToProd[n];
    }
    if (done) break;
  }
}

void LalrExpectedText(const LalrTables& t, BitSet* set, char* text) {
  int total = 0;
  int used = 0;
  text[0] = '\0';
  while (!SetIsEmpty(set)) {
    const int e = SetTakeMin(set);
    const char* name = t.TokenName[e];
    const int len = static_cast<int>(std::strlen(name));
    total += len + 1;
    if (total > 255) break;
    std::memcpy(text + used, name, len);
    used += len;
    text[used++] = ' ';
    text[used] = '\0';
  }
}

void LalrReportSyntaxError(const LalrTables& t, const uint16_t* stack, int top, SourcePosition pos,
                           BitSet* restart) {
  MessageByCode(MSG_SYNTAX_ERROR, MC_ERROR, pos);
  BitSet expected;
  char text[256];
  text[0] = '\0';
  if (MakeSet(&expected, t.last_terminal)) {
    ComputeContinuation(t, stack, top, &expected);
    LalrExpectedText(t, &expected, text);
    DeleteSet(&expected);
  }
  MessageByCodeInfo(MSG_EXPECTED_TOKENS, MC_INFORMATION, pos, INFO_TEXT, text);
  ComputeRestartPoints(t, stack, top, restart);
  // The end of the input always ends the skipping.
  SetAdd(restart, 0);
}

}  // namespace kit
