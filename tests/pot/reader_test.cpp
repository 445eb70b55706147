// PotReader::Read: the format it picks, and the QuarnAnyIO reader.
#include <gtest/gtest.h>

#include <string>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "PotConvert.h"
#include "PotFormat.h"
#include "PotImpl.h"
#include "PotPbf.h"
#include "Stream.h"
#include "format_test_util.h"

namespace {

// Pairs the value a read returns with its message, because a read can report an error and still
// return a partial value.
struct Result {
    Pot value;
    std::string message;   // the holder's message, "" when none
};

// Reads from the text's own buffer without copying; the const_cast only fits IStream's parameter
// type. The message is set only when errors.HasError() reports an error.
Result Read(const std::string& text) {
    IStream stream(int(text.size()), const_cast<char*>(text.data()));
    PotReadErrors errors;
    Result r;
    r.value = PotReader::Read(stream, nullptr, &errors);
    if (errors.HasError()) r.message = errors.Message().AsString();
    return r;
}

// Prints the value through PotToString and drops its final character, which the expected texts
// leave out. A missing value prints as nil.
std::string Text(const Pot& value) {
    std::string s = PotToString(value, false).AsString();
    s.pop_back();
    return s;
}

TEST(PotReaderDispatch, PicksTheFormat) {
    struct Case {
        std::string text;
        const char* value;
        const char* message;
    } cases[] = {
        {"# comment\n! another\n  5", "5", ""},
        // Blanks are skipped only before the first comment line.
        {"# comment\n  # indented\n5", "array (\n\t\"indented\",\n\t5\n)",
         "2: ERROR Unexpected Token '#':\n# indented\n^ Unexpected Token '#'\n"},
        {"//Any:AnyPrettyIO \narray (1)", "array (\n\t1\n)", ""},
        {"/first line\n//Any:AnyPrettyIO \n7", "7", ""},
        {"/first line\n\n//Any:AnyPrettyIO \n7", "nil", "PotReader::Read cooky is wrong"},
        // A one-word first line: its line feed ends the word, so the search
        // skips the whole second line.
        {"/word\n//Any:AnyPrettyIO \n8", "nil", "PotReader::Read cooky is wrong"},
        {"/word\nskipped\n//Any:AnyPrettyIO \n8", "8", ""},
        {"first line\n//Any:AnyPrettyIO \n7", "array (\n\t\"first\",\n\t\"line\",\n\t7\n)", ""},
        {"//Any:Unknown\n1", "nil", "PotReader::Read no reader found"},
        {"@!OIO\n//Any:QuarnAnyIO\n[ 1 2 ]", "array (\n\t1,\n\t2\n)", ""},
        {"\xF1\x41\x01", "nil", "Unknown format!"},
        {"(", "nil", "1: ERROR Unexpected Token '(':\n(\n^ Unexpected Token '('\n"},
        {"x", "\"x\"", ""},
    };
    // The value and the message are both checked, since a case such as the indented comment
    // reports an error yet still returns an array.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Result r = Read(c.text);
        EXPECT_EQ(Text(r.value), c.value);
        EXPECT_EQ(r.message, c.message);
    }
    // The buffer is appended as a NUL-terminated text. This works only because the encoding F1 51
    // 01 FF 0F 0E 04 01 61 04 01 10 holds no zero byte. The PBF is found after the comment line.
    char* bytes = PbfEncode(ArrayOf({Pot(1), Pot("a")}));
    Result r = Read(std::string("# pbf follows\n") + bytes);
    CLib::Free(bytes);
    EXPECT_EQ(Text(r.value), "array (\n\t1,\n\t\"a\"\n)");
    EXPECT_EQ(r.message, "");
    // The PBF decoder's own message comes back with the prefix "PBF: ".
    r = Read("\xF1\x51\x01\xFF\x0F");
    EXPECT_EQ(r.message, "PBF: input ends inside a container");
}

// The text reader's messages count lines from the start of the text: the
// comment lines and the header line taken before it starts are counted too.
TEST(PotReaderDispatch, MessagesCountTheLinesTakenBeforeTheReader) {
    struct Case {
        std::string text;
        const char* line;   // the head of the message
    } cases[] = {
        {"(", "1: ERROR"},
        {"//Any:AnyPrettyIO \n(", "2: ERROR"},
        {"//Any:AnyPrettyIO \n\n\n  (", "4: ERROR"},
        {"# one\n! two\n\n//Any:AnyPrettyIO \n\n(", "6: ERROR"},
        {"/first line\n//Any:AnyPrettyIO \narray (1,\n(", "4: ERROR"},
        {"# one\n\n  (", "3: ERROR"},
        {"//Any:AnyPrettyIO \r\n\r\n(", "3: ERROR"},
        {"# one\r\n# two\r\n(", "3: ERROR"},
    };
    // Only the head of the message is compared. A CR LF pair counts as one line, as the last two
    // cases show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Result r = Read(c.text);
        EXPECT_EQ(r.message.substr(0, std::string(c.line).size()), c.line) << r.message;
    }
    // The registered reader starts from the top again for the next text.
    EXPECT_EQ(Read("//Any:AnyPrettyIO (").message.substr(0, 8), "1: ERROR");
}

TEST(PotReaderDispatch, RegistryTakesTenNames) {
    // The readers are registered by the first read, so a throwaway read comes before the lookups.
    Read("1");   // fills the table with its two readers
    ASSERT_NE(PotReaderRegistry::At(0), nullptr);
    // Readers are listed in registration order, QuarnAnyIO first, and the slot after the last one
    // is null.
    EXPECT_STREQ(PotReaderRegistry::At(0)->Name(), "QuarnAnyIO");
    EXPECT_STREQ(PotReaderRegistry::At(1)->Name(), "AnyPrettyIO");
    EXPECT_EQ(PotReaderRegistry::At(2), nullptr);
}

// Prepends the header line that selects the QuarnAnyIO reader.
Result Quarn(const std::string& body) { return Read("//Any:QuarnAnyIO\n" + body); }

TEST(PotQuarnAnyIO, Values) {
    struct Case {
        const char* text;
        const char* value;
        const char* message;
    } cases[] = {
        {"[ 1 ]", "1", ""},
        {"[ 1 2 ]", "array (\n\t1,\n\t2\n)", ""},
        {"[ ]", "nil", ""},
        {"[ T TRUE F FALSE N NULL ]", "array (\n\ttrue,\n\ttrue,\n\tfalse,\n\tfalse\n)", ""},
        {"[ -12 D2.5 \"a\\\"b\\\\c\\d\" ]", "array (\n\t-12,\n\t2.5,\n\t\"a\\\"b\\\\c\"\n)", ""},
        {"[ /3 7 8 ]", "array (\n\tnil,\n\tnil,\n\tnil,\n\t7,\n\t8\n)", ""},
        {"{ \"a\" [ 1 ] \"b\" [ 2 3 ] }", "struct (\n\ta : 1,\n\tb : array (\n\t\t2,\n\t\t3\n\t)\n)", ""},
        {"< \"Pt\" \"x\" [ 4 ] \"y\" N >", "Pt (\n\tx : 4\n)", ""},
        {"[ # \"Desc\" # 5 ]", "array (\n\tnil,\n\t5\n)", ""},
        {"[ ! 3 \"s\" 5 ]", "array (\n\tstruct ( ),\n\t5\n)", ""},
        {"[ P ]", "PROXY()", ""},
        {"schema.file [ 1 2 ]", "array (\n\t1,\n\t2\n)", ""},
        {"schema [ 1 ]", "nil", "QuarnPotReader '.' expected for schema filename"},
        {"[ ? ]", "nil", "QuarnPotReader::ReadPot() Default Executed"},
        {"[ \"abc", "nil", "QuarnPotReader::ReadStr eof or !good"},
        {"[ 1 2", "array (\n\t1,\n\t2\n)", "QuarnPotReader::ReadPot() Default Executed"},
        {"[ /2147483647 1 ]", "nil", "QuarnPotReader array index out of range"},
        {"[ /1000001 1 ]", "nil", "QuarnPotReader array index out of range"},
        {"", "nil", ""},
    };
    // A one-element array reads as the element itself and an empty one as nil. /n jumps to index
    // n, so /3 leaves three nil places before 7.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Result r = Quarn(c.text);
        EXPECT_EQ(Text(r.value), c.value);
        EXPECT_EQ(r.message, c.message);
    }
    // The largest accepted index is 1000000, which makes an array of 1000001 elements; /1000001 is
    // already out of range.
    Result r = Quarn("[ /1000000 1 ]");
    EXPECT_EQ(r.value.Len(), 1000001);
    EXPECT_EQ(r.message, "");
    // 3000 open brackets exceed the nesting limit, and the read ends with the nesting message.
    std::string deep(3000, '[');
    r = Quarn(deep);
    EXPECT_EQ(r.message, "QuarnPotReader values nest too deep");
}

TEST(PotQuarnAnyIO, AnUnregisteredReaderWantsItsHeader) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"//Pot:QuarnAnyIO [ 1 2 ]", "array (\n\t1,\n\t2\n)"},
        {"//Pot:QuarnAnyIO myschema [ 3 4 ]", "array (\n\t3,\n\t4\n)"},
        {"//Pot:Other [ 1 2 ]", "nil"},
        {"[ 1 2 ]", "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new reader is made for each case. Used outside the registry, it needs its own
        // //Pot:QuarnAnyIO header and returns nil without it.
        QuarnPotReader reader;
        std::string text = c.text;
        IStream stream(int(text.size()), const_cast<char*>(text.data()));
        EXPECT_EQ(Text(reader.Read(stream, nullptr)), c.value);
        // The depth must be back at zero after each read, whether the read found a value or not.
        EXPECT_EQ(reader.depth, 0);
    }
}

TEST(PotConversions, TextAndBytes) {
    PotDict d = DictOf({{"k", ArrayOf({Pot(1), Pot("two")})}});
    // With flags 0 the text begins with the AnyPrettyIO header line, which lets PotFromText find
    // its reader again.
    PotString text = PotToText(d, 0);
    EXPECT_EQ(std::string(text.AsString()).rfind("//Any:AnyPrettyIO \n", 0), 0u);
    EXPECT_EQ(PotFromText(text.AsString(), nullptr).Compare(d), 0);
    // cAnyPrettyPbf gives PBF bytes instead, which start with F1 51 and read back to an equal
    // dictionary.
    PotString bytes = PotToText(d, cAnyPrettyPbf);
    EXPECT_EQ((unsigned char)bytes.AsString()[0], 0xF1);
    EXPECT_EQ((unsigned char)bytes.AsString()[1], 0x51);
    EXPECT_EQ(PotFromText(bytes.AsString(), nullptr).Compare(d), 0);
    // A read that reports gives its message.
    EXPECT_STREQ(PotFromText("//Any:Nothing", nullptr).AsString(), "PotReader::Read no reader found");

    // A text of exactly 4096 bytes and one of 10000 bytes both come back whole from
    // PotReadWholeStream.
    std::string exact(4096, 'x');
    IStream stream(int(exact.size()), const_cast<char*>(exact.data()));
    EXPECT_EQ(PotReadWholeStream(stream).Length(), 4096);
    std::string longer(10000, 'y');
    IStream stream2(int(longer.size()), const_cast<char*>(longer.data()));
    EXPECT_EQ(std::string(PotReadWholeStream(stream2).AsString()), longer);

    // With an eight-byte buffer and these arguments, the hook writes only the type word struct.
    char buffer[8];
    PotPrintHook(buffer, sizeof buffer, &d, 1, false);
    EXPECT_STREQ(buffer, "struct");
    // The object text of a value is its text without header.
    EXPECT_STREQ(d.Impl()->AsString(), "struct (\n\tk : array (\n\t\t1,\n\t\t\"two\"\n\t)\n)\n");
}

}  // namespace
