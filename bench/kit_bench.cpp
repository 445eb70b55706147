// Identifier entry against a plain hash map, bit-set operations, and the
// cross-reference table of a request with many functions.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/bitset.h"
#include "kit/idents.h"
#include "kit/records.h"
#include "kit/reftable.h"

namespace {

// A token stream like one source file's: a few thousand distinct names of
// mixed shapes (loop variables, keywords, snake_case and dotted names, paths),
// drawn with a skewed frequency so that short common names dominate.
struct NameMix {
  std::vector<std::string> names;
  std::vector<int> stream;
  NameMix() {
    std::mt19937 rng(4711);
    const char* words[] = {"count", "buffer", "index", "size", "value", "result", "Text_IO", "Put_Line",
                           "matrix", "temp", "status", "node", "next", "list", "name", "error",
                           "unit", "record", "length", "offset", "data", "line", "column", "token"};
    for (const char* k : {"i", "j", "k", "n", "x", "y", "if", "then", "end", "do", "begin", "is",
                          "return", "procedure", "integer", "real", "call", "subroutine"})
      names.push_back(k);
    while (names.size() < 3000) {
      std::string s = words[rng() % 24];
      switch (rng() % 4) {
        case 0: s += "_" + std::string(words[rng() % 24]); break;
        case 1: s = std::string(words[rng() % 24]) + "." + s; break;
        case 2: s += std::to_string(rng() % 100); break;
        default: if (rng() % 10 == 0) s = "/home/user/project/src/" + s + ".f90"; break;
      }
      names.push_back(s);
    }
    std::vector<double> weights;
    for (size_t i = 0; i < names.size(); i++) weights.push_back(1.0 / (i + 1));
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    for (int i = 0; i < 100000; i++) stream.push_back(pick(rng));
  }
};

const NameMix& Mix() {
  static NameMix mix;
  return mix;
}

void BM_EnterIdent(benchmark::State& state) {
  const NameMix& mix = Mix();
  for (auto _ : state) {
    ResetIdents();
    ResetStringMemory();
    long sum = 0;
    for (int i : mix.stream) sum += EnterIdent(mix.names[i].data(), mix.names[i].size());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * mix.stream.size());
}
BENCHMARK(BM_EnterIdent);

void BM_UnorderedMapInsertOrFind(benchmark::State& state) {
  const NameMix& mix = Mix();
  std::unordered_map<std::string, int> map;
  for (auto _ : state) {
    map.clear();
    long sum = 0;
    for (int i : mix.stream) {
      auto r = map.try_emplace(std::string(mix.names[i].data(), mix.names[i].size()),
                               static_cast<int>(map.size()) + 2);
      sum += r.first->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * mix.stream.size());
}
BENCHMARK(BM_UnorderedMapInsertOrFind);

// The error recovery of a generated parser: token sets of a few hundred
// elements, combined and drained.
void BM_SetOperations(benchmark::State& state) {
  const int max = 300;
  BitSet a, b, c;
  MakeSet(&a, max);
  MakeSet(&b, max);
  MakeSet(&c, max);
  std::mt19937 rng(99);
  for (int i = 0; i < 40; i++) SetAdd(&a, rng() % (max + 1));
  for (int i = 0; i < 40; i++) SetAdd(&b, rng() % (max + 1));
  for (auto _ : state) {
    SetAssign(&c, &a);
    SetUnion(&c, &b);
    int card = SetCard(&c);
    SetIntersection(&c, &a);
    SetSymDifference(&c, &b);
    long sum = card;
    while (!SetIsEmpty(&c)) sum += SetTakeMin(&c);
    benchmark::DoNotOptimize(sum);
  }
  DeleteSet(&a);
  DeleteSet(&b);
  DeleteSet(&c);
}
BENCHMARK(BM_SetOperations);

// A request of N functions of one parameter each, as quarnpython sends
// "def fN(a): pass": entering each function and its parameter must cost the
// same whatever N is (time per function flat over the doublings).
void BM_RefTableFunctionsWithAParameter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RefTable* table = RefTableNew(nullptr);
    for (int id = 1; id <= n; ++id) {
      SymbolRecord f;
      pi_init_symbol(&f);
      f.name = "f";
      f.flags = 0x100004;
      RefTableAddEntry(table, &f, id);
      SymbolRecord p;
      pi_init_symbol(&p);
      p.name = "a";
      p.id = id;
      RefTableAddParameter(table, &p);
    }
    RefTableFree(table);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RefTableFunctionsWithAParameter)->RangeMultiplier(2)->Range(5000, 80000);

}  // namespace

BENCHMARK_MAIN();
