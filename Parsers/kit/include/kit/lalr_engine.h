#pragma once

// The parse engine of the generated LALR(1) parsers (Fortran, Fortran trial,
// Ada, Ada prescanner). The tables come from Tools/lalrgen; each parser
// supplies a small traits struct that names its attribute record, its token
// source and its semantic actions, and runs LalrParse over its tables.
//
// State numbers tell their kind by range:
//   1 .. last_read_state                      read states (1 is the start state)
//   .. last_terminal_reduce_state             read-reduce states entered by a terminal:
//                                             shift the token, then reduce at once
//   .. last_nonterminal_reduce_state          read-reduce states entered by a goto
//   stop_state .. last_state                  reduce states, one per production;
//                                             stop_state is production 0
//   0                                         no transition
//
// Syntax errors never stop a parse (unless the traits ask for it): the engine
// reports "syntax error" and the expected tokens, skips to a restart point and
// inserts continuation tokens until the look-ahead fits, so that every input
// is parsed to its end.

#include <cstdint>
#include <map>
#include <new>
#include <type_traits>
#include <vector>

#include "kit/arrays.h"
#include "kit/bitset.h"
#include "kit/messages.h"
#include "kit/position.h"

namespace kit {

// One entry of the terminal comb vector: the owner state and the target.
struct LalrCombEntry {
  uint16_t Check;
  uint16_t Next;
};

// The constant tables of one automaton. Arrays indexed by state are indexed by
// the absolute state number (entries of other kinds of states are unused).
struct LalrTables {
  const char* name;
  int last_terminal;  // terminal codes are 0 .. last_terminal; 0 is the end of the input
  int first_nonterminal;
  int last_nonterminal;  // the augmented start symbol
  int last_read_state;
  int last_terminal_reduce_state;
  int last_nonterminal_reduce_state;
  int stop_state;
  int last_state;
  const int32_t* TBase;         // [read state] row start in TComb; TBase + terminal
  const uint16_t* Default;      // [read state] state whose row is tried next, 0 ends
  const LalrCombEntry* TComb;   // comb vector of terminal transitions
  int comb_size;
  const int32_t* NBase;         // [read state] row start in NNext; NBase + nonterminal
  const uint16_t* NNext;        // comb vector of gotos, unchecked
  int goto_size;
  const uint16_t* Continuation; // [read state] continuation terminal
  const uint16_t* FinalToProd;  // [read-reduce state] reduce state of its production
  const uint16_t* LeftHandSide; // [reduce state] left-hand nonterminal
  const uint8_t* Length;        // [reduce state] right-hand side length
  const char* const* TokenName; // [terminal] printable name
  const uint8_t* Acts;          // [reduce state] 1 when the production has an action; none: all may
};

// Transition of a read state on a terminal (following the Default chain) or
// on a nonterminal; 0 when there is none. Terminals out of range have none.
inline int NextState(const LalrTables& t, int state, int symbol) {
  if (symbol >= t.first_nonterminal) return t.NNext[t.NBase[state] + symbol];
  if (static_cast<unsigned>(symbol) > static_cast<unsigned>(t.last_terminal)) return 0;
  do {
    const LalrCombEntry& e = t.TComb[t.TBase[state] + symbol];
    if (e.Check == state) return e.Next;
    state = t.Default[state];
  } while (state != 0);
  return 0;
}

// Error analysis over a state stack (entries 0 .. top, top = current state).
// None of them changes the stack.
//
// True when the terminal, read in the top state, is shifted after the
// reductions it triggers (or ends the parse in the stop state).
bool IsContinuation(const LalrTables& t, int terminal, const uint16_t* stack, int top);
// The terminals that have a transition in the top state and are continuations.
// The set must hold 0 .. last_terminal.
void ComputeContinuation(const LalrTables& t, const uint16_t* stack, int top, BitSet* set);
// Union of the continuation sets of every configuration that the parser passes
// when it completes the input with continuation terminals up to the stop state.
void ComputeRestartPoints(const LalrTables& t, const uint16_t* stack, int top, BitSet* set);
// The expected-token text: the names of the set's elements in ascending order,
// each followed by one blank, cut to whole names within 255 characters.
// Empties the set. `text` must hold 256 characters.
void LalrExpectedText(const LalrTables& t, BitSet* set, char* text);
// Membership in a set made for 0 .. max; elements out of range are not members.
bool LalrSetHas(const BitSet* set, int element);

// Reports "syntax error" and "expected tokens" at pos for the stack through the
// kit's error-message module and fills
// `restart` (made for 0 .. last_terminal) with the restart points.
void LalrReportSyntaxError(const LalrTables& t, const uint16_t* stack, int top, SourcePosition pos,
                           BitSet* restart);

enum LalrEnd {
  kLalrStopState = 0,  // the stop state was reduced
  kLalrAccepted = 1,   // an action ended the parse
  kLalrRejected = 2,   // a syntax error with kStopAtFirstError
  kLalrNoMemory = 3,   // a stack could not grow
};

struct LalrResult {
  int errors;  // syntax errors counted (an error found before any token was shifted
               // since the previous one only repairs and is not counted)
  LalrEnd end;
};

// Traits of one parser:
//   using Attribute = ...;   trivially copyable record of the attribute stack
//   using Context = ...;     whatever the token source and the actions need
//   static int NextToken(Context&);   reads the next token, makes its attribute current
//   static void TokenAttribute(Context&, Attribute&);   the current token's attribute
//   static void InsertedAttribute(Context&, int terminal, Attribute&);   for a repair
//   static SourcePosition Position(Context&);   the current token's position
//   static int Reduce(Context&, int production, Attribute* rhs, Attribute& lhs);
//       runs the production's action; rhs points at the right-hand side's
//       records (already popped); lhs is the synthesized record, kept from one
//       reduction to the next; non-zero ends the parse (kLalrAccepted)
//   static constexpr bool kStopAtFirstError;   true: no report, no repair
//   static constexpr bool kActionsOnly;   optional; true: Reduce does nothing for
//       a production without an action, which is then reduced without it
//
// What differs between the four parsers lives in the traits: the record
// (seven words for Fortran, six for the trial parser, nine for Ada, five for
// the prescanner), the record of an inserted token (Fortran: the free-form
// scanner's error attribute; Ada: the current token's position and value),
// and how a parse ends early (the trial parser: its accept action returns
// non-zero, its first syntax error rejects). The engine pops the production's
// length from both stacks before the action runs, so an action finds its
// right-hand side at rhs[0] .. rhs[length - 1] whether the parser's design has
// the action or the driver do the popping.
template <class Traits>
LalrResult LalrParse(const LalrTables& t, typename Traits::Context& ctx);

namespace lalr_detail {
template <class Attr>
struct Stacks;
}  // namespace lalr_detail

// The stacks of a parser that runs many short parses (the Fortran trial
// parser, once a statement): kept from one parse to the next, so that a
// parse allocates nothing unless it goes deeper than the parses before it.
// Stacks grown past kLalrKeptDepth are given back at the end of the parse.
constexpr int kLalrKeptDepth = 4096;
template <class Attr>
class LalrKeptStacks {
 public:
  LalrKeptStacks() = default;
  LalrKeptStacks(const LalrKeptStacks&) = delete;
  LalrKeptStacks& operator=(const LalrKeptStacks&) = delete;
  ~LalrKeptStacks();

 private:
  template <class Traits>
  friend LalrResult LalrParse(const LalrTables& t, typename Traits::Context& ctx,
                              LalrKeptStacks<typename Traits::Attribute>* kept);
  lalr_detail::Stacks<Attr>* stacks_ = nullptr;
};

// LalrParse on stacks kept in `kept`.
template <class Traits>
LalrResult LalrParse(const LalrTables& t, typename Traits::Context& ctx,
                     LalrKeptStacks<typename Traits::Attribute>* kept);

namespace lalr_detail {

template <class T, class = void>
struct ActionsOnly : std::false_type {};
template <class T>
struct ActionsOnly<T, std::void_t<decltype(T::kActionsOnly)>> : std::integral_constant<bool, T::kActionsOnly> {};

// ComputeRestartPoints with a memory of the previous walk. The walk from a
// configuration depends on nothing but that configuration, so once a walk
// meets a configuration that the previous one passed, over stack entries that
// have not changed since, the rest of the walk adds the same restart points as
// before and need not be repeated. Without this every syntax error of a deeply
// nested input walks the whole stack again, and an input with an error at
// every level costs time quadratic in its depth.
class RestartWalk {
 public:
  RestartWalk() = default;
  RestartWalk(const RestartWalk&) = delete;
  RestartWalk& operator=(const RestartWalk&) = delete;

  // The restart points of the stack, as ComputeRestartPoints. Entries
  // 0 .. unchanged of the stack must hold what they held at the previous
  // call (-1 when nothing is known to be the same).
  void Compute(const LalrTables& t, const uint16_t* stack, int top, int unchanged, BitSet* set);
  // ComputeContinuation of the stack, under the same condition.
  void Continuation(const LalrTables& t, const uint16_t* stack, int top, int unchanged, BitSet* set);

 private:
  void Forget(int unchanged);
  // Entries 0 .. of the stack that are as they were at the last walk that
  // ran here: a walk answered from the shared results leaves the points
  // of the one before in place, and the stack may have changed since.
  int SinceWalk(int unchanged) const { return answered_ && carried_ < unchanged ? carried_ : unchanged; }
  // False when it ran out of memory: the set is then incomplete.
  bool Walk(const LalrTables& t, const uint16_t* stack, int top, int unchanged, BitSet* set);

  // The configuration stack[0 .. below] with `state` pushed on it; `below`
  // never grows along a walk.
  struct Point {
    int below;
    int state;
  };
  std::vector<Point> points_;     // the last walk's points, its last point first
  std::vector<uint32_t> unions_;  // per point: the restart points from it to the end
  int words_ = 0;                 // words per set in unions_
  std::map<uint64_t, bool> known_;  // IsContinuation by configuration and terminal
  // Scratch of Compute, kept to save allocations from one error to the next.
  std::vector<Point> fresh_;
  std::vector<uint32_t> spans_;
  std::vector<uint32_t> tail_;
  // Set when walks since the last one that ran were answered from the
  // shared results; carried_ is the lowest unchanged entry since then.
  bool answered_ = false;
  int carried_ = -1;
};

// Reports as LalrReportSyntaxError, with the restart points from `walk`.
void ReportSyntaxError(const LalrTables& t, const uint16_t* stack, int top, SourcePosition pos,
                       BitSet* restart, RestartWalk& walk, int unchanged);

// Both stacks, grown together so that they always have the same capacity.
template <class Attr>
struct Stacks {
  uint16_t* states = nullptr;
  Attr* attrs = nullptr;
  int state_count = 0;
  int attr_count = 0;
  int capacity = 0;

  bool Make() {
    state_count = 100;
    attr_count = 100;
    if (!MakeArray(&states, &state_count, sizeof(uint16_t))) return false;
    if (!MakeArray(&attrs, &attr_count, sizeof(Attr))) {
      FreeArray(&states, &state_count, sizeof(uint16_t));
      return false;
    }
    capacity = state_count < attr_count ? state_count : attr_count;
    return true;
  }
  // Doubles both; false (with both freed) when memory runs out.
  bool Grow() {
    if (!ExtendOrKeep(&states, &state_count) || !ExtendOrKeep(&attrs, &attr_count)) {
      Free();
      return false;
    }
    capacity = state_count < attr_count ? state_count : attr_count;
    return true;
  }
  // ExtendArray, but a failure leaves the old array in place for Free to
  // give back.
  template <typename T>
  static bool ExtendOrKeep(T** array, int* count) {
    T* old = *array;
    int old_count = *count;
    if (ExtendArray(array, count, sizeof(T))) return true;
    *array = old;
    *count = old_count;
    return false;
  }
  void Free() {
    if (states) FreeArray(&states, &state_count, sizeof(uint16_t));
    if (attrs) FreeArray(&attrs, &attr_count, sizeof(Attr));
    capacity = 0;
  }
};

}  // namespace lalr_detail

// Reports a syntax error at the current token (with the expected tokens) and
// skips tokens up to a restart point; `terminal` becomes the token where the
// parse resumes. "restart point" is reported only when tokens were skipped.
// The parse loop passes the walk of its previous error and how far the stack
// was popped since (entries 0 .. unchanged are as they were then).
template <class Traits>
void RecoverFromSyntaxError(const LalrTables& t, typename Traits::Context& ctx, int& terminal,
                            const uint16_t* stack, int top, lalr_detail::RestartWalk& walk, int unchanged) {
  BitSet restart;
  if (!MakeSet(&restart, t.last_terminal)) return;
  lalr_detail::ReportSyntaxError(t, stack, top, Traits::Position(ctx), &restart, walk, unchanged);
  bool skipped = false;
  while (!LalrSetHas(&restart, terminal)) {
    terminal = Traits::NextToken(ctx);
    skipped = true;
  }
  DeleteSet(&restart);
  if (skipped) MessageByCode(MSG_RESTART_POINT, MC_INFORMATION, Traits::Position(ctx));
}

template <class Traits>
void RecoverFromSyntaxError(const LalrTables& t, typename Traits::Context& ctx, int& terminal,
                            const uint16_t* stack, int top) {
  lalr_detail::RestartWalk walk;
  RecoverFromSyntaxError<Traits>(t, ctx, terminal, stack, top, walk, -1);
}

namespace lalr_detail {

// The error path of ParseOn, kept out of its loop: reports and skips unless
// the last token shifted was an insertion of this repair, then inserts
// continuation terminals until the look-ahead fits. Leaves in `next` the
// look-ahead's transition, or 0 with a production to reduce in
// `reduce_state`; false when a stack could not grow.
template <class Traits>
__attribute__((noinline)) bool Repair(const LalrTables& t, typename Traits::Context& ctx,
                                      Stacks<typename Traits::Attribute>& st, int& token, int& top, int& state,
                                      int& next, int& reduce_state, bool& repairing, int& errors, int& unchanged,
                                      RestartWalk& walk, typename Traits::Attribute& inserted) {
  if (!repairing) {
    ++errors;
    RecoverFromSyntaxError<Traits>(t, ctx, token, st.states, top, walk, unchanged);
    unchanged = top;
    repairing = true;
  }
  state = st.states[top];
  for (;;) {
    next = NextState(t, state, token);
    if (next != 0) break;
    const int c = t.Continuation[state];
    int s = NextState(t, state, c);
    if (s <= t.last_terminal_reduce_state) {
      Traits::InsertedAttribute(ctx, c, inserted);
      MessageByCodeInfo(MSG_TOKEN_INSERTED, MC_REPAIR, Traits::Position(ctx), INFO_TEXT, t.TokenName[c]);
      if (s > t.last_read_state) s = t.FinalToProd[s];
      if (top + 1 >= st.capacity && !st.Grow()) return false;
      ++top;
      st.attrs[top] = inserted;
      st.states[top] = static_cast<uint16_t>(s);
    }
    if (s > t.last_read_state) {
      reduce_state = s;  // a production to reduce; next stays 0
      break;
    }
    state = s;
  }
  return true;
}

// The parse on stacks that hold room for at least one entry. Every end
// leaves them to the caller, with their entries undefined (after a failed
// growth they hold nothing).
template <class Traits>
LalrResult ParseOn(const LalrTables& t, typename Traits::Context& ctx, Stacks<typename Traits::Attribute>& st) {
  using Attr = typename Traits::Attribute;
  static_assert(std::is_trivially_copyable<Attr>::value,
                "attribute records are copied word by word when the stacks grow");

  const int last_terminal = t.last_terminal;
  const int last_read = t.last_read_state;
  const int last_terminal_reduce = t.last_terminal_reduce_state;
  const int stop = t.stop_state;
  const int32_t* const tbase = t.TBase;
  const uint16_t* const dflt = t.Default;
  const LalrCombEntry* const comb = t.TComb;
  const int32_t* const nbase = t.NBase;
  const uint16_t* const nnext = t.NNext;
  const uint16_t* const final_to_prod = t.FinalToProd;
  const uint16_t* const lhs_of = t.LeftHandSide;
  const uint8_t* const length = t.Length;
  // Reductions that run no action skip the call, when the traits allow it.
  const uint8_t* const acts = lalr_detail::ActionsOnly<Traits>::value ? t.Acts : nullptr;

  int errors = 0;
  bool repairing = false;
  lalr_detail::RestartWalk walk;
  int unchanged = -1;  // lowest top since the previous error's walk
  int top = 0;
  int state = 1;
  int next = 0;
  int reduce_state = 0;
  Attr work{};
  Attr inserted{};
  int token = Traits::NextToken(ctx);
  st.states[0] = 1;

  for (;;) {
    // Terminal transition, looked up inline with the Default chain.
    next = 0;
    if (static_cast<unsigned>(token) <= static_cast<unsigned>(last_terminal)) {
      int s = state;
      do {
        const LalrCombEntry& e = comb[tbase[s] + token];
        if (e.Check == s) {
          next = e.Next;
          break;
        }
        s = dflt[s];
      } while (s != 0);
    }

    if (next == 0) {
      // Syntax error.
      if (Traits::kStopAtFirstError) return LalrResult{1, kLalrRejected};
      if (!Repair<Traits>(t, ctx, st, token, top, state, next, reduce_state, repairing, errors, unchanged, walk,
                          inserted)) {
        return LalrResult{errors, kLalrNoMemory};
      }
      if (next == 0) goto reduce;
    }

    if (next <= last_read) {
      if (top + 1 >= st.capacity && !st.Grow()) return LalrResult{errors, kLalrNoMemory};
      ++top;
      st.states[top] = static_cast<uint16_t>(next);
      Traits::TokenAttribute(ctx, st.attrs[top]);
      token = Traits::NextToken(ctx);
      repairing = false;
      state = next;
      continue;
    }
    if (next <= last_terminal_reduce) {
      if (top + 1 >= st.capacity && !st.Grow()) return LalrResult{errors, kLalrNoMemory};
      ++top;  // the slot of a read-reduce state is not written
      Traits::TokenAttribute(ctx, st.attrs[top]);
      token = Traits::NextToken(ctx);
      repairing = false;
      reduce_state = final_to_prod[next];
    } else {
      reduce_state = next;  // reduced without shifting
    }

  reduce:
    for (;;) {
      if (reduce_state == stop) return LalrResult{errors, kLalrStopState};
      const int popped = length[reduce_state];
      top -= popped;
      if (top < unchanged) unchanged = top;
      if ((acts == nullptr || acts[reduce_state] != 0) &&
          Traits::Reduce(ctx, reduce_state - stop, st.attrs + top + 1, work) != 0) {
        return LalrResult{errors, kLalrAccepted};
      }
      const int g = nnext[nbase[st.states[top]] + lhs_of[reduce_state]];
      // Only an empty right-hand side leaves the stack higher than it was.
      if (popped == 0 && top + 1 >= st.capacity && !st.Grow()) return LalrResult{errors, kLalrNoMemory};
      ++top;
      st.attrs[top] = work;
      if (g <= last_read) {
        st.states[top] = static_cast<uint16_t>(g);
        state = g;
        break;
      }
      reduce_state = final_to_prod[g];
    }
  }
}

}  // namespace lalr_detail

template <class Traits>
LalrResult LalrParse(const LalrTables& t, typename Traits::Context& ctx) {
  lalr_detail::Stacks<typename Traits::Attribute> st;
  if (!st.Make()) return LalrResult{0, kLalrNoMemory};
  LalrResult result = lalr_detail::ParseOn<Traits>(t, ctx, st);
  st.Free();
  return result;
}

template <class Attr>
LalrKeptStacks<Attr>::~LalrKeptStacks() {
  if (stacks_ != nullptr) stacks_->Free();
  delete stacks_;
}

template <class Traits>
LalrResult LalrParse(const LalrTables& t, typename Traits::Context& ctx,
                     LalrKeptStacks<typename Traits::Attribute>* kept) {
  using Stacks = lalr_detail::Stacks<typename Traits::Attribute>;
  if (kept->stacks_ == nullptr) {
    kept->stacks_ = new (std::nothrow) Stacks;
    if (kept->stacks_ == nullptr) return LalrResult{0, kLalrNoMemory};
  }
  Stacks& st = *kept->stacks_;
  if (st.capacity == 0 && !st.Make()) return LalrResult{0, kLalrNoMemory};
  LalrResult result = lalr_detail::ParseOn<Traits>(t, ctx, st);
  if (st.capacity > kLalrKeptDepth) st.Free();
  return result;
}

}  // namespace kit
