// Parse speed of the shared LALR(1) engine on toy grammars: tokens per second
// over a long stream of expression lines, and the cost of error recovery on a
// deeply nested input where every nesting level holds a syntax error.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "kit/lalr_engine.h"
#include "kit/messages.h"
#include "calc.h"
#include "kit/report.h"
#include "lalr_expr.h"
#include "stmt.h"

namespace {

struct Traits {
  using Attribute = bench_lalr::Attr;
  using Context = bench_lalr::Context;
  static constexpr bool kStopAtFirstError = false;
  static int NextToken(Context& c) { return c.next < c.count ? c.tokens[c.next++] : 0; }
  static void TokenAttribute(Context&, Attribute& a) { a.value = 1; }
  static void InsertedAttribute(Context&, int, Attribute& a) { a.value = 0; }
  static SourcePosition Position(Context& c) { return MakePosition(1, static_cast<unsigned>(c.next)); }
  static int Reduce(Context& c, int production, Attribute* rhs, Attribute& lhs) {
    return lalr_expr::Reduce(production, rhs, lhs, c);
  }
};

// "1 + 2 * ( 3 - 4 ) * 5 ;" and "( 1 + 2 ) * 3 ;" repeated.
std::vector<int> MakeTokens(size_t lines) {
  using namespace lalr_expr;
  const int a[] = {NUM, PLUS, NUM, STAR, LPAREN, NUM, MINUS, NUM, RPAREN, STAR, NUM, SEMI};
  const int b[] = {LPAREN, NUM, PLUS, NUM, RPAREN, STAR, NUM, SEMI};
  std::vector<int> out;
  for (size_t i = 0; i < lines; ++i) {
    if (i % 2) out.insert(out.end(), std::begin(a), std::end(a));
    else out.insert(out.end(), std::begin(b), std::end(b));
  }
  return out;
}

void BM_ParseExpressionLines(benchmark::State& state) {
  const std::vector<int> tokens = MakeTokens(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    bench_lalr::Context ctx{tokens.data(), tokens.size(), 0, 0};
    kit::LalrResult r = kit::LalrParse<Traits>(lalr_expr::kTables, ctx);
    if (r.errors != 0) state.SkipWithError("syntax error");
    benchmark::DoNotOptimize(ctx.sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tokens.size()));
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseExpressionLines)->Arg(1000)->Arg(100000);

struct StmtTraits {
  using Attribute = stmt_test::Attr;
  using Context = stmt_test::Context;
  static constexpr bool kStopAtFirstError = false;
  static int NextToken(Context& c) {
    c.current = c.next < c.tokens.size() ? c.tokens[c.next] : 0;
    ++c.next;
    return c.current;
  }
  static SourcePosition Position(Context& c) { return MakePosition(1, static_cast<unsigned>(c.next)); }
  static void TokenAttribute(Context& c, Attribute& a) { a = Attribute{Position(c), c.current, 0}; }
  static void InsertedAttribute(Context& c, int terminal, Attribute& a) { a = Attribute{Position(c), terminal, 1}; }
  static int Reduce(Context&, int, Attribute*, Attribute&) { return 0; }
};

void DropMessage(int, int, int, SourcePosition, int, const void*) {}

// Parses the tokens n times over with the reports dropped; each parse must
// count `errors` syntax errors.
template <class Traits, class Context, class Make>
void ParseWithErrors(benchmark::State& state, const kit::LalrTables& tables, Make make, int errors) {
  MessageHandler saved_handler = pi_message_handler;
  unsigned char saved_routing = pi_message_routing;
  pi_message_handler = DropMessage;
  pi_message_routing = 0;
  for (auto _ : state) {
    Context ctx;
    make(ctx);
    kit::LalrResult r = kit::LalrParse<Traits>(tables, ctx);
    if (r.errors != errors) state.SkipWithError("unexpected error count");
  }
  pi_message_handler = saved_handler;
  pi_message_routing = saved_routing;
  state.counters["errors/s"] = benchmark::Counter(static_cast<double>(errors), benchmark::Counter::kIsIterationInvariantRate);
}

// "CALL", then "(" and a code the grammar does not know, n times: every "("
// nests one level deeper and every unknown code is a syntax error there.
void BM_DeepNestingWithErrors(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> tokens = {stmt::CALL};
  for (int i = 0; i < n; ++i) tokens.insert(tokens.end(), {stmt::LPAREN, 2});
  ParseWithErrors<StmtTraits, stmt_test::Context>(
      state, stmt::kTables, [&](stmt_test::Context& ctx) { ctx.tokens = tokens; }, n + 1);
}
BENCHMARK(BM_DeepNestingWithErrors)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

struct CalcTraits {
  using Attribute = calc_test::Attr;
  using Context = calc_test::Context;
  static constexpr bool kStopAtFirstError = false;
  static int NextToken(Context& c) {
    c.current = c.next < c.tokens.size() ? c.tokens[c.next++] : calc_test::Token{0, 0};
    return c.current.code;
  }
  static void TokenAttribute(Context& c, Attribute& a) { a.value = c.current.value; }
  static void InsertedAttribute(Context&, int, Attribute& a) { a.value = 1; }
  static SourcePosition Position(Context& c) { return MakePosition(1, static_cast<unsigned>(c.next)); }
  static int Reduce(Context&, int, Attribute*, Attribute&) { return 0; }
};

// "1 ** 1 ** ... 1 ;" of n operators with an unknown code after every
// operand: each error stands where ";" would close the whole chain at once.
void BM_RightAssociativeChainWithErrors(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<calc_test::Token> tokens;
  for (int i = 0; i < n; ++i) tokens.insert(tokens.end(), {{calc::NUM, 1}, {42, 0}, {calc::POWER, 0}});
  tokens.insert(tokens.end(), {{calc::NUM, 1}, {42, 0}, {calc::SEMI, 0}});
  ParseWithErrors<CalcTraits, calc_test::Context>(
      state, calc::kTables, [&](calc_test::Context& ctx) { ctx.tokens = tokens; }, n + 1);
}
BENCHMARK(BM_RightAssociativeChainWithErrors)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
