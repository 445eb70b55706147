// Type descriptors: registration and print functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ClassManager.h"
#include "Types.h"

namespace {

// The buffer is filled with 0x7f bytes except for a leading NUL, and the result is read only up to
// the first NUL. So a describer that writes nothing gives an empty string, and one that writes
// without terminating shows stray 0x7f characters at the end of the result.
std::string Print(ET_Class* type, const void* value, int count = 0, bool isPointer = false, size_t size = 256) {
    std::string buf(size, '\x7f');
    buf[0] = '\0';
    type->DescribeInstance(&buf[0], size, value, count, isPointer);
    return std::string(buf.c_str());
}

}  // namespace

// Each built-in descriptor is a registered record with no superclass and no factory. Two
// descriptors are both named "bool", so the class manager lookup is checked by name only, not by
// pointer.
TEST(Types, DescriptorsAreRegisteredRecords) {
    struct Case {
        ET_Class* type;
        const char* name;
        int size;
        int line;
    } cases[] = {
        {CharType(), "char", 1, 27},     {ShortType(), "short", 2, 37},    {IntType(), "int", 4, 44},
        {LongType(), "long", 4, 51},     {FloatType(), "float", 4, 58},    {DoubleType(), "double", 8, 65},
        {ByteType(), "byte", 1, 72},     {UShortType(), "u_short", 2, 82}, {UIntType(), "u_int", 4, 89},
        {ULongType(), "u_long", 4, 96},  {BoolType(), "bool", 1, 103},     {BoolByteType(), "bool", 1, 110},
        {FlagsType(), "u_int", 1, 117},  {EnumType(), "enum", 1, 124},
    };
    // A failed lookup stops the whole test, because the next line reads the found descriptor's
    // name.
    for (const Case& c : cases) {
        EXPECT_STREQ(c.type->Name(), c.name);
        EXPECT_EQ(c.type->Size(), c.size) << c.name;
        EXPECT_EQ(c.type->SourceLine(), c.line) << c.name;
        EXPECT_EQ(c.type->HeaderLine(), c.line) << c.name;
        EXPECT_STREQ(c.type->SourcePath(), "Libs/Foundation/impl/body/Types");
        EXPECT_DOUBLE_EQ(c.type->Version(), 3.1);
        EXPECT_EQ(c.type->Super(), nullptr);
        EXPECT_FALSE(c.type->HasFactory());
        ET_Class* found = ET_ClassManager::Instance()->Find(c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_STREQ(found->Name(), c.name);
    }
}

// Floating-point values print with six decimals (1.5 → "1.500000"). ULongType reads the same
// 4-byte value as UIntType. Any nonzero bool byte, here 2, prints "true". Flags and enum values
// print as unpadded hexadecimal with a 0x prefix.
TEST(Types, NumbersPrintThroughTheirFormats) {
    int16_t s = -12;
    int32_t i = -123456;
    int32_t l = 77;
    float f = 1.5f;
    double d = -2.25;
    uint16_t us = 65535;
    uint32_t ui = 4000000000u;
    unsigned char yes = 2, no = 0;
    uint32_t flags = 0x9000001;
    EXPECT_EQ(Print(ShortType(), &s), "-12");
    EXPECT_EQ(Print(IntType(), &i), "-123456");
    EXPECT_EQ(Print(LongType(), &l), "77");
    EXPECT_EQ(Print(FloatType(), &f), "1.500000");
    EXPECT_EQ(Print(DoubleType(), &d), "-2.250000");
    EXPECT_EQ(Print(UShortType(), &us), "65535");
    EXPECT_EQ(Print(UIntType(), &ui), "4000000000");
    EXPECT_EQ(Print(ULongType(), &ui), "4000000000");
    EXPECT_EQ(Print(BoolType(), &yes), "true");
    EXPECT_EQ(Print(BoolByteType(), &no), "false");
    EXPECT_EQ(Print(FlagsType(), &flags), "0x9000001");
    EXPECT_EQ(Print(EnumType(), &flags), "0x9000001");
}

// When isPointer is true, the number and bool describers leave the buffer exactly as they found
// it.
TEST(Types, NumbersWriteNothingForPointers) {
    int32_t i = 5;
    char buf[16] = "unchanged";
    IntType()->DescribeInstance(buf, sizeof buf, &i, 0, true);
    EXPECT_STREQ(buf, "unchanged");
    BoolType()->DescribeInstance(buf, sizeof buf, &i, 0, true);
    EXPECT_STREQ(buf, "unchanged");
}

// A single character prints quoted: control characters use their escape, and a byte above 0x7f
// prints as \x and two hex digits.
TEST(Types, CharactersAndTexts) {
    char tab = '\t', a = 'a', e = char(0xe9);
    EXPECT_EQ(Print(CharType(), &tab), "'\\t'");
    EXPECT_EQ(Print(CharType(), &a), "'a'");
    EXPECT_EQ(Print(ByteType(), &e), "'\\xe9'");

    std::string sixty(60, 'x');
    // With count -1 the text runs to its NUL. Only the first 50 characters are kept, and "..."
    // follows the closing quote, so sixty x's show as fifty.
    EXPECT_EQ(Print(CharType(), sixty.c_str(), -1, true), "\"" + std::string(50, 'x') + "\"...");
    EXPECT_EQ(Print(CharType(), "line\n", -1, true), "\"line\\n\"");
    EXPECT_EQ(Print(CharType(), "abcdef", 3, true), "\"abc\"");   // count, not the NUL, ends it

    // A small buffer is cut, never overrun.
    std::string cut = Print(CharType(), sixty.c_str(), -1, true, 10);
    // Ten bytes hold the opening quote, eight x's and the terminating NUL, so the closing quote
    // and the ellipsis are dropped.
    EXPECT_EQ(cut, "\"xxxxxxxx");
}

// The bit index is taken modulo 32. With n = 32 on all ones, SetBit leaves the word unchanged,
// ClearBit gives 0xFFFFFFFE and TestBit gives 1, as if n were 0. With n = 36 the operations act on
// bit 4, the 0x10 bit.
TEST(Types, BitHelpers) {
    struct Case {
        unsigned word;
        int n;
        unsigned set, cleared;
        int test;
    } cases[] = {
        {0u, 0, 1u, 0u, 0},
        {1u, 0, 1u, 0u, 1},
        {0u, 31, 0x80000000u, 0u, 0},
        {0xFFFFFFFFu, 32, 0xFFFFFFFFu, 0xFFFFFFFEu, 1},   // modulo 32
        {0x10u, 36, 0x10u, 0u, 1},
    };
    // SetBit and ClearBit return a new word; the case's word field is not modified between the
    // three checks.
    for (const Case& c : cases) {
        EXPECT_EQ(SetBit(c.word, c.n), c.set) << c.word << " " << c.n;
        EXPECT_EQ(ClearBit(c.word, c.n), c.cleared) << c.word << " " << c.n;
        EXPECT_EQ(TestBit(c.word, c.n), c.test) << c.word << " " << c.n;
    }
}
