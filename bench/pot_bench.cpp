// Interned strings and slot lookups against the standard library.
//
// 1. Every identifier-like word of the .py files under a directory (default
//    /usr/lib/python3.11) interned into the value library's fresh intern
//    table, each distinct string kept in a handle, against insert-or-find of
//    the same words in a std::unordered_set<std::string>; one pass each.
// 2. Slot lookups with prepared PotSlots in dictionaries of 4, 50 and 5,000
//    keys against std::unordered_map<std::string, int>::find with prepared
//    strings, in the same shuffled order; best of five rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Pot.h"
#include "PotImpl.h"
#include "SimplePotStringTable.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Word {
    size_t offset;
    int length;
};

bool IsStart(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsPart(unsigned char c) { return IsStart(c) || (c >= '0' && c <= '9'); }

// All .py files under the directory, in sorted order, read into one text.
std::string ReadCorpus(const std::string& dir, int* files) {
    std::vector<std::string> paths;
    for (auto& entry : std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied))
        if (entry.is_regular_file() && entry.path().extension() == ".py") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const std::string& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        text += ss.str();
        text += '\n';
    }
    *files = int(paths.size());
    return text;
}

std::vector<Word> Words(const std::string& text) {
    std::vector<Word> words;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (IsStart(p[i]) && (i == 0 || !IsPart(p[i - 1]))) {
            size_t start = i;
            while (i < n && IsPart(p[i])) i++;
            words.push_back({start, int(i - start)});
        } else {
            i++;
        }
    }
    return words;
}

void InternBench(const std::string& dir) {
    int files = 0;
    std::string text = ReadCorpus(dir, &files);
    std::vector<Word> words = Words(text);
    const char* base = text.data();

    // The intern table is fresh: nothing has been interned in this process.
    std::vector<Pot> kept;
    auto t0 = Clock::now();
    for (const Word& w : words) {
        Pot s(base + w.offset, w.length);
        if (s.Impl()->pot_RefCnt() == 1)   // new: keep it, as the set keeps its strings
            kept.push_back(std::move(s));
    }
    auto t1 = Clock::now();
    std::unordered_set<std::string> set;
    auto t2 = Clock::now();
    for (const Word& w : words) set.insert(std::string(base + w.offset, size_t(w.length)));
    auto t3 = Clock::now();

    double intern = Millis(t0, t1), stl = Millis(t2, t3);
    std::printf("corpus: %d files, %zu words, %zu distinct (%zu kept handles, table %d/%d)\n", files, words.size(),
                set.size(), kept.size(), SimplePotStringTable::Instance()->Count(),
                SimplePotStringTable::Instance()->Capacity());
    std::printf("intern: %8.2f ms   unordered_set: %8.2f ms   ratio %.2f\n", intern, stl, intern / stl);
}

void LookupBench(int keys, long lookups) {
    std::vector<PotSlot> slots;
    std::vector<std::string> names;
    PotDict dict;
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < keys; i++) {
        names.push_back("slot_name_" + std::to_string(i));
        slots.emplace_back(names.back().c_str());
        dict.AtSlotPut(slots.back(), Pot(i));
        map[names.back()] = i;
    }
    std::vector<int> order(size_t(1) << 16);   // a power of two: indexing costs a mask
    std::mt19937 rng(7);
    for (int& o : order) o = int(rng() % unsigned(keys));

    double bestPot = 1e30, bestMap = 1e30;
    uintptr_t sink = 0;
    for (int round = 0; round < 5; round++) {
        auto t0 = Clock::now();
        for (long i = 0; i < lookups; i++) {
            Pot v = dict.At(slots[size_t(order[size_t(i) & (order.size() - 1)])]);
            sink += reinterpret_cast<uintptr_t>(v.Impl());
        }
        auto t1 = Clock::now();
        for (long i = 0; i < lookups; i++) {
            auto it = map.find(names[size_t(order[size_t(i) & (order.size() - 1)])]);
            sink += uintptr_t(it->second);
        }
        auto t2 = Clock::now();
        bestPot = std::min(bestPot, Millis(t0, t1));
        bestMap = std::min(bestMap, Millis(t1, t2));
    }
    std::printf("lookups in %5d keys: PotDict %7.2f ns   unordered_map %7.2f ns   ratio %.2f   (%lu)\n", keys,
                bestPot * 1e6 / double(lookups), bestMap * 1e6 / double(lookups), bestPot / bestMap,
                (unsigned long)(sink & 1));
}

}  // namespace

int main(int argc, char** argv) {
    InternBench(argc > 1 ? argv[1] : "/usr/lib/python3.11");
    for (int keys : {4, 50, 5000}) LookupBench(keys, 10000000);
    return 0;
}
