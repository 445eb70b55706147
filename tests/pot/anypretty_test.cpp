// AnyPrettyIO: the writer byte-exact, the reader's tokens, grammar and
// positioned messages, and definitions and imports through a context.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AnyPrettyIO.h"
#include "PotContext.h"
#include "PotConvert.h"
#include "format_test_util.h"

namespace {

// Adds the no-header flag to whatever flags are passed, so expected texts start at the value
// itself rather than at the "//Any:AnyPrettyIO" line that ExampleWithHeader shows; every result
// still ends with a newline.
std::string Write(const Pot& value, int flags = 0) {
    return PotToText(value, flags | cAnyPrettyNoHeader).AsString();
}

struct Parsed {
    Pot value;
    std::string errors;
};

// Uses a new reader on each call, so error text from one parse never shows up in the next. Only
// the define and import tests pass a context.
Parsed Parse(const std::string& text, PotContextImpl* context = nullptr) {
    AnyPrettyIOReader reader;
    Parsed p;
    p.value = reader.Parse(text.data(), int(text.size()), context);
    p.errors = reader.ErrorText();
    return p;
}

// The slots come out sorted by key (flag, list, name), not in the order DictOf was given them. The
// header line ends with a space, and nested values indent one tab per level.
TEST(PotAnyPrettyWriter, ExampleWithHeader) {
    PotDict d = DictOf({{"name", Pot("x")}, {"flag", Pot(Pot::TrueImpl())}, {"list", ArrayOf({Pot(1), Pot(2.5)})}});
    EXPECT_EQ(std::string(PotToString(d, true).AsString()),
              "//Any:AnyPrettyIO \n"
              "struct (\n"
              "\tflag : true,\n"
              "\tlist : array (\n"
              "\t\t1,\n"
              "\t\t2.5\n"
              "\t),\n"
              "\tname : \"x\"\n"
              ")\n");
}

// Integral doubles keep ".0", so they read back as doubles. Infinities are written as 1e999. NaN
// and an error without the errors flag are written as nil. A newline is written as a backslash
// followed by a real newline, and other control bytes and high bytes use \x hex.
TEST(PotAnyPrettyWriter, ScalarsEscapesAndEmptyContainers) {
    struct Case {
        Pot value;
        const char* text;
    } cases[] = {
        {Pot(F()->SharedNull()), "nil\n"},
        {Pot(Pot::FalseImpl()), "false\n"},
        {Pot(-42), "-42\n"},
        {Pot(3.0), "3.0\n"},
        {Pot(-3.0), "-3.0\n"},
        {Pot(2.5), "2.5\n"},
        {Pot(1e20), "1e+20\n"},
        {Pot(HUGE_VAL), "1e999\n"},
        {Pot(-HUGE_VAL), "-1e999\n"},
        {Pot(std::nan("")), "nil\n"},
        {Pot("a\b\t\n\v\f\r\"\\~\x01\xff"), "\"a\\b\\t\\\n\\v\\f\\r\\\"\\\\~\\x01\\xff\"\n"},
        {ArrayOf({}), "array ( )\n"},
        {PotDict(), "struct ( )\n"},
        {PotProxy(nullptr, false), "PROXY()\n"},
        {PotError(), "nil\n"},
    };
    // SCOPED_TRACE labels each failure with its expected text, since the values themselves have no
    // printable name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Write(c.value), c.text);
    }
}

// The longest key, long_name, sets the padding at 9 characters. Quoted keys are padded as if
// unquoted, with the quotes on top, so their colon sits two columns later. Keys are quoted when
// they are empty, start with a digit, hold a space, or are a keyword such as nil or array.
TEST(PotAnyPrettyWriter, KeysAlignQuoteAndFlagsChooseSlots) {
    PotDict d = DictOf({{"zz", Pot(1)},
                        {"a b", Pot(2)},
                        {"9x", Pot(3)},
                        {"", Pot(4)},
                        {"nil", Pot(5)},
                        {"array", Pot(6)},
                        {"long_name", Pot(7)}});
    // Keys pad to the longest key's own length; quotes come on top.
    EXPECT_EQ(Write(d),
              "struct (\n"
              "\t\"\"          : 4,\n"
              "\t\"9x\"        : 3,\n"
              "\t\"a b\"       : 2,\n"
              "\t\"array\"     : 6,\n"
              "\tlong_name : 7,\n"
              "\t\"nil\"       : 5,\n"
              "\tzz        : 1\n"
              ")\n");
    // Every key reads back.
    Parsed back = Parse(Write(d));
    EXPECT_EQ(back.errors, "");
    // Compare returns 0 for equal values, so every quoted key parsed back to the same dictionary.
    EXPECT_EQ(back.value.Compare(d), 0);

    // The default writer drops only the nil slot b. cAnyPrettyNils writes it as nil.
    // cAnyPrettySparse also drops the zero, empty-string, 0.0 and false slots, which leaves just
    // a.
    PotDict sparse = DictOf({{"a", Pot(1)}, {"b", Pot()}, {"c", Pot(0)}, {"d", Pot("")}, {"e", Pot(0.0)},
                             {"f", Pot(Pot::FalseImpl())}});
    EXPECT_EQ(Write(sparse), "struct (\n\ta : 1,\n\tc : 0,\n\td : \"\",\n\te : 0.0,\n\tf : false\n)\n");
    EXPECT_EQ(Write(sparse, cAnyPrettyNils),
              "struct (\n\ta : 1,\n\tb : nil,\n\tc : 0,\n\td : \"\",\n\te : 0.0,\n\tf : false\n)\n");
    // The comma before an unwritten last slot stays.
    EXPECT_EQ(Write(sparse, cAnyPrettySparse), "struct (\n\ta : 1,\n)\n");
    // A dictionary whose only slot is nil gives "struct (\n)", not the "struct ( )" form of a
    // truly empty dictionary.
    EXPECT_EQ(Write(DictOf({{"a", Pot()}})), "struct (\n)\n");

    PotError error(PotString(Pot("POT_VALUE_ERROR")), Pot("seven"));
    // With cAnyPrettyErrors, an error is written as a POT_ERROR block whose TYPE and VALUE keys
    // pad to VALUE's five characters.
    EXPECT_EQ(Write(ArrayOf({error}), cAnyPrettyErrors),
              "array (\n\tPOT_ERROR (\n\t\tTYPE  : \"POT_VALUE_ERROR\",\n\t\tVALUE : \"seven\"\n\t)\n)\n");

    // A frame is written under its own class name in place of struct.
    PotFrame frame("Point");
    frame.AtSlotPut(PotSlot("x"), Pot(1));
    EXPECT_EQ(Write(frame), "Point (\n\tx : 1\n)\n");
}

// At 256 nested arrays, the innermost value is replaced by a quoted recursion message. The loop at
// 373 shows that 255 levels are still written in full.
TEST(PotAnyPrettyWriter, RecursionMessageAtDepth256) {
    Pot value = Pot(1);
    for (int i = 0; i < 256; i++) value = ArrayOf({value});
    std::string text = Write(value);
    EXPECT_NE(text.find("\"<<Error: recursion level overrun : 256>>\""), std::string::npos);
    EXPECT_EQ(text.find("1"), text.find("1 : 256"));   // the int itself is not written
    Pot shallow = Pot(1);
    for (int i = 0; i < 255; i++) shallow = ArrayOf({shallow});
    EXPECT_EQ(Write(shallow).find("<<Error"), std::string::npos);
}

// A single top-level value stands alone, several gather into an array, and empty text reads as
// nil. Keywords are case-sensitive: True and Nil become strings, while NULL reads as nil. Integers
// outside the int range clamp to the int limits, and "1e" splits into the int 1 and the word "e".
TEST(PotAnyPrettyReader, TokensAndGrammar) {
    struct Case {
        const char* text;
        const char* written;   // the value read, written back; "-" for none
        const char* errors;
    } cases[] = {
        {"", "nil", ""},
        {"-- only a comment\n//Any:AnyPrettyIO \n\t$%&*^ ", "nil", ""},
        {"1 2 3", "array (\n\t1,\n\t2,\n\t3\n)", ""},
        {"5", "5", ""},
        {"array (5)", "array (\n\t5\n)", ""},
        {"array (1, 2, 3,)", "array (\n\t1,\n\t2,\n\t3\n)", ""},
        {"array (, 1)", "array (\n\t1\n)", ""},
        {"array ( )", "array ( )", ""},
        {"// note", "\"note\"", ""},
        {"truex nil1 True TRUE Nil", "array (\n\t\"truex\",\n\t\"nil1\",\n\t\"True\",\n\t\"TRUE\",\n\t\"Nil\"\n)", ""},
        {"true false nil NULL", "array (\n\ttrue,\n\tfalse,\n\tnil,\n\tnil\n)", ""},
        {"1. .5 1e5 -2.5E-1", "array (\n\t1.0,\n\t0.5,\n\t100000.0,\n\t-0.25\n)", ""},
        {"1e", "array (\n\t1,\n\t\"e\"\n)", ""},
        {"99999999999 -99999999999", "array (\n\t2147483647,\n\t-2147483648\n)", ""},
        {"'a''b'", "array (\n\t\"a\",\n\t\"b\"\n)", ""},
        {"\"x\\\ny\" 'it\"s' \"\\101\\x41\\q\"", "array (\n\t\"x\\\ny\",\n\t\"it\\\"s\",\n\t\"AA\\\\q\"\n)", ""},
        {"\"abc\n", "\"abc\"", "1: ERROR Unterminated string:\n\"abc\n^ Unterminated string\n"},
        {"- 3", "3", "1: ERROR Unexpected Token '-':\n- 3\n^ Unexpected Token '-'\n"},
        {"struct (a : 1, b)", "struct (\n\ta : 1\n)",
         "1: ERROR Expected ':'!:\nstruct (a : 1, b)\n                ^ Expected ':'!\n"
         "1: ERROR Unexpected end of file!:\nstruct (a : 1, b)\n                 ^ Unexpected end of file!\n"},
        {"Point (x : 1)", "Point (\n\tx : 1\n)", ""},
        {"\"my frame\" (x : 2)", "\"my frame\" (\n\tx : 2\n)", ""},
        {"array 5", "5", "1: ERROR Expected '('!:\narray 5\n      ^ Expected '('!\n"},
        // A bad key ends the body and is consumed; the rest stands at the top.
        {"struct (1 : 2)", "array (\n\tstruct ( ),\n\t2\n)",
         "1: ERROR Unexpected Token '1':\nstruct (1 : 2)\n        ^ Unexpected Token '1'\n"
         "1: ERROR Unexpected Token ':':\nstruct (1 : 2)\n          ^ Unexpected Token ':'\n"
         "1: ERROR Unexpected Token ')':\nstruct (1 : 2)\n             ^ Unexpected Token ')'\n"},
        {"a\0b", "array (\n\t\"a\",\n\t\"b\"\n)", "1: ERROR NUL byte in text:\na b\n ^ NUL byte in text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // The C string literal for this case stops at the NUL byte, so the text is rebuilt with
        // length 3 to include it. In the message, the NUL is shown as a space.
        if (text == "a") text = std::string("a\0b", 3);
        Parsed p = Parse(text);
        std::string written = Write(p.value);
        // Drops the newline that Write always adds, because the table's texts omit it.
        written.pop_back();
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(p.errors, c.errors);
    }
}

TEST(PotAnyPrettyReader, ErrorLinesCountCrLfOnceAndKeepTabs) {
    Parsed p = Parse("1\r\n2\r\n\t\t)x");
    EXPECT_EQ(p.errors, "3: ERROR Unexpected Token ')':\n\t\t)x\n\t\t^ Unexpected Token ')'\n");
    p = Parse("1\n2\n  ;");
    EXPECT_EQ(p.errors, "3: ERROR Unexpected Token ';':\n  ;\n  ^ Unexpected Token ';'\n");
    // Once more than 2000 characters are held, later errors are dropped.
    p = Parse(std::string(500, ';'));
    EXPECT_GT(p.errors.size(), 2000u);
    EXPECT_LT(p.errors.size(), 2000u + 2 * 500 + 100);
}

TEST(PotAnyPrettyReader, DoublesAndDeepTextsReadBack) {
    for (double d : {3.0, -3.0, 2.5, 1e20, HUGE_VAL, -HUGE_VAL, 1e-300}) {
        Parsed p = Parse(Write(Pot(d)));
        // Checking the type as well as the value shows that 3.0 does not come back as the int 3.
        EXPECT_EQ(p.value.Type(), ePotDouble);
        EXPECT_EQ(p.value.AsDouble(), d);
    }
    std::string deep(5000, '[');
    std::string text;
    // 5000 unclosed "array (" openings go past the reader's nesting bound, which it reports as an
    // error.
    for (int i = 0; i < 5000; i++) text += "array (";
    Parsed p = Parse(text);
    EXPECT_NE(p.errors.find("Values nest too deep"), std::string::npos);
}

class PotAnyPrettyContext : public ::testing::Test {
protected:
    // The fixture's context uses a dummy IO manager, so its reads can define names but have no
    // files to import.
    PotContext context{MakeDummyIOManager(), MakeStdIndexManager(), nullptr};
    PotContextImpl* Impl() { return context.Impl(); }
};

TEST_F(PotAnyPrettyContext, DefinesNamesAndTheirErrors) {
    // Redefining a name is reported, but the later definition wins, so X reads as 2. The caret at
    // column 28 falls on the ';' that ends the second define.
    Parsed p = Parse("define X as 1; define X as 2; X", Impl());
    EXPECT_EQ(p.value.AsInt(), 2);
    EXPECT_EQ(p.errors, "1: ERROR Overwriting define X:\ndefine X as 1; define X as 2; X\n"
                        "                            ^ Overwriting define X\n");
    p = Parse("Y", Impl());
    // An undefined name reads as nil and is reported where it stands.
    EXPECT_TRUE(p.value.IsNull());
    EXPECT_EQ(p.errors, "1: ERROR Undefined name Y:\nY\n^ Undefined name Y\n");
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"define 1 as 2;", "Identifier expected!"},
        {"define Z is 2;", "'as' expected!"},
        {"define Z as 2 3", "';' expected!"},
    };
    for (const Case& c : cases) {
        p = Parse(c.text, Impl());
        EXPECT_NE(p.errors.find(c.message), std::string::npos) << c.text;
        // A malformed define must leave no index entry for Z, whichever part of the define is
        // wrong.
        EXPECT_FALSE(context.HasIndex(Pot("Z")));
    }
}

TEST_F(PotAnyPrettyContext, ImportsGoThroughTheStore) {
    // The store reads files through a path IO manager with an empty search path, and the import
    // finds defs.pot through RegisterFile.
    PotContext store(MakePathIOManager(new PotSearchPath(Pot(""), Pot(""))), MakeStdIndexManager(), nullptr);
    PotContext::RegisterFile(Pot("defs.pot"), Pot("define A as 10; define B as 20;"));
    Parsed p = Parse("import.file(\"defs.pot\")\narray (A, B)", store.Impl());
    EXPECT_EQ(p.errors, "");
    EXPECT_EQ(Write(p.value), "array (\n\t10,\n\t20\n)\n");
    p = Parse("1 import.file(\"defs.pot\")", store.Impl());
    // An import after a value is reported, because imports are accepted only before any value.
    EXPECT_NE(p.errors.find("Import is not at the beginning of file"), std::string::npos);
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"import file", "'.' expected!"},
        {"import.fil", "'file' expected!"},
        {"import.file(3)", "string expected!"},
        {"import.file(\"x\"", "')' expected!"},
    };
    for (const Case& c : cases) {
        p = Parse(c.text, store.Impl());
        EXPECT_NE(p.errors.find(c.message), std::string::npos) << c.text;
    }
    // Empties the store's contents before the test ends.
    store.SetContents(Pot());
}

}  // namespace
