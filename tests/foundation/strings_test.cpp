// Text helpers and the Latin-1 character table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "CharTable.h"
#include "Strings.h"
#include "report_capture.h"

using foundation::form;

// A length of -1 copies the text with its terminator, which is why 4 bytes are compared. A length
// of 2 copies exactly two bytes. A zero length or a null text returns null. Each copy is released
// with free.
TEST(Strings, StrSaveCopiesWholeTextOrExactBytes) {
    char* whole = StrSave("abc", -1);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::memcmp(whole, "abc", 4), 0);
    char* two = StrSave("abc", 2);
    EXPECT_EQ(std::memcmp(two, "ab", 2), 0);
    EXPECT_EQ(StrSave("abc", 0), nullptr);
    EXPECT_EQ(StrSave(nullptr, -1), nullptr);
    std::free(whole);
    std::free(two);
}

// Lengths of 2 compare "ab" with "ab", so the cases are equal. A null text equals "" and sorts
// before "a".
TEST(Strings, StrCompare) {
    struct Case {
        const char* a;
        int la;
        const char* b;
        int lb;
        int sign;
    } cases[] = {
        {"ab", -1, "abc", -1, -1}, {"abc", -1, "ab", -1, 1}, {"abc", -1, "abc", -1, 0}, {"abd", -1, "abc", -1, 1},
        {"abX", 2, "abY", 2, 0},   {nullptr, -1, "", -1, 0}, {nullptr, -1, "a", -1, -1}, {"b", -1, "a", -1, 1},
    };
    for (const Case& c : cases) {
        int r = StrCompare(c.a, c.la, c.b, c.lb);
        // Reduces the result to -1, 0 or 1 so that only its sign is checked.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " vs " << c.b;
    }
    // The fold table maps each lowercase ASCII letter to its uppercase form and leaves every other
    // byte alone. Passed as the last argument, it makes "Hello" and "hELLO" equal.
    unsigned char fold[256];
    for (int i = 0; i < 256; i++) fold[i] = (unsigned char)((i >= 'a' && i <= 'z') ? i - 32 : i);
    EXPECT_EQ(StrCompare("Hello", -1, "hELLO", -1, fold), 0);
    // A count of 3 compares only "abc". A count of -1 compares the whole texts, where 'X' sorts
    // before 'Y'.
    EXPECT_EQ(StrCompareN("abcX", "abcY", 3), 0);
    EXPECT_LT(StrCompareN("abcX", "abcY", -1), 0);
}

// Each call to form returns a different position, so the first result stays readable after the
// second call.
TEST(Strings, FormRotatesAndKeepsEarlierResults) {
    const char* first = form("%d-%s", 42, "x");
    std::string firstCopy = first;
    const char* second = form("%s", "second");
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, firstCopy.c_str());
    EXPECT_STREQ(second, "second");
    // Many results: the buffer wraps but every result is whole.
    for (int i = 0; i < 100; i++) {
        std::string expected(900, char('a' + i % 26));
        EXPECT_EQ(std::string(form("%s", expected.c_str())), expected);
    }
}

// A 3000-character result raises a single report at level 3000 from "form" and is cut to 1024
// characters; the next call works normally.
TEST(Strings, FormOverflowIsReportedFatalAndCut) {
    ReportCapture capture;
    std::string big(3000, 'q');
    const char* r = form("%s", big.c_str());
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().level, 3000);
    EXPECT_EQ(capture.last().origin, "form");
    EXPECT_EQ(capture.last().message, "buffer overflow");
    EXPECT_EQ(std::strlen(r), 1024u);
    EXPECT_STREQ(form("%s", "after"), "after");
}

TEST(Strings, ReplaceHelpers) {
    ReportCapture capture;
    char* var = nullptr;
    strreplace(&var, "one", -1);
    EXPECT_STREQ(var, "one");
    // Passing a null text leaves the variable as it was.
    strreplace(&var, nullptr, -1);   // leaves it
    EXPECT_STREQ(var, "one");
    strfreplace(&var, "%s-%d", "two", 2);
    EXPECT_STREQ(var, "two-2");
    std::string longText(5000, 'z');
    // strfreplace keeps at most 999 characters of a longer result.
    strfreplace(&var, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(var), 999u);
    std::free(var);
    EXPECT_TRUE(capture.all().empty());

    // A null variable address returns null and reports the replacement text and its length at
    // level 3000.
    EXPECT_EQ(strreplace(nullptr, "x", 1), nullptr);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "s == 0, replace: x l: 1");
    EXPECT_EQ(capture.last().level, 3000);

    char* p = StrPrintf("%s", std::string(3000, 'p').c_str());
    // StrPrintf keeps at most 1999 characters.
    EXPECT_EQ(std::strlen(p), 1999u);
    std::free(p);
}

// Cases for StrUnescape: an unknown escape such as \q and a trailing backslash stay as written,
// and "\x" with no digits gives a NUL. Octal escapes take at most three digits, so \1234 is 1*64 +
// 2*8 + 3 = 83, which is 'S', followed by '4'. Hex escapes stop at the first non-hex character.
TEST(Strings, EscapeAndUnescape) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"\\x41", "A"},          {"a\\nb", "a\nb"},      {"\\101\\0", std::string("A\0", 2)},
        {"\\q", "\\q"},          {"end\\", "end\\"},     {"\\x", std::string("\0", 1)},
        {"\\t\\\"\\\\", "\t\"\\"}, {"\\1234", "S4"},     {"\\xffz", "\xffz"},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        StrUnescape(buf);
        size_t len = std::strlen(buf);
        // strlen stops at an embedded NUL, so when the expected text ends in NUL its full size is
        // compared.
        if (c.out.size() && c.out.back() == '\0') len = c.out.size();
        EXPECT_EQ(std::string(buf, len), c.out) << c.in;
    }

    struct Esc {
        unsigned char byte;
        const char* text;
    } escapes[] = {{0, "\\0"}, {'\t', "\\t"}, {'\r', "\\r"}, {'a', "a"}, {' ', " "}, {'~', "~"},
                   {7, "\\x07"}, {127, "\\x7f"}, {0xe9, "\\xe9"}};
    // CharEscape keeps printable bytes, names \0, \t and \r, writes other bytes as two lowercase
    // hex digits, and returns the end of what it wrote.
    for (const Esc& e : escapes) {
        char buf[8];
        char* end = CharEscape(e.byte, buf);
        EXPECT_STREQ(buf, e.text) << int(e.byte);
        EXPECT_EQ(end, buf + std::strlen(e.text));
    }

    char out[8];
    // The quote gets a backslash before it, and the return value is the 4 characters written.
    EXPECT_EQ(StrEscapeChars("a\"b", out, sizeof out, "\"", '\\'), 4);
    EXPECT_STREQ(out, "a\\\"b");
    // Ten characters do not fit in 8 bytes. The call returns -1, and the buffer holds the first 7
    // characters and a terminator.
    EXPECT_EQ(StrEscapeChars("abcdefghij", out, sizeof out, "", '\\'), -1);
    EXPECT_STREQ(out, "abcdefg");
}

// NthToken counts tokens from 0. An index past the last token gives null, as does text with no
// separator at all. Two separators in a row give an empty token. Each result is released with
// free.
TEST(Strings, TokensAndSmallHelpers) {
    struct Case {
        const char* text;
        char sep;
        int n;
        const char* token;
    } cases[] = {{"a:b:c", ':', 0, "a"}, {"a:b:c", ':', 2, "c"}, {"a:b:c", ':', 3, nullptr},
                 {"abc", ':', 0, nullptr}, {"a::c", ':', 1, ""}};
    for (const Case& c : cases) {
        char* t = NthToken(c.text, c.sep, c.n);
        if (c.token == nullptr)
            EXPECT_EQ(t, nullptr) << c.text << " " << c.n;
        else {
            ASSERT_NE(t, nullptr) << c.text << " " << c.n;
            EXPECT_STREQ(t, c.token);
        }
        std::free(t);
    }
    // The list of choices ends with a null pointer.
    EXPECT_TRUE(StrIsOneOf("b", "a", "b", (const char*)nullptr));
    EXPECT_FALSE(StrIsOneOf("z", "a", "b", (const char*)nullptr));
    char buf[5];
    // StrCopyN copies size - 1 characters and adds a terminator.
    EXPECT_STREQ(StrCopyN(buf, "abcdefgh", sizeof buf), "abcd");
    char text[] = "a.b.c";
    // Returns the number of replacements, here 2. Replacing '\0' changes nothing and returns 0.
    EXPECT_EQ(StrReplaceChar(text, '.', '/'), 2);
    EXPECT_STREQ(text, "a/b/c");
    EXPECT_EQ(StrReplaceChar(text, '\0', 'x'), 0);
    EXPECT_STREQ(StrRemoveChar("a-b-c", '-'), "abc");
    // Space, tab, backspace, CR and LF are trimmed, while form feed and vertical tab are kept.
    EXPECT_STREQ(TrimSpaceCopy(" \t\b pad me \r\n"), "pad me");
    EXPECT_STREQ(TrimSpaceCopy("\fkept\v"), "\fkept\v");
    char up[] = "MiXeD1";
    EXPECT_STREQ(StrToUpper(up), "MIXED1");
    EXPECT_STREQ(StrToLower(up), "mixed1");
    char overlap[] = "abcdef";
    // The copy runs correctly over overlapping ranges: "abcd" moves one place right, giving
    // "aabcdf".
    MemCopy(overlap + 1, overlap, 4);
    EXPECT_STREQ(overlap, "aabcdf");
}

// HashString is checked against the ELF hash in the lambda below. For "ab" that is 97 * 16 + 98 =
// 1650.
TEST(Strings, HashStringIsTheElfHash) {
    auto elf = [](const char* s) {
        unsigned h = 0, g;
        for (; *s; s++) {
            h = (h << 4) + (unsigned char)*s;
            if ((g = h & 0xF0000000u)) h ^= g >> 24;
            h &= ~g;
        }
        return h;
    };
    EXPECT_EQ(HashString(""), 0u);
    EXPECT_EQ(HashString("a"), 97u);
    EXPECT_EQ(HashString("ab"), 97u * 16 + 98);
    const char* longer = "a rather long text that folds its top bits many times";
    EXPECT_EQ(HashString(longer), elf(longer));
    // Each step clears the top four bits, so the hash never exceeds 0x0FFFFFFF.
    EXPECT_LE(HashString(longer), 0x0FFFFFFFu);
}

TEST(CharTable, NamesClassesAndDigits) {
    EXPECT_STREQ(CharName(32), "space");
    EXPECT_STREQ(CharName(34), "quotedbl");
    EXPECT_STREQ(CharName(65), "A");
    EXPECT_STREQ(CharName(126), "asciitilde");
    EXPECT_STREQ(CharName(233), "eacute");
    EXPECT_STREQ(CharName(254), "thorn");
    // Code 255, negative codes, control codes such as 10 and unnamed codes such as 150 have no
    // name.
    EXPECT_EQ(CharName(255), nullptr);
    EXPECT_EQ(CharName(-1), nullptr);
    EXPECT_EQ(CharName(10), nullptr);
    EXPECT_EQ(CharName(150), nullptr);
    EXPECT_EQ(CharByName("exclam"), 34);   // code + 1
    EXPECT_EQ(CharByName("nosuch"), -1);

    struct Case {
        int code;
        int bits;
    } cases[] = {
        {-1, 0},
        {0, eCharControl | eCharAscii | eCharBreak},
        {'\t', eCharSpace | eCharControl | eCharAscii | eCharBreak},
        {' ', eCharSpace | eCharBlank | eCharAscii | eCharBreak},
        {'-', eCharPunct | eCharAscii | eCharBreak},
        {'_', eCharPunct | eCharIdent | eCharAscii},
        {'7', eCharDigit | eCharHexDigit | eCharAscii},
        {'F', eCharUpper | eCharHexDigit | eCharAscii},
        {'g', eCharLower | eCharAscii},
        {0xC9, eCharUpper},
        {0xE9, eCharLower},
        {0xD7, eCharPunct},
        {0x85, eCharControl},
    };
    // CharClass returns a set of bits: 0 for -1 and for 300. Latin-1 letters are upper or lower
    // without eCharAscii, 0xD7 is punctuation, and 0x85 is a control code.
    for (const Case& c : cases)
        EXPECT_EQ(CharClass(c.code), c.bits) << c.code;
    EXPECT_EQ(CharDigitValue('9'), 9);
    // Letters count as digits above 9 ('b' is 11, 'F' is 15); 'g' gives 0.
    EXPECT_EQ(CharDigitValue('b'), 11);
    EXPECT_EQ(CharDigitValue('F'), 15);
    EXPECT_EQ(CharDigitValue('g'), 0);
    EXPECT_EQ(CharClass(300), 0);
}
