// The stream filters: their byte forms on small inputs and round trips of
// every pair over data of many lengths, read in every chunk size.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Filters.h"
#include "Stream.h"
#include "stream_test_util.h"

using streams_test::TextInput;
using streams_test::Written;

namespace {

using Maker = std::function<StreamBuf*()>;

struct Pair {
    const char* name;
    Maker encoder;
    Maker decoder;
};

const std::vector<Pair>& Pairs() {
    static const std::vector<Pair> pairs = {
        {"ascii85", [] { return new Ascii85Encoder; }, [] { return new Ascii85Decoder; }},
        {"hex", [] { return new HexEncoder(">"); }, [] { return new HexDecoder(">"); }},
        {"hex bare", [] { return new HexEncoder; }, [] { return new HexDecoder; }},
        {"lzw", [] { return new LzwEncoder; }, [] { return new LzwDecoder; }},
        {"run length", [] { return new RunLengthEncoder; }, [] { return new RunLengthDecoder; }},
        {"string literal", [] { return new StringLiteralEncoder; }, [] { return new StringLiteralDecoder; }},
    };
    return pairs;
}

std::string Encode(const Maker& encoder, const std::string& data) {
    return Written([&](OStream& os) {
        PushFilter(os, encoder());
        os.Write(data.data(), long(data.size()));
        PopFilter(os);
        EXPECT_TRUE(os.Good());
    });
}

// Reads the decoded data in chunks of the given size until a short read.
std::string Decode(const Maker& decoder, const std::string& encoded, long chunk) {
    TextInput in(encoded);
    PushFilter(*in, decoder());
    std::string out;
    std::vector<char> block(std::size_t(chunk), '\0');
    for (;;) {
        long n = in->Read(block.data(), chunk);
        out.append(block.data(), std::size_t(n));
        if (n < chunk) break;
    }
    PopFilter(*in);
    return out;
}

// Random bytes mixed with runs and repeated phrases, so that every filter
// meets both kinds of data (the LZW table fills and clears).
std::string TestData(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string data;
    while (data.size() < size) {
        switch (rng() % 3) {
        case 0:
            for (int i = int(rng() % 200); i > 0; i--) data += char(rng());
            break;
        case 1:
            data.append(rng() % 300, char(rng()));
            break;
        default:
            data += "a phrase that comes back " + std::to_string(rng() % 50);
            break;
        }
    }
    data.resize(size);
    return data;
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

}  // namespace

TEST(FilterForms, Ascii85) {
    Maker enc = [] { return new Ascii85Encoder; };
    Maker dec = [] { return new Ascii85Decoder; };
    EXPECT_EQ(Encode(enc, std::string(4, '\0')), "z~>");
    std::string one = Encode(enc, "A");
    EXPECT_EQ(one, "5l~>");
    EXPECT_EQ(Decode(dec, one, 10), "A");
    EXPECT_EQ(Decode(dec, "z z~>tail", 10), std::string(8, '\0'));
    EXPECT_EQ(Decode(dec, " 5 l ~", 10), "A");
    // A line break once a line runs past 79 columns.
    std::string encoded = Encode(enc, std::string(80, 'x'));
    EXPECT_EQ(encoded.find('\n'), 80u);
}

TEST(FilterForms, Hexadecimal) {
    EXPECT_EQ(Encode([] { return new HexEncoder(">"); }, "a\n"), "610a>");
    EXPECT_EQ(Decode([] { return new HexDecoder(">"); }, "6 1\n0A >rest", 10), "a\n");
    // Without a terminator any other character ends the data.
    EXPECT_EQ(Decode([] { return new HexDecoder; }, "41 42x43", 10), "AB");
    std::string digits(80, '7');
    EXPECT_EQ(Encode([] { return new HexEncoder(">"); }, std::string(80, 'w')), digits + "\n" + digits + "\n>");
}

TEST(FilterForms, RunLength) {
    EXPECT_EQ(Encode([] { return new RunLengthEncoder; }, "AAAB"), Bytes({254, 'A', 0, 'B', 128}));
    EXPECT_EQ(Encode([] { return new RunLengthEncoder; }, "xyAA"), Bytes({1, 'x', 'y', 255, 'A', 128}));
    EXPECT_EQ(Decode([] { return new RunLengthDecoder; }, Bytes({254, 'A', 0, 'B', 128, 'z'}), 10), "AAAB");
    // The variant: 0-127 repeat the next byte, 128-255 are literal counts.
    EXPECT_EQ(Decode([] { return new RunLengthDecoder(true); }, Bytes({2, 'q', 129, 'r', 's'}), 10), "qqqrs");
}

TEST(FilterForms, StringLiteral) {
    EXPECT_EQ(Encode([] { return new StringLiteralEncoder; }, "a\"b"), "a\\\"b\"");
    EXPECT_EQ(Decode([] { return new StringLiteralDecoder; }, "a\\\"b\"after", 10), "a\"b");
    // Escapes, a short hex escape, and an unescaped control byte dropped.
    EXPECT_EQ(Decode([] { return new StringLiteralDecoder; }, "\\n\\x4g\\q\x01z\"", 10), "\n\x04gqz");
}

TEST(FilterForms, LzwCodeStreamStartsWithClearAndEndsWithEnd) {
    std::string encoded = Encode([] { return new LzwEncoder; }, "ABABABA");
    ASSERT_GE(encoded.size(), 2u);
    // The first nine bits are the clear code 256.
    EXPECT_EQ((unsigned char)encoded[0], 0x80);
    EXPECT_EQ((unsigned char)encoded[1] & 0x80, 0);
    EXPECT_EQ(Decode([] { return new LzwDecoder; }, encoded, 3), "ABABABA");
    EXPECT_EQ(Decode([] { return new LzwDecoder; }, Encode([] { return new LzwEncoder; }, ""), 3), "");
}

TEST(FilterRoundTrip, EveryPairOverManyLengths) {
    const std::size_t sizes[] = {0, 1, 2, 3, 4, 5, 39, 40, 41, 127, 128, 129, 255, 4095, 4096, 4097, 20000, 70000};
    for (const Pair& p : Pairs()) {
        for (std::size_t size : sizes) {
            std::string data = TestData(size, unsigned(size) + 1);
            std::string encoded = Encode(p.encoder, data);
            for (long chunk : {1L, 3L, 4096L, 4097L})
                ASSERT_EQ(Decode(p.decoder, encoded, chunk), data) << p.name << " size " << size << " chunk " << chunk;
        }
    }
}

TEST(FilterRoundTrip, EveryChunkSize) {
    // Every chunk size from 1 to 4097 over data longer than a filter's block;
    // the pairs take the chunk sizes in turn.
    std::string data = TestData(4200, 7);
    std::vector<std::string> encoded;
    for (const Pair& p : Pairs()) encoded.push_back(Encode(p.encoder, data));
    for (long chunk = 1; chunk <= 4097; chunk++) {
        std::size_t i = std::size_t(chunk) % Pairs().size();
        ASSERT_EQ(Decode(Pairs()[i].decoder, encoded[i], chunk), data) << Pairs()[i].name << " chunk " << chunk;
    }
}

TEST(FilterRoundTrip, LzwOverLongDataClearsItsTableAndStaysInStep) {
    // Enough varied data to fill the code table several times.
    std::string data = TestData(600000, 11);
    std::string encoded = Encode([] { return new LzwEncoder; }, data);
    EXPECT_LT(encoded.size(), data.size());
    EXPECT_EQ(Decode([] { return new LzwDecoder; }, encoded, 65536), data);
}

TEST(FilterRoundTrip, LzwEndsInStepAtEveryCodeWidthBorder) {
    // Random bytes add about one code per byte: lengths around each width
    // border end the data right where the decoder widens.
    std::mt19937 rng(3);
    std::string data;
    for (int i = 0; i < 3400; i++) data += char(rng());
    Maker enc = [] { return new LzwEncoder; };
    Maker dec = [] { return new LzwDecoder; };
    for (std::size_t size = 1; size <= data.size(); size++) {
        bool nearBorder = (size > 230 && size < 280) || (size > 740 && size < 800) || (size > 1750 && size < 1820) ||
                          (size > 3300);
        if (!nearBorder) continue;
        std::string part = data.substr(0, size);
        ASSERT_EQ(Decode(dec, Encode(enc, part), 4096), part) << size;
    }
}
