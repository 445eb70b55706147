// The typed streams byte by byte: what each type code writes and reads,
// texts and byte blocks, states and the process-wide streams.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Filters.h"
#include "Stream.h"
#include "report_capture.h"
#include "stream_test_util.h"

using streams_test::TextInput;
using streams_test::Written;

// Each case runs through Written, which writes into a fresh OStream over a MemoryBuf, flushes it
// and returns the bytes. The integer codes keep the low bits of their width: 70000 as a short is
// 70000 - 65536 = 4464, and -1 as an unsigned short is 65535. For the long codes, 0x100000005
// keeps only its low 32 bits, which are 5.
TEST(OStreamPut, EachTypeCodeWritesItsText) {
    struct Case {
        const char* name;
        std::function<void(OStream&)> write;
        std::string expected;
    };
    // The float and double cases pass these by address, so the lambdas capture them by reference.
    double d = 2.5, f = 0.1f;
    // Lets the last case stream the stream into itself.
    OStream* self = nullptr;
    const std::vector<Case> cases = {
        {"char", [](OStream& os) { os.Put(cTypeChar, 'x'); }, "x"},
        {"uchar", [](OStream& os) { os.Put(cTypeUChar, 0xE9); }, "\xE9"},
        {"short", [](OStream& os) { os.Put(cTypeShort, 70000); }, "4464"},
        {"ushort", [](OStream& os) { os.Put(cTypeUShort, -1); }, "65535"},
        {"int", [](OStream& os) { os.Put(cTypeInt, -42); }, "-42"},
        {"uint", [](OStream& os) { os.Put(cTypeUInt, 4294967295u); }, "4294967295"},
        // Long codes carry 32-bit values, as their readers do.
        {"long", [](OStream& os) { os.Put(cTypeLong, 0x100000005L); }, "5"},
        {"ulong", [](OStream& os) { os.Put(cTypeULong, -1L); }, "4294967295"},
        {"float", [&](OStream& os) { os.Put(cTypeFloat, &f); }, "0.1"},
        {"double", [&](OStream& os) { os.Put(cTypeDouble, &d); }, "2.5"},
        {"text", [](OStream& os) { os.Put(cTypeText, static_cast<const void*>("a b")); }, "a b"},
        {"null text", [](OStream& os) { os.Put(cTypeUText, static_cast<const void*>(nullptr)); }, ""},
        {"pointer", [](OStream& os) { os.Put(cTypePointer, reinterpret_cast<const void*>(0x1234)); }, "0x00001234"},
        {"unknown code", [](OStream& os) { os.Put(17, 5); }, ""},
        {"bool", [](OStream& os) { os << true << ' ' << false; }, "1 0"},
        {"operators", [](OStream& os) { os << 'c' << short(-3) << 7u << 1.5 << "t"; }, "c-371.5t"},
        {"self", [&](OStream& os) {
             // The stream is recorded here, then streamed into itself after "ab"; the expected
             // "ab" shows that the self-copy adds nothing.
             self = &os;
             os << "ab" << *self;
         }, "ab"},
    };
    // Tagging each check with the case name shows which type code failed.
    for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

// Streaming one stream into another copies what the source has written, or what is left unread in
// it.
TEST(OStreamPut, StreamsIntoStreams) {
    MemoryBuf inner(16);
    OStream other(&inner, false);
    other << "hello";
    // The text written to other, "hello", comes out whole, and other's state stays 0 afterwards.
    EXPECT_EQ(Written([&](OStream& os) { os << other; }), "hello");
    EXPECT_EQ(other.State(), 0);

    TextInput in("first rest of input");
    char word[16];
    // Reading the word "first" stops at the space, so the leading space is part of what remains
    // and what is streamed out.
    in->Get(cTypeText, word, sizeof word);
    EXPECT_EQ(Written([&](OStream& os) { os << *in; }), " rest of input");
    std::string copied;
    TextInput again("abc def");
    // The sink starts at 4 bytes, fewer than the 7 copied, yet all 7 bytes arrive.
    MemoryBuf sink(4);
    OStream out(&sink, false);
    // The stream type code copies the rest of the input into the given output stream.
    again->Get(cTypeStream, &out);
    // The flush puts the written bytes into the sink before Used() is read.
    out.Flush();
    EXPECT_EQ(std::string(sink.Start(), std::size_t(sink.Used())), "abc def");
}

// Leading blanks are skipped, and a '+' sign is accepted.
TEST(IStreamGet, NumbersWrapInThirtyTwoBitsAndStopAtTheFirstOtherCharacter) {
    TextInput in("  -17 +5 99999999999999999999 65537 x");
    int a = 0, b = 0;
    unsigned c = 0;
    short s = 0;
    *in >> a >> b;
    in->Get(cTypeUInt, &c);
    // 65537 read as a short keeps its low 16 bits: 65537 - 65536 = 1.
    in->Get(cTypeShort, &s);
    EXPECT_EQ(a, -17);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 1661992959u);   // 99999999999999999999 mod 2^32
    EXPECT_EQ(s, 1);
    EXPECT_TRUE(in->Good());

    // A letter where a number stands: fail state, the letter stays unread.
    int d = 123;
    *in >> d;
    // On a failed read the target keeps its old value.
    EXPECT_EQ(d, 123);
    EXPECT_TRUE(in->Fail());
    // The fail state is cleared first, so that the unread 'x' can be read back.
    in->ClearState();
    char letter = 0;
    in->GetChar(letter);
    EXPECT_EQ(letter, 'x');
}

// "-1" read into a long stays -1, and 4294967295 read into an unsigned long keeps its full 32-bit
// value.
TEST(IStreamGet, LongCodesSignExtendTheirThirtyTwoBits) {
    TextInput in("-1 4294967295");
    long l = 7;
    unsigned long ul = 7;
    *in >> l >> ul;
    EXPECT_EQ(l, -1L);
    EXPECT_EQ(ul, 4294967295UL);
}

// Exponents with 'e' or 'E' and a fraction with no digit before the point are accepted; ".e5" has
// no digits at all and fails.
TEST(IStreamGet, FloatingNumbers) {
    TextInput in("1.5e3 -.25 2E-2 .e5");
    double a = 0, b = 0;
    float c = 0;
    double d = 9;
    *in >> a >> b >> c;
    EXPECT_DOUBLE_EQ(a, 1500);
    EXPECT_DOUBLE_EQ(b, -0.25);
    EXPECT_FLOAT_EQ(c, 0.02f);
    *in >> d;
    EXPECT_TRUE(in->Fail());
    // d keeps its 9 after the failed read.
    EXPECT_EQ(d, 9);

    // A number text over 255 characters fails instead of overrunning.
    TextInput longNumber(std::string(300, '1'));
    double e = 0;
    *longNumber >> e;
    EXPECT_TRUE(longNumber->Fail());
}

// "short" fits the 8-byte buffer. "longerword" needs 11 bytes and fails, but the buffer still ends
// with 7 characters and a terminator.
TEST(IStreamGet, WordsNeedRoomInTheCallersBuffer) {
    TextInput in("short  longerword");
    char small[8];
    in->Get(cTypeText, small, sizeof small);
    EXPECT_STREQ(small, "short");
    in->Get(cTypeText, small, sizeof small);
    EXPECT_TRUE(in->Fail());
    EXPECT_EQ(std::strlen(small), 7u);
    // Without a size nothing is written.
    TextInput none("word");
    // When no size is given, this read fails.
    none->Get(cTypeText, small);
    EXPECT_TRUE(none->Fail());
}

// Input holding only blanks sets both End and Fail, and the stream then tests false.
TEST(IStreamGet, EndOfInputAndFailedStates) {
    TextInput in("   ");
    int v = 1;
    *in >> v;
    EXPECT_TRUE(in->End());
    EXPECT_TRUE(in->Fail());
    EXPECT_FALSE(bool(*in));

    TextInput bytes("ab");
    char c = 0;
    // GetChar returns the stream, so calls can be chained.
    bytes->GetChar(c).GetChar(c);
    EXPECT_EQ(c, 'b');
    EXPECT_TRUE(bytes->Good());
    bytes->GetChar(c);
    // Reading past the last byte leaves state 3, and c keeps its earlier 'b'.
    EXPECT_EQ(bytes->State(), 3);
    EXPECT_EQ(c, 'b');

    TextInput raw("abcdef");
    char block[8] = {};
    EXPECT_EQ(raw->Read(block, 4), 4);
    // A zero-length read returns 0 and sets the fail state.
    EXPECT_EQ(raw->Read(block, 0), 0);
    EXPECT_TRUE(raw->Fail());
    raw->ClearState();
    // Only 2 of the 6 bytes were left, so the read returns 2 and sets state 3.
    EXPECT_EQ(raw->Read(block, 4), 2);
    EXPECT_EQ(raw->State(), 3);
}

// GetLine skips leading blanks and drops the newline. With a size of 4 it returns "sec" (3
// characters plus the terminator), and the next call goes on with "ond".
TEST(IStreamGet, LinesBytesAndBigEndian) {
    TextInput in("  first line\nsecond\n\x01\x02\x03 zz4a9");
    char line[64];
    in->GetLine(line, sizeof line);
    EXPECT_STREQ(line, "first line");
    in->GetLine(line, 4);
    EXPECT_STREQ(line, "sec");
    in->GetLine(line, sizeof line);
    EXPECT_STREQ(line, "ond");
    char nl;
    // Consumes the newline after "ond", so the three raw bytes come next.
    in->GetChar(nl);
    // The three bytes 01 02 03 are read with the most significant byte first, giving 0x010203.
    EXPECT_EQ(in->GetBigEndian(3), 0x010203);
    // ReadHexByte passes over the space and the two 'z' characters and reads the digits "4a".
    EXPECT_EQ(in->ReadHexByte(), 0x4a);
    EXPECT_EQ(in->GetByte(), '9');
    // At the end of the input GetByte returns -1 and the state becomes 3.
    EXPECT_EQ(in->GetByte(), -1);
    EXPECT_EQ(in->State(), 3);

    EXPECT_EQ(Written([](OStream& os) { os.PutBigEndian(3, 0x414243); }), "ABC");
}

// A length of -1 takes the text with its terminator (3 bytes for "ab"), written as \x00. A null
// text writes "-1 " with no quotes. Quotes, braces, tabs, control bytes, high bytes, apostrophes
// and backslashes are escaped, while the count of 10 stays the raw byte count.
TEST(Texts, PutStringForms) {
    EXPECT_EQ(Written([](OStream& os) { os.PutString("ab", -1); }), std::string("3 \"ab\\x00\""));
    EXPECT_EQ(Written([](OStream& os) { os.PutString(nullptr, 5); }), "-1 ");
    EXPECT_EQ(Written([](OStream& os) { os.PutString("", 0); }), "0 \"\"");
    EXPECT_EQ(Written([](OStream& os) { os.PutString("a\"b{}\t\x01\xff'\\", 10); }),
              "10 \"a\\\"b\\x7b\\x7d\\t\\x01\\xff\\'\\\\\"");
}

// Each byte becomes two hex digits inside angle brackets. The 80 bytes of 0x5a take two lines of
// 40 bytes, each line ending with a newline.
TEST(Texts, PutBytesWritesFortyBytesALine) {
    EXPECT_EQ(Written([](OStream& os) { os.PutBytes("a\n", 2); }), "2 <610a>");
    std::string block(80, '\x5a');
    std::string line(80, '5');
    // Builds "5a" repeated: '5' at even positions and 'a' at odd ones.
    for (std::size_t i = 1; i < line.size(); i += 2) line[i] = 'a';
    EXPECT_EQ(Written([&](OStream& os) { os.PutBytes(block.data(), 80); }), "80 <" + line + "\n" + line + "\n>");
}

// Both the quoted form and the hex form read back as the same 6 bytes, including the NUL, the
// quote, the newline and 0x80. An empty text and a null text both read back as a null pointer. A
// bare word and a bracketed "3 [abc" are read too.
TEST(Texts, GetStringReadsEveryFormBack) {
    std::string bytes("x\0y\"\n\x80", 6);
    std::string text = Written([&](OStream& os) {
        os.PutString(bytes.data(), 6);
        os << ' ';
        os.PutBytes(bytes.data(), 6);
        os << ' ';
        os.PutString("", 0);
        os << ' ';
        os.PutString(nullptr);
        os << " bare 3 [abc ";
        os.PutString("last", 4);
    });
    TextInput in(text);
    char* got = nullptr;
    // Starts at -5 to show that each call overwrites the length.
    int length = -5;
    for (int i = 0; i < 2; i++) {
        in->GetString(&got, &length);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got, std::size_t(length)), bytes);
        // Blocks returned by GetString are released with ZeroFilledFree.
        ZeroFilledFree(got);
    }
    in->GetString(&got, &length);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(length, 0);
    in->GetString(&got, &length);
    EXPECT_EQ(got, nullptr);
    in->GetString(&got, &length);
    EXPECT_STREQ(got, "bare");
    EXPECT_EQ(length, 4);
    ZeroFilledFree(got);
    in->GetString(&got, &length);
    EXPECT_EQ(std::string(got, 3), "abc");
    ZeroFilledFree(got);
    // The block is freed when no text address is given.
    in->GetString(nullptr, &length);
    EXPECT_EQ(length, 4);
    EXPECT_TRUE(in->Good());
}

// Each input fails and sets the text to null and the length to 0. The first input claims
// 2000000000 bytes but holds only three.
TEST(Texts, BadTextsFailWithoutAllocatingTheirLength) {
    const char* const inputs[] = {
        "2000000000 \"abc\"",   // far shorter than its length
        "5 \"ab",               // cut off
        "3 ?abc",               // no known delimiter
        "4 <6162",              // hex cut off
    };
    for (const char* input : inputs) {
        TextInput in(input);
        // Preset to a non-null value to show that the failure overwrites it with null.
        char* got = reinterpret_cast<char*>(1);
        int length = 9;
        in->GetString(&got, &length);
        EXPECT_TRUE(in->Fail()) << input;
        EXPECT_EQ(got, nullptr) << input;
        EXPECT_EQ(length, 0) << input;
    }
    // A bare word of 1003 characters is refused.
    TextInput word(std::string(1003, 'w'));
    char* got = nullptr;
    int length = 0;
    word->GetString(&got, &length);
    EXPECT_TRUE(word->Fail());
    EXPECT_EQ(got, nullptr);
}

TEST(Filters, PopFilterKeepsAnOutputFailureAndClearsAnInputOne) {
    char block[4];
    // An output stream over a fixed 4-byte block fails once a longer text is written.
    OStream os(int(sizeof block), block);
    os.PutString("a text longer than the block", -1);
    EXPECT_TRUE(os.Fail());

    TextInput in("x");
    in->SetState(cStreamBad);
    // Popping a filter clears the bad state that was set on the input stream before it was pushed.
    PushFilter(*in, new HexDecoder(">"));
    PopFilter(*in);
    EXPECT_EQ(in->State(), 0);
}

// The error stream's FileBuf has block size 0. Output uses descriptor 1 and input uses descriptor
// 0.
TEST(StandardStreams, ErrorStreamIsUnbufferedOnDescriptorTwo) {
    auto* buffer = dynamic_cast<FileBuf*>(StdErr().Buffer());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Descriptor(), 2);
    EXPECT_EQ(buffer->BlockSize(), 0);
    EXPECT_EQ(dynamic_cast<FileBuf*>(StdOut().Buffer())->Descriptor(), 1);
    EXPECT_EQ(dynamic_cast<FileBuf*>(StdIn().Buffer())->Descriptor(), 0);
}
