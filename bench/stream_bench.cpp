// An ET_OrdCollection of ET_ObjInt written and read through a MemoryBuf,
// against std::ostringstream/std::istringstream writing and parsing the same
// numbers; 100k and 1M elements show whether both sides stay linear.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "ObjInt.h"
#include "OrdColl.h"
#include "Stream.h"

namespace {

// Element i holds i * 7919 - 1000000; for example, i = 1000 gives 6919000. The string-stream
// benchmarks print the same formula, so both sides handle the same numbers.
ET_OrdCollection* Numbers(int n) {
    auto* coll = new ET_OrdCollection(n);
    for (int i = 0; i < n; i++) coll->Add(new ET_ObjInt(i * 7919 - 1000000));
    return coll;
}

void Dispose(Object* coll) {
    coll->FreeAll();
    delete coll;
}

void BM_ObjectStreamWrite(benchmark::State& state) {
    ET_OrdCollection* coll = Numbers(int(state.range(0)));
    for (auto _ : state) {
        // A new buffer and stream each iteration, so their setup is part of every timed round.
        MemoryBuf buffer(4096);
        OStream os(&buffer, false);
        StorePtr(coll, os);
        benchmark::DoNotOptimize(buffer.Start());
    }
    Dispose(coll);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ObjectStreamRead(benchmark::State& state) {
    ET_OrdCollection* coll = Numbers(int(state.range(0)));
    // Written once, outside the loop. The inner scope ends the OStream before the buffer is
    // rewound and its size taken.
    MemoryBuf buffer(4096);
    {
        OStream os(&buffer, false);
        StorePtr(coll, os);
    }
    buffer.Rewind();
    int size = buffer.Size();
    for (auto _ : state) {
        // Each iteration reads through a new MemoryBuf over the same stored bytes, so nothing
        // needs rewinding between rounds.
        MemoryBuf in(size, buffer.Start(), size, false);
        IStream is(&in, false);
        Object* back = nullptr;
        Object::LoadPtr(is, &back, ET_OrdCollection::ClassRecord());
        // The count check and the freeing of the loaded collection are left out of the time.
        state.PauseTiming();
        if (static_cast<ET_OrdCollection*>(back)->Count() != state.range(0)) state.SkipWithError("lost elements");
        Dispose(back);
        state.ResumeTiming();
    }
    Dispose(coll);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StringStreamWrite(benchmark::State& state) {
    int n = int(state.range(0));
    for (auto _ : state) {
        std::ostringstream os;
        for (int i = 0; i < n; i++) os << (i * 7919 - 1000000) << ' ';
        benchmark::DoNotOptimize(os.str().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StringStreamRead(benchmark::State& state) {
    int n = int(state.range(0));
    std::ostringstream os;
    for (int i = 0; i < n; i++) os << (i * 7919 - 1000000) << ' ';
    std::string text = os.str();
    for (auto _ : state) {
        // Extraction stops at the first failure, which is the end of the text after the last
        // trailing space.
        std::istringstream is(text);
        std::vector<int> back;
        back.reserve(std::size_t(n));
        int v;
        while (is >> v) back.push_back(v);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ObjectStreamWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringStreamWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStreamRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringStreamRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
