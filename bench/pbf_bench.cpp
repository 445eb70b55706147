// PBF encoding of an array of N distinct strings against the lookups it needs
// done with a std::unordered_map: every string is looked up once in the
// table of objects already written (and added). The encoding's time should
// grow with N like the map's.
//
//   pbf_bench [N...]        (default: 100000 1000000 3000000)
//
// For each N: the best of three encodings and of three map passes in
// milliseconds, their ratio, and a checksum of the encoded bytes (the same
// before and after a change of the table: numbering follows first
// appearance, not the table's layout).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "CLib.h"
#include "Pot.h"
#include "PotImplFactory.h"
#include "PotPbf.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::uint64_t Fnv(const char* bytes, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; i++) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ull;
    }
    return h;
}

void Run(int n) {
    PotArray array(Pot(PotImplFactory::Instance()->MakeArray(n)));
    for (int i = 0; i < n; i++) array.Append(Pot(("s" + std::to_string(i)).c_str()));
    std::vector<const void*> objects;
    objects.reserve(std::size_t(n) + 1);
    objects.push_back(array.Impl());
    for (int i = 0; i < n; i++) objects.push_back(array.At(i).Impl());

    double encode = 1e300, map = 1e300;
    std::uint64_t sum = 0;
    std::size_t bytes = 0;
    for (int round = 0; round < 3; round++) {
        auto t0 = Clock::now();
        std::size_t length = 0;
        char* text = PbfEncode(array, &length);
        auto t1 = Clock::now();
        encode = std::min(encode, Millis(t0, t1));
        sum = Fnv(text, length);
        bytes = length;
        CLib::Free(text);

        t0 = Clock::now();
        std::unordered_map<const void*, int> numbers;
        int next = 0;
        long found = 0;
        for (const void* o : objects) {
            auto it = numbers.find(o);
            if (it != numbers.end())
                found += it->second;
            else
                numbers.emplace(o, next++);
        }
        t1 = Clock::now();
        map = std::min(map, Millis(t0, t1));
        if (found < 0) std::puts("");
    }
    std::printf("%9d strings: encode %9.1f ms, unordered_map %8.1f ms, ratio %5.1f, %zu bytes, checksum %016llx\n", n,
                encode, map, encode / map, bytes, static_cast<unsigned long long>(sum));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {100000, 1000000, 3000000};
    for (int n : sizes) Run(n);
    return 0;
}
