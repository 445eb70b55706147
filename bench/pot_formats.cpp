// The value formats against nlohmann::json on one generated tree of about
// 20 MB of AnyPrettyIO text (nested structs and arrays, strings, ints,
// doubles):
// - AnyPrettyIO read and write against json::parse and json::dump (indented
//   with tabs, as AnyPrettyIO is) of the same tree;
// - PBF encode and decode against json::to_msgpack and from_msgpack, with a
//   memcpy of the PBF bytes as a floor.
// Best of five rounds each; MB/s over each format's own size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "PotConvert.h"
#include "PotImplFactory.h"
#include "PotPbf.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Builds the same tree twice: as values and as JSON.
class Generator {
public:
    // The seed fixes every draw from rng, so each run builds the same tree; main passes 2026.
    explicit Generator(unsigned seed) : rng(seed) {}

    // Fills *value and *j in step from one stream of draws, so both trees hold the same scalars in
    // the same order. Below depth 5 one of five kinds is drawn (int, double, string, array, dict).
    // From depth 5 on only the three scalar kinds can come up, so a node at depth 5 is always a
    // leaf and nesting stays bounded.
    void Make(int depth, Pot* value, json* j) {
        int kind = depth >= 5 ? int(rng() % 3) : int(rng() % 5);
        switch (kind) {
        case 0: {
            // rng() yields a 32-bit unsigned draw, and draws above INT_MAX do not keep their value
            // in the int, so both signs occur.
            int n = int(rng());
            *value = Pot(n);
            *j = n;
            return;
        }
        case 1: {
            char text[32];
            // The quotient goes through %g text and back through strtod, so both trees get a
            // double with at most six significant digits. For example, a draw giving 123456 yields
            // (123456 - 1000000) / 997 = -879.1815..., printed as "-879.182".
            std::snprintf(text, sizeof text, "%g", double(int(rng() % 2000000) - 1000000) / 997.0);
            double d = std::strtod(text, nullptr);
            *value = Pot(d);
            *j = d;
            return;
        }
        case 2: {
            // Two words joined by a space, for example "kalo mi".
            std::string s = Word() + " " + Word();
            *value = Pot(s.c_str());
            *j = s;
            return;
        }
        case 3: {
            PotArray a(8);
            json arr = json::array();
            // Between 1 and 8 children, each built one level deeper with the same rng.
            for (int i = int(rng() % 8) + 1; i > 0; i--) {
                Pot v;
                json e;
                Make(depth + 1, &v, &e);
                a.Append(v);
                arr.push_back(std::move(e));
            }
            *value = a;
            *j = std::move(arr);
            return;
        }
        default: {
            PotDict d;
            json obj = json::object();
            // Up to 8 keys are drawn. A key already in the object is skipped before any child is
            // made, so both trees get the same key set, and the dict ends with 1 to 8 entries.
            for (int i = int(rng() % 8) + 1; i > 0; i--) {
                std::string key = Word();
                if (obj.contains(key))
                    continue;
                Pot v;
                json e;
                Make(depth + 1, &v, &e);
                d.AtSlotPut(PotSlot(key.c_str()), v);
                obj[key] = std::move(e);
            }
            *value = d;
            *j = std::move(obj);
            return;
        }
        }
    }

private:
    // Joins 1 to 3 of the ten syllables, so a word has 2 to 6 letters. There are only 10 + 100 +
    // 1000 possible words, so repeated dict keys do occur.
    std::string Word() {
        static const char* const syllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "si", "to", "ve", "zu"};
        std::string w;
        for (int i = int(rng() % 3) + 1; i > 0; i--) w += syllables[rng() % 10];
        return w;
    }
    std::mt19937 rng;
};

// Runs the callable five times and returns the shortest wall time in seconds; 1e30 only seeds the
// minimum.
double Best(const std::function<void()>& run) {
    double best = 1e30;
    for (int round = 0; round < 5; round++) {
        auto from = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - from).count());
    }
    return best;
}

// Each side's MB/s uses its own byte count, while the ratio compares times only, so a ratio below
// 1 means ours took less time. For example, 20,000,000 bytes in 0.1 s prints 200.0 MB/s.
void Row(const char* what, double ours, std::size_t ourBytes, const char* peer, double theirs, std::size_t peerBytes) {
    std::printf("%-22s %8.1f ms %8.1f MB/s   %-22s %8.1f ms %8.1f MB/s   ratio %.2f\n", what, ours * 1e3,
                double(ourBytes) / ours / 1e6, peer, theirs * 1e3, double(peerBytes) / theirs / 1e6, ours / theirs);
}

}  // namespace

int main() {
    Generator gen(2026);
    PotArray top(64);
    json jtop = json::array();
    std::size_t textSize = 0;
    // Adds 200 top-level trees per batch and renders the whole text after each batch to measure
    // it, so the final text can pass 20,000,000 bytes by up to one batch.
    while (textSize < 20u * 1000 * 1000) {
        for (int i = 0; i < 200; i++) {
            Pot v;
            json e;
            gen.Make(0, &v, &e);
            top.Append(v);
            jtop.push_back(std::move(e));
        }
        textSize = std::size_t(PotToText(top, cAnyPrettyNoHeader).Length());
    }

    std::string text = PotToText(top, cAnyPrettyNoHeader).AsString();
    std::string jtext = jtop.dump(1, '\t');
    std::printf("tree: %zu elements; AnyPrettyIO %zu bytes, JSON %zu bytes\n", std::size_t(top.Len()), text.size(),
                jtext.size());

    // Each timed lambda builds its result and destroys it at the closing brace, so releasing the
    // result is part of the time.
    double write = Best([&] { PotString t = PotToText(top, cAnyPrettyNoHeader); });
    double dump = Best([&] { std::string s = jtop.dump(1, '\t'); });
    Row("AnyPrettyIO write", write, text.size(), "json::dump", dump, jtext.size());

    double read = Best([&] {
        AnyPrettyIOReader reader;
        Pot v = reader.Parse(text.data(), int(text.size()), nullptr);
    });
    double parse = Best([&] { json j = json::parse(jtext); });
    Row("AnyPrettyIO read", read, text.size(), "json::parse", parse, jtext.size());

    std::size_t pbfSize = 0;
    // This buffer is kept until the end, because the decode timing, the memcpy floor and the
    // round-trip check all read it; it is released with CLib::Free at the bottom.
    char* pbf = PbfEncode(top, &pbfSize);
    std::vector<std::uint8_t> msgpack = json::to_msgpack(jtop);
    std::printf("PBF %zu bytes, MessagePack %zu bytes\n", pbfSize, msgpack.size());
    double encode = Best([&] {
        // The buffer is released inside each round, so memory does not accumulate over the five
        // rounds.
        char* bytes = PbfEncode(top);
        CLib::Free(bytes);
    });
    double toMsgpack = Best([&] { std::vector<std::uint8_t> m = json::to_msgpack(jtop); });
    Row("PBF encode", encode, pbfSize, "json::to_msgpack", toMsgpack, msgpack.size());
    double decode = Best([&] { Pot v = PbfDecode(pbf, long(pbfSize), nullptr, nullptr); });
    double fromMsgpack = Best([&] { json j = json::from_msgpack(msgpack); });
    Row("PBF decode", decode, pbfSize, "json::from_msgpack", fromMsgpack, msgpack.size());
    std::vector<char> copy(pbfSize);
    double floor = Best([&] { std::memcpy(copy.data(), pbf, pbfSize); });
    std::printf("%-22s %8.3f ms %8.1f MB/s\n", "memcpy of PBF", floor * 1e3, double(pbfSize) / floor / 1e6);

    // Decoding and parsing are repeated outside the timing and compared with the source tree,
    // where a Compare result of 0 counts as equal.
    Pot check = PbfDecode(pbf, long(pbfSize), nullptr, nullptr);
    AnyPrettyIOReader reader;
    Pot checkText = reader.Parse(text.data(), int(text.size()), nullptr);
    std::printf("round trips equal: PBF %s, text %s\n", check.Compare(top) == 0 ? "yes" : "NO",
                checkText.Compare(top) == 0 ? "yes" : "NO");
    CLib::Free(pbf);
    return 0;
}
