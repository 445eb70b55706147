// Regular expressions in Emacs syntax: matches, searches over one and two
// texts, registers, clamping, compile errors, negation and streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ObjInt.h"
#include "OrdColl.h"
#include "RegularExp.h"
#include "report_capture.h"
#include "streams/stream_test_util.h"

namespace {

using streams_test::TextInput;
using streams_test::Written;

TEST(RegularExp, MatchesAtAStart) {
    struct Case {
        const char* pattern;
        bool fold;
        const char* text;
        int start;
        int length;
        int expected;
    };
    const std::vector<Case> cases = {
        {"a+", false, "aaab", 0, -1, 3},
        {"a+", false, "baaa", 0, -1, -1},
        {"a+", false, "baaa", 1, -1, 3},
        {"a+", false, "aaab", 0, 2, 2},          // the length bounds the text
        {"a+", false, "aaab", -5, -1, 3},        // a negative start counts as 0
        {"a+", false, "aaab", 0, -7, -1},        // a negative length counts as 0
        {"abc", true, "ABC", 0, -1, 3},
        {"abc", true, "AbC", 0, -1, 3},
        {"abc", false, "AbC", 0, -1, -1},
        {"ab\\|cd", false, "cdx", 0, -1, 2},     // alternative
        {"a|b", false, "a|b", 0, -1, 3},         // a plain bar is literal
        {"\\(ab\\)+", false, "ababa", 0, -1, 4},
        {"\\<foo\\>", false, "foo bar", 0, -1, 3},
        {"\\<foo\\>", false, "food", 0, -1, -1},
        {"[0-9]*", false, "abc", 0, -1, 0},
    };
    for (const Case& c : cases) {
        ET_RegularExp re(c.pattern, c.fold, false);
        ASSERT_EQ(re.CompileError(), nullptr) << c.pattern;
        EXPECT_EQ(re.Match(c.text, c.start, c.length), c.expected) << c.pattern << " on " << c.text;
    }
}

TEST(RegularExp, GroupsFillTheRegisters) {
    ET_RegularExp re("\\([a-z]+\\)=\\([0-9]+\\)\\(;\\)?");
    RegExpRegisters regs;
    ASSERT_EQ(re.Match("key=42", 0, -1, &regs), 6);
    EXPECT_EQ(regs.start[0], 0);
    EXPECT_EQ(regs.end[0], 6);
    EXPECT_EQ(regs.start[1], 0);
    EXPECT_EQ(regs.end[1], 3);
    EXPECT_EQ(regs.start[2], 4);
    EXPECT_EQ(regs.end[2], 6);
    EXPECT_EQ(regs.start[3], -1);   // the optional group took no part

    // More groups than registers: the first ten are filled, nothing beyond.
    std::string many;
    for (int i = 0; i < 12; i++) many += "\\(x\\)";
    ET_RegularExp wide(many.c_str());
    ASSERT_EQ(wide.Match("xxxxxxxxxxxx", 0, -1, &regs), 12);
    EXPECT_EQ(regs.start[9], 8);
    EXPECT_EQ(regs.end[9], 9);
}

TEST(RegularExp, SearchesForwardAndBackward) {
    ET_RegularExp abc("abc");
    int length = -7;
    EXPECT_EQ(abc.Search("xxabc", &length, 0, -1, 2147483647), 2);
    EXPECT_EQ(length, 3);
    ET_RegularExp zz("zz");
    EXPECT_EQ(zz.Search("xxabc", &length, 0, -1, 2147483647), -1);
    // A start beyond the text starts at its last character.
    ET_RegularExp c("c");
    EXPECT_EQ(c.Search("xxabc", &length, 99, -1, 5), 4);
    EXPECT_EQ(abc.Search("xxabcabc", &length, 3, -1, 2147483647), 5);
    EXPECT_EQ(abc.Search("xxabcabc", &length, 0, -1, 1), -1);   // range ends before 2
    EXPECT_EQ(abc.Search("xxabc", &length, -4, -1, 2), 2);

    ET_RegularExp word("[a-z]+");
    EXPECT_EQ(word.SearchBackward("ab cd ef", &length, 8, -1, 2147483647), 7);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(word.SearchBackward("ab cd ef", &length, 5, -1, 2147483647), 4);
    EXPECT_EQ(abc.SearchBackward("abcxx", &length, 99, -1, 2147483647), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(abc.SearchBackward("abcxx", &length, 4, -1, 3), -1);
}

TEST(RegularExp, TwoTextsAsOne) {
    ET_RegularExp re("lo wo");
    EXPECT_EQ(re.Match2("hello", " world", -1, -1, 3, 99), 5);
    EXPECT_EQ(re.Match2("hello", " world", -1, -1, 3, 7), -1);   // stop cuts the match
    int length = 0;
    EXPECT_EQ(re.Search2("hello", -1, " world", -1, 0, 99, nullptr, &length), 3);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(re.Search2("hello", -1, " world", -1, 0, 6, nullptr, &length), -1);   // would end past 6
    EXPECT_EQ(re.SearchBackward2("hello", -1, " world", -1, 99, 99, nullptr, &length), 3);
    EXPECT_EQ(length, 5);
    RegExpRegisters regs;
    ET_RegularExp group("l\\(o w\\)o");
    EXPECT_EQ(group.SearchBackward2("hello", 5, " world", 6, 10, 10, &regs, &length), 3);
    EXPECT_EQ(regs.start[1], 4);
    EXPECT_EQ(regs.end[1], 7);
}

TEST(RegularExp, CompileErrorsAndRecompiling) {
    ET_RegularExp bad("\\(a");
    ASSERT_NE(bad.CompileError(), nullptr);
    EXPECT_STREQ(bad.Pattern(), "\\(a");
    int length = 0;
    EXPECT_LT(bad.Match("a"), 0);
    EXPECT_EQ(bad.Search("(a", &length), -1);
    bad.SetPattern("a", false, false);
    EXPECT_EQ(bad.CompileError(), nullptr);
    EXPECT_EQ(bad.Match("a"), 1);

    // No pattern: the empty pattern, matching the empty prefix.
    ET_RegularExp none(nullptr, true, true);
    EXPECT_STREQ(none.Pattern(), "");
    EXPECT_EQ(none.Match("abc"), 0);

    // The value library's use: one object, its pattern changed per test.
    ET_RegularExp re(nullptr, true, true);
    re.SetPattern("abc", true, true);
    const char* kept = re.Pattern();
    re.SetPattern("abc", true, true);
    EXPECT_EQ(re.Pattern(), kept);   // same text and flags: nothing recompiled
    EXPECT_EQ(re.Match("ABC"), 3);
    re.SetPattern("abc", false, true);
    EXPECT_NE(re.Pattern(), kept);
    EXPECT_EQ(re.Match("ABC"), -1);
    re.SetPattern(nullptr, false, true);
    EXPECT_STREQ(re.Pattern(), "");
}

TEST(RegularExp, MatcherServices) {
    ET_RegularExp digits("[0-9]*");
    EXPECT_FALSE(digits.MatchString("abc", 0));
    EXPECT_TRUE(digits.MatchString("12a", 0));
    EXPECT_FALSE(digits.MatchString("", 0));
    EXPECT_FALSE(digits.MatchString(nullptr, 0));

    ET_OrdCollection from, into;
    ET_ObjInt a(12), b(-1), c(7);
    from.Add(&a);
    from.Add(&b);
    from.Add(&c);
    digits.Select(&from, &into);
    ASSERT_EQ(into.Size(), 2);
    EXPECT_EQ(into.At(0), &a);
    EXPECT_EQ(into.At(1), &c);
    EXPECT_STREQ(digits.WordPatternFormat(), "\\<%s\\>");

    ReportCapture capture;
    Matcher plain;
    EXPECT_FALSE(plain.MatchString("x", 0));
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "abstract method called");
    EXPECT_EQ(capture.last().origin, "Matcher::MatchString");
}

TEST(RegularExp, ForbiddenCopiesAndSmartPatterns) {
    ReportCapture capture;
    ET_RegularExp re("a");
    ET_RegularExp copy(re);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().origin, "RegularExp::RegularExp(const RegularExp&)");
    EXPECT_EQ(capture.last().message, "not allowed to use this method");
    EXPECT_LT(copy.Match("a"), 0);
    copy = re;
    EXPECT_EQ(capture.last().origin, "RegularExp::operator= (const RegularExp&)");

    SmartRegularExp smart("[0-9]+");
    ET_RegularExp* first = smart.Get();
    EXPECT_EQ(smart.Get(), first);
    EXPECT_TRUE(first->CaseFold());
    EXPECT_EQ(first->Match("123x"), 3);
    EXPECT_EQ(gFloatPattern.Get()->Match("-1.5e+3x"), 7);
    EXPECT_EQ(gIntegerPattern.Get()->Match("+42."), 3);
}

TEST(RegularExp, SplitNegation) {
    bool negated = true;
    EXPECT_EQ(SplitNegation(nullptr, &negated), nullptr);
    EXPECT_FALSE(negated);
    EXPECT_STREQ(SplitNegation("!foo", &negated), "foo");
    EXPECT_TRUE(negated);
    EXPECT_STREQ(SplitNegation("\\!foo", &negated), "!foo");
    EXPECT_FALSE(negated);
    EXPECT_STREQ(SplitNegation("\\foo", &negated), "\\foo");
    EXPECT_FALSE(negated);
}

TEST(RegularExp, StreamRoundTrip) {
    ET_RegularExp re("a\\(b\\|c\\)", true, false);
    std::string text = Written([&](OStream& os) { os << static_cast<Object*>(&re); });
    EXPECT_NE(text.find(" 10 \"a\\\\(b\\\\|c\\\\)\\x00\" 1 0 }"), std::string::npos) << text;
    TextInput in(text);
    ET_RegularExp* back = nullptr;
    *in >> back;
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->Pattern(), "a\\(b\\|c\\)");
    EXPECT_TRUE(back->CaseFold());
    EXPECT_FALSE(back->Fastmap());
    EXPECT_EQ(back->Match("AC"), 2);
    // The inspector text is the pattern, cut to the buffer and terminated.
    struct Case {
        int length;
        const char* text;
    } cases[] = {{1, ""}, {4, "a\\("}, {9, "a\\(b\\|c\\"}, {10, "a\\(b\\|c\\)"}, {12, "a\\(b\\|c\\)"}};
    for (const Case& c : cases) {
        char inspected[16];
        std::memset(inspected, 'X', sizeof inspected);
        inspected[sizeof inspected - 1] = 0;
        back->InspectorString(inspected, c.length);
        EXPECT_STREQ(inspected, c.text) << c.length;
        EXPECT_EQ(inspected[c.length], 'X') << c.length;   // nothing written past it
    }
    delete back;
}

std::string Repeated(const std::string& piece, int n) {
    std::string all;
    for (int i = 0; i < n; i++) all += piece;
    return all;
}

// Anchored and long patterns of the ordinary kinds survive their stream, as
// written and as deep copies (which go through a stream too).
TEST(RegularExp, OrdinaryPatternsSurviveTheirStream) {
    std::string keywords;
    for (int i = 0; i < 18; i++) keywords += (i ? "\\|" : "") + std::string("keyword") + char('a' + i);
    std::string manyKeywords;
    for (int i = 0; i < 400; i++) manyKeywords += (i ? "\\|" : "") + std::string("kw") + std::to_string(i);
    struct Case {
        std::string pattern;
        std::string text;   // matches as a whole
    };
    const Case cases[] = {
        {"^[ \t]*\\(subroutine\\|function\\|program\\|module\\)[ \t]+\\([a-z_][a-z0-9_]*\\)",
         "  function area_of"},
        {"^/usr/local/share/quarn/projects/\\([a-z]+\\)/src/[a-z_]+\\.f90$",
         "/usr/local/share/quarn/projects/demo/src/main_loop.f90"},
        {Repeated("abcdefghi", 8) + "$", Repeated("abcdefghi", 8)},   // 72 characters, then the end
        {"^\\(" + keywords + "\\)$", "keywordr"},
        {"^\\<\\(" + manyKeywords + "\\)\\>", "kw399"},         // a few KiB
        {Repeated("[a-z]", 4000), Repeated("q", 4000)},
    };
    for (const Case& c : cases) {
        ET_RegularExp re(c.pattern.c_str(), true, true);
        ASSERT_EQ(re.CompileError(), nullptr) << c.pattern;
        const char* text = c.text.c_str();
        const int whole = int(c.text.size());
        ASSERT_EQ(re.Match(text), whole) << c.pattern;

        TextInput in(Written([&](OStream& os) { os << static_cast<Object*>(&re); }));
        ET_RegularExp* back = nullptr;
        *in >> back;
        ASSERT_NE(back, nullptr) << c.pattern;
        EXPECT_FALSE(in->Fail()) << c.pattern;
        EXPECT_STREQ(back->Pattern(), c.pattern.c_str());
        EXPECT_TRUE(back->CaseFold());
        EXPECT_TRUE(back->Fastmap());
        EXPECT_EQ(back->Match(text), whole) << c.pattern;
        delete back;

        Object* copy = re.DeepClone();
        ASSERT_NE(copy, nullptr) << c.pattern;
        auto* clone = static_cast<ET_RegularExp*>(copy);
        EXPECT_STREQ(clone->Pattern(), c.pattern.c_str());
        EXPECT_EQ(clone->Match(text), whole) << c.pattern;
        delete copy;
    }
}

// The stream text of an ET_RegularExp entry whose pattern is the given text
// (written with a placeholder pattern, which is then put in its place, so
// that the pattern is never compiled here).
std::string EntryWithPattern(const std::string& pattern) {
    ET_RegularExp placeholder("P", false, false);
    std::string text = Written([&](OStream& os) { os << static_cast<Object*>(&placeholder); });
    const std::string written = " 2 \"P\\x00\"";
    std::size_t at = text.find(written);
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) return text;
    std::string escaped;
    for (char c : pattern) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text.replace(at, written.size(), " " + std::to_string(pattern.size() + 1) + " \"" + escaped + "\\x00\"");
}

ET_RegularExp* ReadEntry(const std::string& text, bool* failed) {
    TextInput in(text);
    ET_RegularExp* back = nullptr;
    *in >> back;
    *failed = in->Fail();
    return back;
}

// Patterns on which the C library's compiler takes gigabytes or minutes
// make the read of their stream fail at once, leaving nothing behind (the
// sanitizer build sees a leak); patterns of the ordinary kinds, and long
// ones, are read and compiled as before.
TEST(RegularExp, StreamPatternsBeyondTheCompilersBound) {
    const std::string refused[] = {
        "a" + Repeated("+", 40),                                    // each '+' doubles the compiled pattern
        "x*+",                                                      // stacked repetition operators
        "x?*",
        Repeated("\\(", 30) + "a" + Repeated("\\)+", 30),            // nested '+'
        "\\(\\(a*\\|c\\)*\\b\\)*",                                // an assertion repeated
        "\\(" + Repeated("\\(", 6) + "\\b\\(a*\\|c\\)*" + Repeated("\\)*", 6) + "\\)",
        "\\b\\B\\b\\B\\b",                                           // five assertions in a row
        "^" + Repeated("\\(", 40) + "a" + Repeated("\\)*", 40) + "$",  // assertions beside deep repetitions
        Repeated("\\|a", 3000),                                      // an alternation taking 70 MB
        Repeated("a", 70000),                                        // beyond the length bound
        // A bracket whose "[:" is no character class ends at its first ']':
        // the stacked '+' after it count.
        "[[:]a" + Repeated("+", 24),
        // What may match the empty text, repeated or made optional, and two
        // empty alternatives: after an assertion the compiler copies them
        // over and over (a gigabyte, or minutes).
        Repeated("\\(a*\\|b\\)*", 40),
        "^" + Repeated("\\(a*\\)?", 200),
        "^" + Repeated("\\(a*\\|b*\\)", 100),
        Repeated("\\b[a-z]*", 40),                                  // assertions in a row: half a gigabyte
        Repeated("\\(\\<[a-z]+\\>[ ,]*\\)*", 200),                // each assertion copies the rest: 90 MB
        Repeated("\\(", 300) + "a" + Repeated("\\)", 300),           // nested beyond the bound
        "\\(\\(a\\|b\\)\\2\\)*",                                     // back-references under a repetition
        "\\(a*\\)\\1*",
    };
    for (const std::string& pattern : refused) {
        bool failed = false;
        ET_RegularExp* back = ReadEntry(EntryWithPattern(pattern), &failed);
        EXPECT_TRUE(failed) << pattern;
        EXPECT_EQ(back, nullptr) << pattern;
        delete back;
    }

    const std::string read[] = {
        "a\\(b\\|c\\)+",
        "\\(+\\|-\\)?[0-9]*\\(\\.[0-9]*\\)?\\([eE]\\(+\\|-\\)?[0-9]*\\)?",
        "^\\<foo\\>$",
        "[*+?]*x\\*\\+",                 // operators in a bracket or quoted are characters
        "*a",                              // an operator with nothing before it is a character
        Repeated("abcdefgh", 250),         // a long text
        Repeated("a", 5000),
        Repeated("\\|a", 300),              // an empty alternative beside 300 others
        "[[:]a+",                          // a bracket of '[' and ':', then a+
        "\\([a-z]+, *\\)*[a-z]+",            // repetitions inside repetitions that read
        "^\\(\\<[a-z]+\\>[ ,]*\\)*$",
    };
    for (const std::string& pattern : read) {
        bool failed = true;
        ET_RegularExp* back = ReadEntry(EntryWithPattern(pattern), &failed);
        EXPECT_FALSE(failed) << pattern;
        ASSERT_NE(back, nullptr) << pattern;
        EXPECT_STREQ(back->Pattern(), pattern.c_str());
        EXPECT_EQ(back->CompileError(), nullptr) << pattern;
        ET_RegularExp direct(pattern.c_str(), false, false);
        std::string sample = "foo abcdefgh xx 12.5e3 ab";
        EXPECT_EQ(back->Match(sample.c_str(), 0), direct.Match(sample.c_str(), 0)) << pattern;
        int a = 0, b = 0;
        EXPECT_EQ(back->Search(sample.c_str(), &a), direct.Search(sample.c_str(), &b)) << pattern;
        EXPECT_EQ(a, b) << pattern;
        delete back;
    }
}

}  // namespace
