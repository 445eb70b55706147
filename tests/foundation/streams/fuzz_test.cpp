// The stream fuzz target's logic over deterministic random inputs: random
// bytes and mutated streams of real object graphs. Run in the sanitizer
// build, bad input is checked without a fuzzing compiler.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "report_capture.h"
#include "stream_fuzz.h"
#include "stream_test_util.h"

namespace {

// Streams of real graphs: the seeds of the mutations.
std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    // The graph holds one ET_ObjInt twice in a collection, that collection as a dictionary value,
    // an observer link from the same integer to a set, and an array whose slot 0 is never set. Its
    // stored stream therefore carries back-references, an observer record and a null.
    auto* dict = new ET_Dictionary(4);
    auto* coll = new ET_OrdCollection(4);
    auto* bytes = new ET_ByteArray("se{e}d\"", -1);
    auto* n = new ET_ObjInt(-77);
    coll->Add(n);
    coll->Add(bytes);
    coll->Add(n);
    auto* key = new ET_ObjInt(1);
    dict->PutAtKey(coll, key);
    auto* set = new ET_Set(4);
    auto* five = new ET_ObjInt(5);
    set->Add(five);
    n->AddObserver(set);
    auto* array = new ET_ObjArray(3, 0);
    array->AtPut(1, dict);
    array->AtPut(2, set);
    seeds.push_back(streams_test::Written([&](OStream& os) { StorePtr(array, os); }));
    // A set holding a collection whose first element is the collection itself, written directly as
    // stream text.
    seeds.push_back("{0 {1 0 Set 3.1 } 0 0 1 {2 {3 0 OrdCollection 3.1 } 0 0 2 @2 {4 {5 0 ObjInt 3.1 } 0 0 1 } } } ");
    seeds.push_back(streams_test::Written([&](OStream& os) {
        os.PutString("text\n", -1);
        os << ' ';
        os.PutBytes("\x01\x02zz", 4);
        os << " word 12 -3.5e2 ";
    }));
    // Each name picks one encoder, and the encoded output of the same text becomes a seed.
    for (const char* pair : {"ascii85", "lzw", "rle"}) {
        std::string data = "some data some data some data \x00\xff";
        seeds.push_back(streams_test::Written([&](OStream& os) {
            StreamBuf* f = std::string(pair) == "ascii85" ? static_cast<StreamBuf*>(new Ascii85Encoder)
                           : std::string(pair) == "lzw" ? static_cast<StreamBuf*>(new LzwEncoder)
                                                        : static_cast<StreamBuf*>(new RunLengthEncoder);
            PushFilter(os, f);
            os.Write(data.data(), long(data.size()));
            PopFilter(os);
        }));
    }
    n->RemoveObserver(set);
    for (Object* o : std::initializer_list<Object*>{array, dict, coll, bytes, n, key, set, five}) delete o;
    return seeds;
}

// The mode goes in as the first byte of the input, ahead of the stream data; every caller passes a
// value below 256, so it fits that byte.
void RunOne(std::string input, int mode) {
    input.insert(input.begin(), char(mode));
    stream_fuzz::Run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

TEST(StreamFuzz, RandomBytesNeverCrash) {
    ReportCapture capture;
    std::mt19937 rng(20261216);
    // Characters of the stream syntax; subtracting one from sizeof keeps the terminating NUL out
    // of the draws.
    const char alphabet[] = "0123456789{}@#\"<>[]-+ \n\\xzu~.eE";
    for (int run = 0; run < 20000; run++) {
        std::string input(rng() % 200, '\0');
        // Even runs draw from the alphabet, odd runs take any byte.
        bool structured = run % 2 == 0;
        for (char& c : input) c = structured ? alphabet[rng() % (sizeof alphabet - 1)] : char(rng());
        RunOne(input, int(rng() % 256));
        // Captured reports would pile up over 20000 runs, so they are cleared once more than 1000
        // are held.
        if (capture.size() > 1000) ReportCapture::Reports().clear();
    }
}

TEST(StreamFuzz, MutatedStreamsNeverCrash) {
    ReportCapture capture;
    std::mt19937 rng(7);
    std::vector<std::string> seeds = Seeds();
    for (int run = 0; run < 20000; run++) {
        std::string input = seeds[rng() % seeds.size()];
        // One to four edits; the loop stops on an empty input, where rng() % input.size() would
        // divide by zero.
        for (int edits = int(rng() % 4) + 1; edits > 0 && !input.empty(); edits--) {
            std::size_t at = rng() % input.size();
            switch (rng() % 4) {
            case 0: input[at] = char(rng()); break;
            case 1: input.erase(at, rng() % 8); break;
            // The literal has 16 characters, so rng() % 16 can pick each of them.
            case 2: input.insert(at, 1, "{@#0123456789}\" "[rng() % 16]); break;
            // Truncates the input at the chosen position.
            default: input.resize(at); break;
            }
        }
        // Each reader on each input, the modes spread over their variants.
        RunOne(input, int(rng() % 256));
        if (capture.size() > 1000) ReportCapture::Reports().clear();
    }
    // The unmutated seeds read without failure through the object reader.
    for (const std::string& seed : seeds) RunOne(seed, 0);
}
