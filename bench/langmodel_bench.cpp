// Name resolution in one region of 20,000 declarations: 200,000 resolutions of
// prepared names (100,000 distinct ones, 20,000 of them declared, resolved
// twice, so the second round is answered by the region's lookup cache),
// against std::unordered_map<std::string, int>::find of the same names. The
// argument 1 runs the model without lookup caches (model flag 0x8), to show
// what the caches cost and save.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/idents.h"
#include "langmodel/model.h"

namespace {

constexpr int kDeclarations = 20000;
constexpr int kDistinct = 100000;

// Name texts: the first kDeclarations are declared. The resolution order is a
// shuffle of the distinct names followed by a second shuffle of them.
struct Names {
  std::vector<std::string> texts;
  std::vector<Ident> idents;
  std::vector<int> order;
  Names() {
    for (int i = 0; i < kDistinct; ++i) {
      texts.push_back("Name_" + std::to_string(i * 7919 % 1000003));
      idents.push_back(EnterIdent(texts.back().c_str()));
    }
    std::mt19937 rng(42);
    for (int round = 0; round < 2; ++round) {
      std::vector<int> part(kDistinct);
      for (int i = 0; i < kDistinct; ++i) part[i] = i;
      std::shuffle(part.begin(), part.end(), rng);
      order.insert(order.end(), part.begin(), part.end());
    }
  }
};

const Names& TheNames() {
  static Names names;
  return names;
}

void BM_ModelResolve(benchmark::State& state) {
  const Names& n = TheNames();
  SetModelFlags(state.range(0) != 0 ? 0x74 | kModelNoCache : 0x74);
  for (auto _ : state) {
    state.PauseTiming();
    CompilationUnitSymbol* unit = new CompilationUnitSymbol;
    PackageSymbol* region = new PackageSymbol(EnterIdent("Region"), EmptyPosition(), kRecDeclaration, unit);
    unit->AddMember(region);
    for (int i = 0; i < kDeclarations; ++i)
      region->AddMember(new ObjectSymbol(n.idents[i], PositionAt(i, i + 1), 0, kNoIdent, nullptr));
    std::vector<NameRef*> refs;
    refs.reserve(n.order.size());
    for (int i : n.order) refs.push_back(new NameRef(n.idents[i], PositionAt(i, i + 1), 0, region));
    int found = 0;
    state.ResumeTiming();
    for (NameRef* r : refs) found += r->Resolve(nullptr)->found != nullptr;
    state.PauseTiming();
    if (found != 2 * kDeclarations) state.SkipWithError("wrong number of names found");
    for (NameRef* r : refs) delete r;
    delete unit;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n.order.size()));
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const Names& n = TheNames();
  for (auto _ : state) {
    state.PauseTiming();
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kDeclarations; ++i) map.emplace(n.texts[i], i);
    int found = 0;
    state.ResumeTiming();
    for (int i : n.order) found += map.find(n.texts[i]) != map.end();
    state.PauseTiming();
    if (found != 2 * kDeclarations) state.SkipWithError("wrong number of names found");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n.order.size()));
}

BENCHMARK(BM_ModelResolve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapFind)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
