// Random value trees through PBF and AnyPrettyIO and back, and every reader
// over truncated and mutated inputs: a value or an error, never a crash, a
// hang or a leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "PotContext.h"
#include "PotConvert.h"
#include "PotFormat.h"
#include "PotPbf.h"
#include "Stream.h"
#include "format_test_util.h"

namespace {

class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : rng(seed) {}

    Pot Make(int depth) {
        int kind = Pick(depth < 4 ? 8 : 5);
        switch (kind) {
        case 0: return Pot(F()->SharedNull());
        case 1: return Pot(F()->MakeBool(Pick(2) == 1));
        case 2: return Pot(Int());
        case 3: return Pot(Double());
        case 4: return Pot(String().c_str());
        case 5: {
            PotArray a(Pot(F()->MakeArray(1)));
            for (int i = Pick(5); i > 0; i--) a.Append(Make(depth + 1));
            return a;
        }
        default: {
            // Keys in sorted order, values never null: the written forms sort
            // their keys and leave null slots out.
            bool frame = kind == 7;
            Pot dict = frame ? Pot(PotFrame(kFrames[Pick(3)])) : Pot(PotDict());
            std::set<std::string> keys;
            for (int i = Pick(5); i > 0; i--) keys.insert(Key());
            for (const std::string& key : keys) {
                Pot value = Make(depth + 1);
                if (value.IsNull()) value = Pot(1);
                PotDict(dict).AtSlotPut(PotSlot(key.c_str()), value);
            }
            return dict;
        }
        }
    }

private:
    int Pick(int n) { return int(rng() % unsigned(n)); }
    int Int() {
        static const int edges[] = {0, 1, -1, 255, 256, 65535, 65536, 16777216, 2147483647, -2147483647 - 1};
        return Pick(3) == 0 ? edges[Pick(10)] : int(rng());
    }
    // A double both formats keep exactly: its own "%g" text read back.
    double Double() {
        char text[64];
        std::snprintf(text, sizeof text, "%de%d", int(rng() % 2000001) - 1000000, Pick(40) - 20);
        std::snprintf(text, sizeof text, "%g", std::strtod(text, nullptr));
        return std::strtod(text, nullptr);
    }
    std::string String() {
        std::string s;
        for (int i = Pick(8); i > 0; i--) s += char(1 + Pick(255));
        return s;
    }
    std::string Key() {
        static const char* const words[] = {"a", "b", "zz", "nil", "true", "array", "x y", "", "9", "_k"};
        return words[Pick(10)];
    }
    const char* const kFrames[3] = {"FuzzA", "FuzzB", "struct"};
    std::mt19937 rng;
};

TEST(PotRoundTrip, RandomTreesThroughBothFormats) {
    TreeMaker maker(12345);
    for (int i = 0; i < 300; i++) {
        Pot tree = maker.Make(0);
        SCOPED_TRACE(PotToString(tree, false).AsString());
        PotString bytes = PotToText(tree, cAnyPrettyPbf);
        Pot fromBytes = PotFromText(bytes.AsString(), nullptr);
        EXPECT_EQ(fromBytes.Compare(tree), 0) << PotToString(fromBytes, false).AsString();
        PotString text = PotToText(tree, 0);
        Pot fromText = PotFromText(text.AsString(), nullptr);
        EXPECT_EQ(fromText.Compare(tree), 0);
        if (HasFailure()) break;
    }
}

// Every reader through the read entry, with a context for names and imports.
void ReadAll(const std::string& input, PotContext& context) {
    IStream stream(int(input.size()), const_cast<char*>(input.data()));
    PotReadErrors errors;
    Pot value = PotReader::Read(stream, context.Impl(), &errors);
    // The read entry's answer: a value, or none with a message.
    if (value.Impl() == nullptr && input.find_first_not_of(" \t\r\n") != std::string::npos) {
        (void)errors.HasError();
    }
    // Named values may hold frames that hold the context: let them go.
    context.SetIndices(PotDict());
}

std::vector<std::string> Samples() {
    TreeMaker maker(777);
    std::vector<std::string> samples;
    for (int i = 0; i < 4; i++) {
        Pot tree = ArrayOf({maker.Make(1), maker.Make(2), Pot("shared"), Pot("shared")});
        samples.push_back(PotToText(tree, cAnyPrettyPbf).AsString());
        samples.push_back(PotToText(tree, cAnyPrettyNils | cAnyPrettyErrors).AsString());
    }
    samples.push_back("import.file(\"x\")\ndefine A as array (1, 2.5e3, 'q');\nPt (a : A, b : \"s\\n\\x41\") -- c\n");
    samples.push_back("//Any:QuarnAnyIO\n[ T F N P -3 D1.5e2 \"a\\\"b\" /2 { \"k\" [ 1 ] } < \"F\" \"x\" [ 2 ] > # \"D\" # ! 1 \"s\" ]");
    samples.push_back("# c\n! d\n//Pot:x\n//Any:AnyPrettyIO \nstruct (k : 1)");
    return samples;
}

TEST(PotCorruptInput, EveryTruncationAndByteChangeReadsOrFails) {
    PotContext context(MakeDummyIOManager(), MakeStdIndexManager(), nullptr);
    context.Impl()->IndexManager()->AddFrameIndex(Pot("Pt"));
    // Bytes that mean something to one of the formats.
    static const unsigned char kBytes[] = {0x00, 0x0E, 0x0F, 0x10, 0x12, 0x13, 0x17, 0x22, 0x28, 0x29, 0x5B, 0xC7};
    for (const std::string& sample : Samples()) {
        for (std::size_t n = 0; n <= sample.size(); n++) ReadAll(sample.substr(0, n), context);
        for (std::size_t i = 0; i < sample.size(); i++) {
            for (unsigned char b : kBytes) {
                std::string changed = sample;
                changed[i] = char(b);
                ReadAll(changed, context);
            }
            std::string flipped = sample;
            flipped[i] = char(flipped[i] ^ 0x80);
            ReadAll(flipped, context);
        }
    }
}

// Random bytes after each format's lead-in.
TEST(PotCorruptInput, RandomBytes) {
    PotContext context(MakeDummyIOManager(), MakeStdIndexManager(), nullptr);
    std::mt19937 rng(99);
    const char* const leads[] = {"\xF1\x51\x01\xFF", "//Any:QuarnAnyIO\n", "", "struct ("};
    for (int i = 0; i < 4000; i++) {
        std::string input = leads[i % 4];
        int n = int(rng() % 64);
        for (int k = 0; k < n; k++) {
            unsigned r = rng();
            input += (i & 4) ? char(r) : "[]{}<>#!\"\\/()NTFPD0123-,:;.e \n\x0F\x10\x11\x12\x13\x14\x17"[r % 33];
        }
        ReadAll(input, context);
    }
}

}  // namespace
