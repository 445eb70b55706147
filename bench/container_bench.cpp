// ET_Set against std::unordered_set of the same pointers with the same hash:
// adding 1M objects to an empty set, and finding each of them again.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Set.h"

namespace {

constexpr int kObjects = 1000000;

// Hashes its number: the ET_Set side calls it through ObjHash, the
// std::unordered_set side through the same virtual call.
class Key : public Object {
public:
    explicit Key(int n) : n(n) {}
    unsigned Hash() const override { return unsigned(n) * 2654435761u; }
    bool IsEqual(const Object* other) const override { return other == this; }
    int n;
};

struct SameHash {
    size_t operator()(const Object* o) const { return o->Hash(); }
};

std::vector<Object*>& Objects(bool addressHash) {
    static std::vector<Object*> keyed, plain;
    std::vector<Object*>& v = addressHash ? plain : keyed;
    if (v.empty()) {
        v.reserve(kObjects);
        for (int i = 0; i < kObjects; i++) v.push_back(addressHash ? new Object : new Key(i));
    }
    return v;
}

template <class SetT>
void BM_ETSetAdd(benchmark::State& state) {
    auto& objs = Objects(state.range(0) != 0);
    for (auto _ : state) {
        SetT set(16);
        for (Object* o : objs) set.Add(o);
        benchmark::DoNotOptimize(set.ItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_StdSetAdd(benchmark::State& state) {
    auto& objs = Objects(state.range(0) != 0);
    for (auto _ : state) {
        std::unordered_set<Object*, SameHash> set;
        for (Object* o : objs) set.insert(o);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

template <class SetT>
void BM_ETSetFind(benchmark::State& state) {
    auto& objs = Objects(state.range(0) != 0);
    SetT set(16);
    for (Object* o : objs) set.Add(o);
    for (auto _ : state) {
        long found = 0;
        for (Object* o : objs) found += set.Find(o) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_StdSetFind(benchmark::State& state) {
    auto& objs = Objects(state.range(0) != 0);
    std::unordered_set<Object*, SameHash> set;
    for (Object* o : objs) set.insert(o);
    for (auto _ : state) {
        long found = 0;
        for (Object* o : objs) found += set.find(o) != set.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// The fastest of the repetitions is the figure least disturbed by other load.
double Fastest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void Configure(benchmark::internal::Benchmark* b) {
    // Argument 0: objects hashing their number; 1: plain objects hashing their address.
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("min", Fastest);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_ETSetAdd, ET_Set)->Apply(Configure);
BENCHMARK_TEMPLATE(BM_ETSetAdd, ET_IdSet)->Apply(Configure);
BENCHMARK(BM_StdSetAdd)->Apply(Configure);
BENCHMARK_TEMPLATE(BM_ETSetFind, ET_Set)->Apply(Configure);
BENCHMARK_TEMPLATE(BM_ETSetFind, ET_IdSet)->Apply(Configure);
BENCHMARK(BM_StdSetFind)->Apply(Configure);

// A set that is built and dropped again and again makes glibc hand its big
// slot arrays back to the kernel after every round (they go beyond the trim
// threshold), so each round pays for fresh zero pages; the nodes of
// std::unordered_set stay in the allocator's free lists and never do. By
// default the heap is kept, so both sides run on reused memory as in a
// long-running program; --default_malloc measures with glibc's defaults.
int main(int argc, char** argv) {
    bool keepHeap = true;
    int kept = 0;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--default_malloc") == 0)
            keepHeap = false;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (keepHeap) {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
