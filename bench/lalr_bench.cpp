// Parse speed of the shared LALR(1) engine on a toy expression grammar:
// tokens per second over a long stream of expression lines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "kit/lalr_engine.h"
#include "kit/report.h"
#include "lalr_expr.h"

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

}  // namespace

BENCHMARK_MAIN();
