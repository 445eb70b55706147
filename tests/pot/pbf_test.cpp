// PBF: byte-exact encodings, decoding back, the dump, and input the encoder
// never writes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "CLib.h"
#include "PotPbf.h"
#include "format_test_util.h"

namespace {

// Copies exactly n bytes into the string, so zero bytes inside the encoding survive, then frees
// the encoder's buffer with CLib::Free. The result still starts with the four header bytes F1 51
// 01 FF.
std::string Encode(const Pot& value) {
    std::size_t n = 0;
    char* bytes = PbfEncode(value, &n);
    std::string out(bytes, n);
    CLib::Free(bytes);
    return out;
}

// The encoding without its four header bytes.
std::string Body(const Pot& value) { return Hex(Encode(value).substr(4)); }

// The byte count is passed explicitly, so zero bytes in the input are decoded rather than ending
// it. When error is given, it receives the decoder's message, which the error cases compare word
// for word.
Pot Decode(const std::string& bytes, std::string* error = nullptr) {
    return PbfDecode(bytes.data(), long(bytes.size()), nullptr, error);
}

// Reads two hex digits at a time and skips spaces between the pairs, so "0F 10" gives the bytes
// 0x0F and 0x10. The digits must come in pairs.
std::string FromHex(const char* text) {
    std::string out;
    for (const char* p = text; *p;) {
        if (*p == ' ') { p++; continue; }
        out += char(std::strtol(std::string(p, 2).c_str(), nullptr, 16));
        p += 2;
    }
    return out;
}

TEST(PotPbf, ExamplesEncodeByteExactAndDecodeBack) {
    // After the header, an empty dictionary is just its open tag 11 and its closing tag 12.
    EXPECT_EQ(Hex(Encode(PotDict())), "F1 51 01 FF 11 12");
    PotArray twoInts = ArrayOf({Pot(1), Pot(2)});
    // Elements are written last first: 04 02 is the integer 2, then 04 01 is the integer 1, and 10
    // closes the array.
    EXPECT_EQ(Hex(Encode(twoInts)), "F1 51 01 FF 0F 04 02 04 01 10");
    Pot back = Decode(Encode(twoInts));
    ASSERT_EQ(back.Len(), 2);
    EXPECT_EQ(back.At(0).AsInt(), 1);
    EXPECT_EQ(back.At(1).AsInt(), 2);

    // Within a dictionary entry the value comes before its key. 04 01 is the value 1, then 0E 04
    // 01 61 is the string "a", whose length is written as an integer item.
    EXPECT_EQ(Body(DictOf({{"a", Pot(1)}})), "11 04 01 0E 04 01 61 12");
    // An entry whose value is null is left out, so the bytes match the one-entry dictionary.
    EXPECT_EQ(Body(DictOf({{"a", Pot(1)}, {"n", Pot()}})), "11 04 01 0E 04 01 61 12");
    // The empty string's length is the zero integer, tag 03, with no bytes after it.
    EXPECT_EQ(Body(Pot("")), "0E 03");
    // A double is tag 0C followed by its decimal text as a string item, here "1.5" written as 31
    // 2E 35.
    EXPECT_EQ(Body(Pot(1.5)), "0C 0E 04 03 31 2E 35");
    EXPECT_EQ(Body(Pot(F()->SharedNull())), "01");
    EXPECT_EQ(Body(Pot(Pot::TrueImpl())), "82");
    EXPECT_EQ(Body(Pot(Pot::FalseImpl())), "02");
    EXPECT_EQ(Body(PotError()), "01");
    // The same interned string twice: the second is a reference to object 1.
    EXPECT_EQ(Body(ArrayOf({Pot("x"), Pot("x")})), "0F 0E 04 01 78 17 04 01 10");

    // An empty text cut from the input is the one interned empty string,
    // whatever byte follows it.
    EXPECT_TRUE(Decode(FromHex("F1 51 01 FF 0F 0E 03 10")).At(0).IsSame(Pot("")));

    // Doubles travel as text, so 3.14159265 comes back as 3.14159, six significant digits.
    Pot rounded = Decode(Encode(Pot(3.14159265)));
    EXPECT_EQ(rounded.AsDouble(), 3.14159);
    // A second header byte changed from 0x51 to 0x5F still passes PbfIsEncoded and decodes. The
    // error cases below reject 0x41 in that place as no PBF header.
    std::string loose = Encode(Pot(7));
    loose[1] = char(0x5F);
    EXPECT_TRUE(PbfIsEncoded(loose.c_str()));
    EXPECT_EQ(Decode(loose).AsInt(), 7);
}

// The tag's low bits give the number of big-endian value bytes, 03 for none up to 07 for four, and
// 0x80 marks a negative value, so -1 is 84 01. With 0x40 set, a mask byte follows, and each bit n
// marks the nth byte from the top as zero and left out. For example, 0x10001 is 01 00 01, so its
// mask is 02 and only 01 01 follow.
TEST(PotPbf, IntegersTakeEveryMaskFormAndBothLimits) {
    struct Case {
        int value;
        const char* bytes;
    } cases[] = {
        {0, "03"},
        {5, "04 05"},
        {-1, "84 01"},
        {255, "04 FF"},
        {256, "45 02 01"},
        {300, "05 01 2C"},
        {65535, "05 FF FF"},
        {65536, "46 06 01"},
        {0x10001, "46 02 01 01"},
        {0x10100, "46 04 01 01"},
        {16711935, "46 02 FF FF"},
        {0x123456, "06 12 34 56"},
        {16777216, "47 0E 01"},
        {16777217, "47 06 01 01"},
        {0x01000100, "47 0A 01 01"},
        {0x01010000, "47 0C 01 01"},
        {0x01020304, "07 01 02 03 04"},
        {INT_MAX, "07 7F FF FF FF"},
        {-INT_MAX, "87 7F FF FF FF"},
        {INT_MIN, "C7 0E 80"},
    };
    // INT_MIN has no positive counterpart, yet it is written as sign plus the magnitude
    // 0x80000000, C7 0E 80, and still decodes to itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Body(Pot(c.value)), c.bytes);
        EXPECT_EQ(Decode(Encode(Pot(c.value))).AsInt(), c.value);
    }
}

TEST(PotPbf, BackReferencesKeepSharingAndOrder) {
    PotArray inner = ArrayOf({Pot(1)});
    PotDict dict = DictOf({{"k", Pot(2)}});
    PotFrame f1("Point"), f2("Point");
    f1.AtSlotPut(PotSlot("x"), Pot(1));
    f2.AtSlotPut(PotSlot("x"), Pot(2));
    // The second "s", inner, dict and f1 are the same objects as the first ones. f2 is a separate
    // frame that shares only the interned type name and slot key.
    PotArray top = ArrayOf({Pot("s"), inner, dict, f1, Pot("s"), inner, dict, f1, f2});
    std::string bytes = Encode(top);
    // Objects: 0 the array; from the last element: f2 1, "Point" 2, "x" 3,
    // f1 4, dict 5, "k" 6, inner 7, "s" 8; then references.
    EXPECT_EQ(Hex(bytes.substr(4)),
              "0F "
              "13 0E 04 05 50 6F 69 6E 74 04 02 0E 04 01 78 14 "
              "13 17 04 02 04 01 17 04 03 14 "
              "11 04 02 0E 04 01 6B 12 "
              "0F 04 01 10 "
              "0E 04 01 73 "
              "17 04 04 17 04 05 17 04 07 17 04 08 10");
    // A frame is 13, its name, a value and a key for each slot, then 14. f1 refers back with 17 04
    // 02 and 17 04 03 to "Point" and "x", which were numbered while f2 was encoded.
    Pot back = Decode(bytes);
    ASSERT_EQ(back.Len(), 9);
    EXPECT_EQ(back.Compare(top), 0);
    // Each back-reference decodes to the very object decoded first, so the sharing is rebuilt.
    EXPECT_TRUE(back.At(1).IsSame(back.At(5)));
    EXPECT_TRUE(back.At(2).IsSame(back.At(6)));
    EXPECT_TRUE(back.At(3).IsSame(back.At(7)));
    // f2 comes first in the bytes, so it holds the real name and key strings and keeps its own
    // slot value.
    EXPECT_EQ(std::string(PotFrame(back.At(8)).TypeName().AsString()), "Point");
    EXPECT_EQ(PotDict(back.At(8)).At(PotSlot("x")).AsInt(), 2);
}

TEST(PotPbf, DumpNamesEveryCode) {
    // Texts of lower-case letters only: the dump walks bytes, and an upper-case
    // letter's byte doubles as an integer tag.
    PotFrame frame("f");
    frame.AtSlotPut(PotSlot("b"), Pot(Pot::TrueImpl()));
    // The array holds one value of each kind, so every item code appears in the dump, in encoded
    // order, last element first.
    PotArray top = ArrayOf({Pot(F()->SharedNull()), Pot(Pot::FalseImpl()), Pot(0), Pot(-7), Pot(300),
                            Pot(0x123456), Pot(0x01020304), Pot(0.5), DictOf({{"k", Pot("v")}}), frame,
                            Pot("k")});
    std::size_t n = 0;
    char* bytes = PbfEncode(top, &n);
    std::string dump = PbfDumpText(bytes);
    CLib::Free(bytes);
    // The dictionary's key "k" is not written again: 17 04 01 refers to object 1, the "k" at the
    // end of the array, which was encoded first.
    EXPECT_EQ(dump,
              "F15101FF HEADER\n"
              "====================ARRAY=====================\n"
              "0F cPBF_array #00# \n"
              "0E cPBF_string #01# \n"
              "04 cPBF_int_8 = 01 k\n"
              "====================FRAME=====================\n"
              "13 cPBF_frame #02# \n"
              "0E cPBF_string #03# \n"
              "04 cPBF_int_8 = 01 f\n"
              "82 cPBF_bool TRUE\n"
              "0E cPBF_string #04# \n"
              "04 cPBF_int_8 = 01 b\n"
              "14 cPBF_frameput\n"
              "--------------------frame---------------------\n"
              "==================DICITONARY==================\n"
              "11 cPBF_dict #05# \n"
              "0E cPBF_string #06# \n"
              "04 cPBF_int_8 = 01 v\n"
              "17 cPBF_ref\n"
              "04 cPBF_int_8 = 01 \n"
              "12 cPBF_put\n"
              "------------------dictionary------------------\n"
              "0C cPBF_double_ascii\n"
              "0E cPBF_string #07# \n"
              "04 cPBF_int_8 = 03 0.5\n"
              "07 cPBF_int_32 = 01 02 03 04 \n"
              "06 cPBF_int_24 = 12 34 56 \n"
              "05 cPBF_int_16 = 01 2C \n"
              "84 cPBF_int_8 = 07 \n"
              "03 cPBF_int_0\n"
              "02 cPBF_bool false\n"
              "01 cPBF_null\n"
              "10 cPBF_append\n"
              "--------------------array---------------------\n");
}

TEST(PotPbf, InputTheEncoderNeverWritesStopsWithAnError) {
    struct Case {
        const char* bytes;
        const char* why;
    } cases[] = {
        {"F1 51 01 FF 0F 17 84 01 10", "a back-reference to a negative number"},
        {"F1 51 01 FF 0F 17 03 10", "a back-reference to a container still open"},
        {"F1 51 01 FF 0D", "an item code the format does not use"},
        {"F1 51 01 FF 3F", "an item code the format does not use"},
        {"F1 51 01 FF 10", "an end tag without its open container"},
        {"F1 51 01 FF 0F 12", "an end tag without its open container"},
        {"F1 51 01 FF 0E 04 09 61", "string length runs past the input"},
        {"F1 51 01 FF 0E 84 01", "string length runs past the input"},
        {"F1 51 01 FF 07 01 02", "input ends inside an item"},
        {"F1 51 01 FF 0F 04 01", "input ends inside a container"},
        {"F1 51 01 FF 13 04 01 14", "a frame name is not a string"},
        {"F1 51 01 FF 11 04 01 04 02 12", "a slot without its value or with a key that is no string"},
        {"F1 51 01 FF 0C 04 01", "a double holds no string item"},
        {"F1 51 01 FF", "no value"},
        {"F1 41 01 FF 01", "no PBF header"},
    };
    // Each case must fail as a whole, returning no object, and name its reason exactly. 84 01 as a
    // reference number is -1, a reference 03 points at object 0 (the array still open), and 0E 84
    // 01 gives a string a negative length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string error;
        Pot value = Decode(FromHex(c.bytes), &error);
        EXPECT_EQ(value.Impl(), nullptr);
        EXPECT_EQ(error, c.why);
    }
    // A reference to a number not filled pushes nothing.
    EXPECT_EQ(Decode(FromHex("F1 51 01 FF 0F 17 04 09 04 01 10")).Len(), 1);
}

// Both sides stop at kPotMaxNesting. The encoder returns no buffer for a value kPotMaxNesting + 5
// arrays deep. The decoder reports the depth on kPotMaxNesting + 1 open tags, not the input ending
// inside them.
TEST(PotPbf, NestingIsBoundedBothWays) {
    Pot deep = Pot(1);
    for (int i = 0; i < kPotMaxNesting + 5; i++) deep = ArrayOf({deep});
    EXPECT_EQ(PbfEncode(deep), nullptr);
    std::string bytes = FromHex("F1 51 01 FF");
    bytes += std::string(kPotMaxNesting + 1, char(0x0F));
    std::string error;
    EXPECT_EQ(Decode(bytes, &error).Impl(), nullptr);
    EXPECT_EQ(error, "containers nest too deep");
}

// The decoder's table of numbered objects keeps growing past a million
// entries, and a reference to the last one still finds it. (The encoder
// numbers objects in a hash map without a size limit.)
TEST(PotPbf, ObjectTableGrowsPastAMillion) {
    // The count is 1048600, which is 24 more than 2^20 = 1048576.
    const int count = 1048600;
    std::string bytes = FromHex("F1 51 01 FF 0F");
    bytes.reserve(std::size_t(count) * 4 + 16);
    for (int i = 0; i < count; i++) bytes += FromHex("0E 04 01 61");   // "a", numbered 1 to count
    // A reference to the last number, one to a number not filled, the end.
    bytes += char(cPBF_ref) + Encode(Pot(count)).substr(4);
    bytes += char(cPBF_ref) + Encode(Pot(count + 1)).substr(4) + char(cPBF_append);
    std::string error;
    Pot back = Decode(bytes, &error);
    EXPECT_EQ(error, "");
    // The array holds the strings plus the one resolved reference. The reference to count + 1 adds
    // nothing.
    ASSERT_EQ(back.Len(), count + 1);
    EXPECT_STREQ(back.At(0).AsString(), "a");
}

}  // namespace
