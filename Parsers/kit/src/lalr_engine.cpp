// Error analysis of the generated LALR(1) parsers: which terminals can
// continue the parse, which tokens are restart points, and the reports.

#include "kit/lalr_engine.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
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
  // Entries 0 .. Shared() are the base's; the ones above were pushed here.
  int Shared() const { return shared_; }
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

// Known results of IsContinuation, by configuration (entries 0 .. j of the
// real stack with one read state pushed on them) and terminal.
using ContinuationMemo = std::map<uint64_t, bool>;

uint64_t MemoKey(int j, int state, int terminal) {
  return (static_cast<uint64_t>(j + 1) << 32) | (static_cast<uint64_t>(state) << 16) | static_cast<uint64_t>(terminal);
}

// With a memo, entries 0 .. fixed of base must be those of the real stack.
// The reductions of a terminal that closes many levels at once (a long chain
// of a right-associative operator) pass the configurations that the terminal
// met from the levels above, so the memo keeps a walk from simulating the
// same chain again at every level. Short simulations, by far the most, are
// cheaper than the memo's upkeep and keep out of it.
constexpr int kMemoAfterReads = 16;

template <class Base>
bool IsContinuationOn(const LalrTables& t, int terminal, const Base& base, int top,
                      ContinuationMemo* memo = nullptr, int fixed = -1) {
  Overlay<Base> v(base, top);
  std::vector<uint64_t> met;  // configurations whose result this one is
  int reads = 0;              // read states reached by the reductions
  // Looks the top configuration up; false when it is not one of the memo's kind.
  auto known = [&](int state, bool* result) {
    const int j = v.Top() - 1;
    if (memo == nullptr || ++reads < kMemoAfterReads || j > v.Shared() || j > fixed) return false;
    const uint64_t key = MemoKey(j, state, terminal);
    auto it = memo->find(key);
    if (it != memo->end()) {
      *result = it->second;
      return true;
    }
    met.push_back(key);
    return false;
  };
  bool result = false;
  int s = NextState(t, v.TopState(), terminal);
  for (;;) {
    if (s == 0) {
      result = false;
      break;
    }
    if (s <= t.last_terminal_reduce_state) {
      result = true;  // the terminal is read
      break;
    }
    // A reduce state: reduce symbolically, with the same look-ahead.
    bool found = false;
    for (;;) {
      if (s == t.stop_state) {
        result = true;
        found = true;
        break;
      }
      if (!v.Pop(t.Length[s])) {
        result = false;
        found = true;
        break;
      }
      const int n = NextState(t, v.TopState(), t.LeftHandSide[s]);
      v.Push(n);
      if (n == 0) {
        result = false;
        found = true;
        break;
      }
      if (n <= t.last_read_state) {
        if (known(n, &result)) found = true;
        s = NextState(t, n, terminal);
        break;
      }
      s = t.FinalToProd[n];
    }
    if (found) break;
  }
  for (uint64_t key : met) (*memo)[key] = result;
  return result;
}

// The terminals that have a transition in a read state, in ascending order,
// listed once per state and automaton: the error analysis asks for them in
// every state it passes, and trying all terminals through the Default chains
// each time costs more than the simulations themselves. A state's list is
// made when it is first asked for (a process that reports one error passes
// few of the states). The tables are constant and the parsers
// single-threaded.
const std::vector<uint16_t>& TerminalsOf(const LalrTables& t, int state) {
  struct Lists {
    std::vector<std::vector<uint16_t>> rows;
    std::vector<bool> made;
  };
  static std::unordered_map<const LalrTables*, Lists> lists;
  Lists& of = lists[&t];
  if (of.rows.empty()) {
    of.rows.resize(t.last_read_state + 1);
    of.made.resize(t.last_read_state + 1);
  }
  std::vector<uint16_t>& row = of.rows[state];
  if (!of.made[state]) {
    of.made[state] = true;
    for (int terminal = 0; terminal <= t.last_terminal; ++terminal) {
      if (NextState(t, state, terminal) != 0) row.push_back(static_cast<uint16_t>(terminal));
    }
  }
  return row;
}

// Adds the continuations of the top state to the set; terminals already in it
// are not simulated again.
template <class Base>
void AddContinuationOn(const LalrTables& t, const Base& base, int top, BitSet* set,
                       ContinuationMemo* memo = nullptr, int fixed = -1) {
  for (uint16_t terminal : TerminalsOf(t, base.At(top))) {
    if (!LalrSetHas(set, terminal) && IsContinuationOn(t, terminal, base, top, memo, fixed)) SetAdd(set, terminal);
  }
}

template <class Base>
void ComputeContinuationOn(const LalrTables& t, const Base& base, int top, BitSet* set,
                           ContinuationMemo* memo = nullptr, int fixed = -1) {
  SetClear(set);
  AddContinuationOn(t, base, top, set, memo, fixed);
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
  lalr_detail::RestartWalk walk;
  walk.Compute(t, stack, top, -1, set);
}

namespace lalr_detail {

// Points and memo entries over entries that may have changed since are of
// no use. Points over them are the last in the list, as `below` only falls
// along a walk.
void RestartWalk::Forget(int unchanged) {
  while (!points_.empty() && points_.back().below > unchanged) points_.pop_back();
  unions_.resize(points_.size() * words_);
  known_.erase(known_.lower_bound(MemoKey(unchanged + 1, 0, 0)), known_.end());
}

void RestartWalk::Continuation(const LalrTables& t, const uint16_t* stack, int top, int unchanged, BitSet* set) {
  Forget(SinceWalk(unchanged));
  ComputeContinuationOn(t, ArrayReader{stack}, top, set, &known_, top);
}

namespace {

// The restart points of whole stacks, shared by every parse of the process.
// They depend on the automaton and the stack alone, and real sources meet
// the same few constructs that a grammar does not cover in the same places
// again and again (one parse after another, and the unit-name prescan of a
// file before its parse), each walk costing thousands of simulations. Bounded:
// when full it starts again empty. Only stacks up to kMaxDepth entries are
// kept: a key is the whole stack, so deep ones (an input with an error at
// every level of a deep nesting) would cost time and memory per error in
// proportion to their depth, which the walk's own memory of the previous
// walk avoids.
class RestartMemo {
 public:
  static constexpr int kMaxDepth = 512;
  // The restart points of the stack when known: copied into set.
  bool Find(const LalrTables& t, const uint16_t* stack, int top, BitSet* set) {
    MakeKey(t, stack, top);
    auto it = sets_.find(key_);
    if (it == sets_.end()) return false;
    std::copy(it->second.begin(), it->second.end(), set->words);
    set->count = -1;
    set->low = 0;
    set->high = set->max;
    return true;
  }
  // Keeps the set of the stack that the last Find missed.
  void Keep(const BitSet* set, int words) {
    if (sets_.size() >= kMaxStacks) sets_.clear();
    sets_.emplace(key_, std::vector<uint32_t>(set->words, set->words + words));
  }

 private:
  static constexpr size_t kMaxStacks = 1 << 14;
  void MakeKey(const LalrTables& t, const uint16_t* stack, int top) {
    const LalrTables* tables = &t;
    key_.assign(reinterpret_cast<const char*>(&tables), sizeof tables);
    key_.append(reinterpret_cast<const char*>(stack), sizeof(uint16_t) * static_cast<size_t>(top + 1));
  }
  std::string key_;
  std::unordered_map<std::string, std::vector<uint32_t>> sets_;
};

RestartMemo& SharedRestarts() {
  static RestartMemo memo;
  return memo;
}

}  // namespace

void RestartWalk::Compute(const LalrTables& t, const uint16_t* stack, int top, int unchanged, BitSet* set) {
  const int words = t.last_terminal / 32 + 1;
  unchanged = SinceWalk(unchanged);
  const bool shared = set->last_word + 1 == words && top < RestartMemo::kMaxDepth;
  if (shared && SharedRestarts().Find(t, stack, top, set)) {
    answered_ = true;
    carried_ = unchanged;
    return;
  }
  const bool walked = Walk(t, stack, top, unchanged, set);
  answered_ = false;
  if (shared && walked) SharedRestarts().Keep(set, words);
}

// The walk completes the input with continuation terminals up to the stop
// state and collects the continuation set of every configuration with a read
// state on top. Whenever the walk stands on a configuration of one pushed state
// over an untouched part of the stack (a point), that point is looked up among
// the previous walk's points that lie in the unchanged part; on a match the
// previous walk's restart points from there on complete the set. The points of
// the new walk, each with the restart points from it to the end, replace the
// previous ones that it did not reuse.
bool RestartWalk::Walk(const LalrTables& t, const uint16_t* stack, int top, int unchanged, BitSet* set) {
  SetClear(set);
  const int words = t.last_terminal / 32 + 1;
  if (words != words_) {
    points_.clear();
    unions_.clear();
    known_.clear();
    words_ = words;
  }
  Forget(unchanged);
  const size_t kept = points_.size();

  BitSet span;  // the continuation sets since the last point
  if (!MakeSet(&span, t.last_terminal)) return false;
  std::vector<Point>& fresh = fresh_;      // this walk's points in walk order
  std::vector<uint32_t>& spans = spans_;   // per fresh point: its span up to the next point
  fresh.clear();
  spans.clear();
  long hit = -1;  // the previous point where the walk joined the previous one
  auto close_span = [&]() {
    if (fresh.empty()) SetUnion(set, &span);  // before the first point
    else spans.insert(spans.end(), span.words, span.words + words);
    SetClear(&span);
  };

  ArrayReader reader{stack};
  Overlay<ArrayReader> v(reader, top);
  int s = v.TopState();
  for (;;) {
    // s is a read state in the top slot.
    if (v.Top() == v.Shared() + 1) {
      const int below = v.Shared();
      auto it = std::lower_bound(points_.begin(), points_.begin() + kept, below,
                                 [](const Point& p, int b) { return p.below < b; });
      for (; it != points_.begin() + kept && it->below == below; ++it) {
        if (it->state == s) break;
      }
      if (it != points_.begin() + kept && it->below == below) {
        hit = it - points_.begin();
        break;
      }
      close_span();
      fresh.push_back(Point{below, s});
    }
    // The union over a span: what is in it already needs no test.
    AddContinuationOn(t, v, v.Top(), &span, &known_, v.Shared());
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
  close_span();
  DeleteSet(&span);

  // Keep the previous points from the joining one on (they are the rest of
  // this walk), then add this walk's points, last first.
  std::vector<uint32_t>& tail = tail_;
  tail.assign(words, 0);
  if (hit >= 0) {
    std::copy(unions_.begin() + hit * words, unions_.begin() + (hit + 1) * words, tail.begin());
    points_.resize(hit + 1);
  } else {
    points_.clear();
  }
  unions_.resize(points_.size() * words);
  for (size_t i = fresh.size(); i-- > 0;) {
    for (int w = 0; w < words; ++w) tail[w] |= spans[i * words + w];
    points_.push_back(fresh[i]);
    unions_.insert(unions_.end(), tail.begin(), tail.end());
  }
  if (hit >= 0 || !fresh.empty()) {
    // A set over the words, with bounds that claim nothing.
    BitSet rest{set->max, set->last_word, tail.data(), -1, 0, set->max};
    SetUnion(set, &rest);
  }
  return true;
}

}  // namespace lalr_detail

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
  lalr_detail::RestartWalk walk;
  lalr_detail::ReportSyntaxError(t, stack, top, pos, restart, walk, -1);
}

namespace lalr_detail {

// The syntax error and the tokens expected at it, as messages.
void ReportExpected(const LalrTables& t, const uint16_t* stack, int top, SourcePosition pos, RestartWalk& walk,
                    int unchanged);

void ReportSyntaxError(const LalrTables& t, const uint16_t* stack, int top, SourcePosition pos,
                       BitSet* restart, RestartWalk& walk, int unchanged) {
  // The expected tokens are worked out for their message alone.
  if (MessagesShown()) ReportExpected(t, stack, top, pos, walk, unchanged);
  walk.Compute(t, stack, top, unchanged, restart);
  // The end of the input always ends the skipping.
  SetAdd(restart, 0);
}

void ReportExpected(const LalrTables& t, const uint16_t* stack, int top, SourcePosition pos, RestartWalk& walk,
                    int unchanged) {
  MessageByCode(MSG_SYNTAX_ERROR, MC_ERROR, pos);
  BitSet expected;
  char text[256];
  text[0] = '\0';
  if (MakeSet(&expected, t.last_terminal)) {
    walk.Continuation(t, stack, top, unchanged, &expected);
    LalrExpectedText(t, &expected, text);
    DeleteSet(&expected);
  }
  MessageByCodeInfo(MSG_EXPECTED_TOKENS, MC_INFORMATION, pos, INFO_TEXT, text);
}

}  // namespace lalr_detail

}  // namespace kit
