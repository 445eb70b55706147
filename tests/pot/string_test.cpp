// String handles: set, append, split, join, strip, character access and
// sub-strings, with the reports of their misuse.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "pot_test_util.h"
#include "report_capture.h"

namespace {

// Set with a count copies only that many bytes, and each Append overload adds to the end. The
// count in the last Append keeps only one '!', so the length is 5 + 2 + 5 + 1 = 13.
TEST(PotStringOps, SetAndAppend) {
    PotString s;
    EXPECT_EQ(s.Type(), ePotString);
    EXPECT_EQ(s.Length(), 0);
    s.Set("hello", 4);
    EXPECT_TRUE(s == "hell");
    s.Append('o');
    s.Append(", ");
    s.Append(Pot("world"));
    s.Append("!!!", 1);
    EXPECT_TRUE(s == "hello, world!");
    EXPECT_TRUE(s.IsSame(Pot("hello, world!")));   // still interned
    EXPECT_EQ(s.Length(), 13);

    // A string made from a null Pot starts with no text, and Append still works on it.
    PotString null{Pot()};
    null.Append("abc", 2);
    EXPECT_TRUE(null == "ab");

    // Embedded NULs: the length counts, the text stops at the NUL.
    PotString withNul;
    withNul.Append("a\0b", 3);
    EXPECT_EQ(withNul.Length(), 3);
    EXPECT_STREQ(withNul.AsString(), "a");

    // From here on every report is collected, so its message, origin and level can be checked.
    ReportCapture capture;
    // Set with a non-string value is reported with the Append wording and keeps the old text, as
    // the check after the next report shows.
    s.Set(Pot(5));
    EXPECT_EQ(capture.last().message, "PotString::Append(Pot&) parameter not a string");
    EXPECT_EQ(capture.last().origin, "PotError");
    EXPECT_EQ(capture.last().level, 1000);
    // Append's own report uses a slightly different wording, so exactly two reports are seen.
    s.Append(Pot(5));
    EXPECT_EQ(capture.last().message, "PotString::Append(Pot&) parameter is not a string");
    EXPECT_EQ(capture.size(), 2u);
    EXPECT_TRUE(s == "hello, world!");
    s.Set(Pot("other"));
    EXPECT_TRUE(s == "other");
}

TEST(PotStringOps, SplitJoinStrip) {
    struct Case {
        const char* text;
        char separator;
        const char* parts;
    };
    // The parts are shown joined with '|', so "a|b|" means three parts with the last one empty. A
    // zero separator splits at runs of whitespace and drops the empty parts.
    const std::vector<Case> cases = {
        {"a,b,", ',', "a|b|"},
        {"", ',', ""},           // one empty element
        {",", ',', "|"},
        {"abc", ',', "abc"},
        {"  two \t words\n ", 0, "two|words"},
        {"   ", 0, ""},
        {"x", 0, "x"},
    };
    for (const Case& c : cases) {
        PotArray parts = PotString(Pot(c.text)).Split(c.separator);
        EXPECT_EQ(parts.Type(), ePotArray);
        EXPECT_EQ(Texts(parts), c.parts) << c.text;
    }
    // The empty text split at ',' still gives one element, but text of blanks only, split with 0,
    // gives none.
    EXPECT_EQ(PotString(Pot("")).Split(',').Len(), 1);
    EXPECT_EQ(PotString(Pot("  ")).Split(0).Len(), 0);

    PotString joined;
    // The empty field between the two commas survives the split, so the join shows a doubled '-'.
    joined.Join(PotString(Pot("a,b,,c")).Split(','), '-');
    EXPECT_TRUE(joined == "a-b--c");
    // Join replaces the text, and an array with no elements joins to the empty text.
    joined.Join(PotArray(1), '-');
    EXPECT_TRUE(joined == "");

    // A first element that is no string is reported and leaves the text.
    PotArray mixed(2);
    mixed.Append(Pot(1));
    mixed.Append(Pot("z"));
    PotString kept(Pot("k"));
    ReportCapture capture;
    // Join first sets the text to the first element. When that element is not a string, "k" stays,
    // and the separator and "z" are appended after it.
    kept.Join(mixed, ':');
    EXPECT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "PotString::Append(Pot&) parameter not a string");
    EXPECT_TRUE(kept == "k:z");

    // The array may hold the string itself.
    PotString self(Pot("me"));
    PotArray holder(1);
    holder.Append(self);
    holder.Append(self);
    // The result "me+me" shows that the elements' text is read even though the array holds the
    // very string being overwritten, twice.
    self.Join(holder, '+');
    EXPECT_TRUE(self == "me+me");

    struct StripCase {
        const char* text;
        const char* stripped;
    };
    // Strip removes leading and trailing blanks, tabs and newlines but keeps the inner space.
    for (const StripCase& c : std::vector<StripCase>{{"  a b \n", "a b"}, {"\t\t", ""}, {"x", "x"}, {"", ""}}) {
        PotString s(Pot(c.text));
        s.Strip();
        EXPECT_TRUE(s == c.stripped) << c.text;
    }
}

TEST(PotStringOps, CharactersAndSubStrings) {
    PotString s(Pot("hello"));
    // At answers 0 for any index outside 0..Length-1, negative ones included.
    EXPECT_EQ(s.At(0), 'h');
    EXPECT_EQ(s.At(4), 'o');
    EXPECT_EQ(s.At(5), 0);
    EXPECT_EQ(s.At(-1), 0);

    struct Case {
        int start, length;
        const char* sub;
    };
    // A negative start counts from the end, so -2 on five characters is 3, giving "lo". A length
    // of -1 runs to the end, and a length past the end is cut. For -7 the start lies 2 before the
    // text, so 2 of the 4 are dropped, giving "he". For INT_MIN it is INT_MIN+5, leaving
    // INT_MAX+INT_MIN+5 = 4, giving "hell".
    const std::vector<Case> cases = {
        {-2, -1, "lo"}, {1, 10, "ello"}, {0, 5, "hello"}, {2, 0, ""}, {4, -1, "o"},
        // Starts that stay outside the text after counting from the end.
        {-10, 3, ""},   {-7, 4, "he"},   {5, 2, ""},      {9, 2, ""},
        {INT_MIN, INT_MAX, "hell"},     {INT_MAX, INT_MAX, ""}, {1, INT_MAX, "ello"},
    };
    ReportCapture capture;
    for (const Case& c : cases) {
        PotString sub = s.GetSub(c.start, c.length);
        EXPECT_EQ(sub.Type(), ePotString);
        EXPECT_TRUE(sub == c.sub) << c.start << "," << c.length << " gave " << sub.AsString();
    }
    // None of these starts or lengths is reported.
    EXPECT_EQ(capture.size(), 0u);

    // A length below -1 is reported, yet the sub-string still runs to the end, as with -1.
    EXPECT_TRUE(s.GetSub(1, -5) == "ello");
    EXPECT_EQ(capture.last().message, "PotString::GetSub len < -1 !!");
    EXPECT_EQ(capture.last().origin, "PotError");
    PotString null{Pot()};
    // GetSub on a null string reports and answers a handle with no implementation.
    EXPECT_TRUE(null.GetSub(0, 1).Impl() == nullptr);
    EXPECT_EQ(capture.last().message, "PotString::GetSub on NULL string");

    PotString t(Pot("abc"));
    t.SetAt(1, 'X');
    EXPECT_TRUE(t == "aXc");
    // Setting a character to 0 cuts the text there, so the length drops to 1.
    t.SetAt(1, 0);
    EXPECT_TRUE(t == "a");
    EXPECT_EQ(t.Length(), 1);
    size_t before = capture.size();
    // After the cut, index 1 lies past the end, so it is reported like -1 and the text stays "a".
    t.SetAt(1, 'y');
    t.SetAt(-1, 'y');
    EXPECT_EQ(capture.size(), before + 2);
    EXPECT_EQ(capture.last().message, "PotString::SetAt index is out of range");
    EXPECT_TRUE(t == "a");
    // SetAt on a null string is reported and leaves the string null.
    null.SetAt(0, 'x');
    EXPECT_EQ(capture.last().message, "PotString::SetAt on NULL string");
    EXPECT_TRUE(null.IsNull());
}

// A string matches a string pattern: a regular expression (Emacs syntax),
// case folded, found anywhere in the text; other types compare as with ==.
TEST(PotStringOps, MatchesPatterns) {
    struct Case {
        Pot value;
        Pot pattern;
        bool matches;
    };
    // "x\\|b" uses the alternation of that syntax. An invalid pattern such as "[unclosed" does not
    // match. A string never matches a number, and two nulls match.
    const Case cases[] = {
        {Pot("Hello World"), Pot("world"), true},
        {Pot("Hello World"), Pot("^world"), false},
        {Pot("Hello World"), Pot("^hel+o"), true},
        {Pot("abc"), Pot("x\\|b"), true},
        {Pot("abc"), Pot("abcd"), false},
        {Pot("abc"), Pot(""), true},
        {Pot("abc"), Pot("[unclosed"), false},
        {Pot("42"), Pot(42), false},
        {Pot(42), Pot(42), true},
        {Pot(42), Pot(43), false},
        {Pot(), Pot(), true},
        {Pot(), Pot("x"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.Matches(c.pattern), c.matches)
            << "'" << c.value.AsString() << "' against '" << c.pattern.AsString() << "'";
    }
}

}  // namespace
