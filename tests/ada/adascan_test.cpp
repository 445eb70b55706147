// Token tables of the Ada scanner and the prescan scanner, through the
// adascan dump: every token with the attribute's line and column, its
// offsets, code, name and identifier text; the scanner's messages in
// between; the unit's comment symbols at the end.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ada_test_util.h"

namespace {

using namespace std::string_literals;
using adatest::ScanText;

// One row of the table: the name doubles as the test's name, args go to adascan before the file's
// path, source is written to a fresh t.adb, and expected is the whole dump, standard error
// included, so any stray message or an appended "exit status" line fails the case.
struct ScanCase {
  const char* name;
  std::vector<std::string> args;
  std::string source;
  std::string expected;
};
// Shown by name wherever a failure names the case.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

// In each token line the offsets start at one and end one past the token's last character ("Begin"
// is 1..6), identifier text is upper-cased, and _EndOfFile repeats the offsets of the last token
// read, or 0..0 when no token was read. Message lines give line and column; comment lines come
// last.
const ScanCase kCases[] = {
    {"ReservedWordsInAnyCase", {}, "Begin BEGIN begin Foo FOO foo_Bar",
     "0,0 1..6 278 BEGiN\n"
     "0,0 7..12 278 BEGiN\n"
     "0,0 13..18 278 BEGiN\n"
     "0,0 19..22 338 identifier \"FOO\"\n"
     "0,0 23..26 338 identifier \"FOO\"\n"
     "0,0 27..34 338 identifier \"FOO_BAR\"\n"
     "1,34 27..34 0 _EndOfFile\n"},
    {"Ada83WordsAreIdentifiers", {"-8"}, "tagged Tagged abstract aliased protected requeue until is",
     "0,0 1..7 338 identifier \"TAGGED\"\n"
     "0,0 8..14 338 identifier \"TAGGED\"\n"
     "0,0 15..23 338 identifier \"ABSTRACT\"\n"
     "0,0 24..31 338 identifier \"ALIASED\"\n"
     "0,0 32..41 338 identifier \"PROTECTED\"\n"
     "0,0 42..49 338 identifier \"REQUEUE\"\n"
     "0,0 50..55 338 identifier \"UNTIL\"\n"
     "0,0 56..58 299 IS\n"
     "1,58 56..58 0 _EndOfFile\n"},
    {"Ada95Words", {}, "tagged until xor abort",
     "0,0 1..7 326 TAGGED\n"
     "0,0 8..13 331 UNTIL\n"
     "0,0 14..17 336 XOR\n"
     "0,0 18..23 268 ABORT\n"
     "1,23 18..23 0 _EndOfFile\n"},
    {"CharacterLiteralAfterName", {}, "X'('a')",
     "0,0 1..2 338 identifier \"X\"\n"
     "0,0 2..5 337 char_lit\n"
     "0,0 5..6 338 identifier \"A\"\n"
     "0,0 6..7 257 TIC\n"
     "0,0 7..8 41 )\n"
     "1,8 7..8 0 _EndOfFile\n"},
    {"NumericLiterals", {}, "16#ff# 2#1010_1010# 16#F.F#E-2 1E5 1_000.000_1 16#GZ# 1__0 1..10 1.0e+3 7E",
     "0,0 1..7 340 numeric_lit\n"
     "0,0 8..20 340 numeric_lit\n"
     "0,0 21..31 340 numeric_lit\n"
     "0,0 32..35 340 numeric_lit\n"
     "0,0 36..47 340 numeric_lit\n"
     "0,0 48..54 340 numeric_lit\n"
     "0,0 55..56 340 numeric_lit\n"
     "   1, 56: Error       illegal character: _\n"
     "   1, 57: Error       illegal character: _\n"
     "1,57 58..59 340 numeric_lit\n"
     "1,57 60..61 340 numeric_lit\n"
     "1,57 61..63 258 DOT_DOT\n"
     "1,57 63..65 340 numeric_lit\n"
     "1,57 66..72 340 numeric_lit\n"
     "1,57 73..74 340 numeric_lit\n"
     "1,57 74..75 338 identifier \"E\"\n"
     "1,75 74..75 0 _EndOfFile\n"},
    {"OperatorSymbolAfterFunctionOnly", {}, "function \"+\" (A : T) return T; X := \"+\" & \"a\"\"b\";",
     "0,0 1..9 294 FUNCTION\n"
     "0,0 10..13 339 char_string \"\\\"+\\\"\"\n"
     "0,0 14..15 40 (\n"
     "0,0 15..16 338 identifier \"A\"\n"
     "0,0 17..18 58 :\n"
     "0,0 19..20 338 identifier \"T\"\n"
     "0,0 20..21 41 )\n"
     "0,0 22..28 321 RETURN\n"
     "0,0 29..30 338 identifier \"T\"\n"
     "0,0 30..31 59 ;\n"
     "0,0 32..33 338 identifier \"X\"\n"
     "0,0 34..36 266 IS_ASSIGNED\n"
     "0,0 37..40 339 char_string \"X\"\n"
     "0,0 41..42 38 &\n"
     "0,0 43..49 339 char_string \"X\"\n"
     "0,0 49..50 59 ;\n"
     "1,50 49..50 0 _EndOfFile\n"},
    {"Delimiters", {}, "a..b<<c>>d<>e<=f**g/=h>=i:=j=>k&l(m)n*o+p,q-r.s/t:u;v<w=x>y|z",
     "0,0 1..2 338 identifier \"A\"\n0,0 2..4 258 DOT_DOT\n0,0 4..5 338 identifier \"B\"\n"
     "0,0 5..7 259 LT_LT\n0,0 7..8 338 identifier \"C\"\n0,0 8..10 264 GT_GT\n"
     "0,0 10..11 338 identifier \"D\"\n0,0 11..13 260 BOX\n0,0 13..14 338 identifier \"E\"\n"
     "0,0 14..16 261 LT_EQ\n0,0 16..17 338 identifier \"F\"\n0,0 17..19 262 EXPON\n"
     "0,0 19..20 338 identifier \"G\"\n0,0 20..22 263 NE\n0,0 22..23 338 identifier \"H\"\n"
     "0,0 23..25 265 GE\n0,0 25..26 338 identifier \"I\"\n0,0 26..28 266 IS_ASSIGNED\n"
     "0,0 28..29 338 identifier \"J\"\n0,0 29..31 267 RIGHT_SHAFT\n0,0 31..32 338 identifier \"K\"\n"
     "0,0 32..33 38 &\n0,0 33..34 338 identifier \"L\"\n0,0 34..35 40 (\n0,0 35..36 338 identifier \"M\"\n"
     "0,0 36..37 41 )\n0,0 37..38 338 identifier \"N\"\n0,0 38..39 42 *\n0,0 39..40 338 identifier \"O\"\n"
     "0,0 40..41 43 +\n0,0 41..42 338 identifier \"P\"\n0,0 42..43 44 ,\n0,0 43..44 338 identifier \"Q\"\n"
     "0,0 44..45 45 -\n0,0 45..46 338 identifier \"R\"\n0,0 46..47 46 .\n0,0 47..48 338 identifier \"S\"\n"
     "0,0 48..49 47 /\n0,0 49..50 338 identifier \"T\"\n0,0 50..51 58 :\n0,0 51..52 338 identifier \"U\"\n"
     "0,0 52..53 59 ;\n0,0 53..54 338 identifier \"V\"\n0,0 54..55 60 <\n0,0 55..56 338 identifier \"W\"\n"
     "0,0 56..57 61 =\n0,0 57..58 338 identifier \"X\"\n0,0 58..59 62 >\n0,0 59..60 338 identifier \"Y\"\n"
     "0,0 60..61 124 |\n0,0 61..62 338 identifier \"Z\"\n1,62 61..62 0 _EndOfFile\n"},
    // "-- hi" from offset 10 makes the comment 10..15; "-- note" without a
    // final line end is two hyphens and an identifier.
    {"CommentsAndLastLineWithoutLineFeed", {}, "Alph := 1-- hi\nB\n-- note",
     "0,0 1..5 338 identifier \"ALPH\"\n"
     "0,0 6..8 266 IS_ASSIGNED\n"
     "0,0 9..10 340 numeric_lit\n"
     "1,15 16..17 338 identifier \"B\"\n"
     "2,2 18..19 45 -\n"
     "2,2 19..20 45 -\n"
     "2,2 21..25 338 identifier \"NOTE\"\n"
     "3,8 21..25 0 _EndOfFile\n"
     "comment 10..15\n"},
    {"IfdefDefinedSkipsElse", {"-DDEBUG"}, "#ifdef DEBUG\nA\n#else\nB\n#endif\n",
     "1,13 14..15 338 identifier \"A\"\n"
     "6,1 14..15 0 _EndOfFile\n"
     "comment 16..30\n"},
    {"IfdefUndefinedSkipsThen", {}, "#ifdef DEBUG\nA\n#else\nB\n#endif\n",
     "3,6 22..23 338 identifier \"B\"\n"
     "6,1 22..23 0 _EndOfFile\n"
     "comment 1..21\n"},
    {"IfdefOtherNameIsUndefined", {"-Ddebug", "-DOTHER"}, "#ifdef DEBUG\nA\n#endif\n",
     "4,1 0..0 0 _EndOfFile\n"
     "comment 1..22\n"},
    {"IfndefDefined", {"-DDEBUG"}, "#ifndef DEBUG\nA\n#endif\nC",
     "3,7 24..25 338 identifier \"C\"\n"
     "4,2 24..25 0 _EndOfFile\n"
     "comment 1..23\n"},
    {"IfndefUndefinedThenElse", {}, "#ifndef X\nA\n#else\nB\n#endif",
     "1,10 11..12 338 identifier \"A\"\n"
     "5,7 11..12 0 _EndOfFile\n"
     "comment 13..27\n"},
    // A region opened inside a skipped one is never read; its #else is ignored.
    {"NestedRegionInsideSkipped", {"-DX"}, "#ifdef NO\n#ifdef X\nA\n#else\nB\n#endif\nC\n#else\nD\n#endif\n",
     "8,6 45..46 338 identifier \"D\"\n"
     "11,1 45..46 0 _EndOfFile\n"
     "comment 1..44\n"},
    {"NestedRegionsRead", {"-DX", "-DY"}, "#ifdef X\n#ifdef Y\nA\n#else\nB\n#endif\nC\n#endif\n",
     "2,9 19..20 338 identifier \"A\"\n"
     "6,7 36..37 338 identifier \"C\"\n"
     "9,1 36..37 0 _EndOfFile\n"
     "comment 21..35\n"},
    {"UnbalancedElseAndEndifIgnored", {}, "#else\nA\n#endif\nB",
     "1,6 7..8 338 identifier \"A\"\n"
     "3,7 16..17 338 identifier \"B\"\n"
     "4,2 16..17 0 _EndOfFile\n"},
    {"ElsewhereIsElseAndIdentifier", {}, "#ifdef X\n#elsewhere\nB\n#endif",
     "1,9 15..20 338 identifier \"WHERE\"\n"
     "2,11 21..22 338 identifier \"B\"\n"
     "4,7 21..22 0 _EndOfFile\n"
     "comment 1..15\n"},
    {"UpperCaseDirectiveIsIllegal", {}, "#IFDEF X\n#endif -- done\n",
     "   1,  1: Error       illegal character: #\n"
     "1,1 2..7 338 identifier \"IFDEF\"\n"
     "1,1 8..9 338 identifier \"X\"\n"
     "3,1 8..9 0 _EndOfFile\n"
     "comment 17..24\n"},
    {"DirectivesWithBlanksAnywhereOnALine", {}, "# \tifdef\t X\nA #endif B\n  #  ifndef X C",
     "2,1 22..23 338 identifier \"B\"\n"
     "2,11 38..39 338 identifier \"C\"\n"
     "3,16 38..39 0 _EndOfFile\n"
     "comment 1..21\n"},
    // Only a comment that begins a skipped line is a comment of its own; a
    // based literal's "#" is illegal there.
    {"SkippedRegionContents", {}, "#ifdef X\n-- own\nY -- part of run\n16#FF# $\n#endif",
     "   4,  3: Error       illegal character: #\n"
     "   4,  6: Error       illegal character: #\n"
     "5,7 0..0 0 _EndOfFile\n"
     "comment 10..16\n"
     "comment 1..49\n"},
    {"RegionOpenAtEndIsDropped", {}, "#ifdef X\nA\n", "3,1 0..0 0 _EndOfFile\n"},
    {"IllegalCharacters", {}, "? X ! $ % @ [ ] \\ ^ ` { } ~ _ \x01 \x7f \x80 \"open\nY",
     "   1,  1: Error       illegal character: ?\n"
     "1,1 3..4 338 identifier \"X\"\n"
     "   1,  5: Error       illegal character: !\n"
     "   1,  7: Error       illegal character: $\n"
     "   1,  9: Error       illegal character: %\n"
     "   1, 11: Error       illegal character: @\n"
     "   1, 13: Error       illegal character: [\n"
     "   1, 15: Error       illegal character: ]\n"
     "   1, 17: Error       illegal character: \\\n"
     "   1, 19: Error       illegal character: ^\n"
     "   1, 21: Error       illegal character: `\n"
     "   1, 23: Error       illegal character: {\n"
     "   1, 25: Error       illegal character: }\n"
     "   1, 27: Error       illegal character: ~\n"
     "   1, 29: Error       illegal character: _\n"
     "   1, 31: Error       illegal character: \x01\n"
     "   1, 33: Error       illegal character: \x7f\n"
     "   1, 35: Error       illegal character: \x80\n"
     "   1, 37: Error       illegal character: \"\n"
     "1,37 38..42 338 identifier \"OPEN\"\n"
     "1,42 43..44 338 identifier \"Y\"\n"
     "2,2 43..44 0 _EndOfFile\n"},
    {"TabsMoveToTheNextStop", {}, "\t?\nab\t?\n12345678\t?\n\t\t?",
     "   1,  9: Error       illegal character: ?\n"
     "1,10 4..6 338 identifier \"AB\"\n"
     "   2,  9: Error       illegal character: ?\n"
     "2,10 9..17 340 numeric_lit\n"
     "   3, 17: Error       illegal character: ?\n"
     "   4, 17: Error       illegal character: ?\n"
     "4,18 9..17 0 _EndOfFile\n"},
    // A NUL byte is skipped: it takes no offset and is written nowhere.
    {"NulByte", {}, "A\0B"s,
     "0,0 1..2 338 identifier \"A\"\n"
     "1,2 2..3 338 identifier \"B\"\n"
     "1,3 2..3 0 _EndOfFile\n"s},
    {"EmptyFile", {}, "", "1,1 0..0 0 _EndOfFile\n"},
    // Matches that run out of text before they end give way to shorter
    // ones: a comment needs its line end, a character literal its closing
    // mark, a based number its closing "#", an exponent its digits, an
    // identifier no trailing underscore. NUL bytes inside strings and
    // comments belong to them.
    {"CommentWithoutLineEndAtTheEnd", {}, "A --x",
     "0,0 1..2 338 identifier \"A\"\n"
     "0,0 3..4 45 -\n"
     "0,0 4..5 45 -\n"
     "0,0 5..6 338 identifier \"X\"\n"
     "1,6 5..6 0 _EndOfFile\n"},
    {"TicAtTheEnd", {}, "A 'b",
     "0,0 1..2 338 identifier \"A\"\n"
     "0,0 3..4 257 TIC\n"
     "0,0 4..5 338 identifier \"B\"\n"
     "1,5 4..5 0 _EndOfFile\n"},
    {"ShortMatches", {}, "16#AB 2#1#E+ 1.5E- \"x\0y\" x_\n-- c\0d\n"s,
     "0,0 1..3 340 numeric_lit\n"
     "   1,  3: Error       illegal character: #\n"
     "1,3 4..6 338 identifier \"AB\"\n"
     "1,3 7..11 340 numeric_lit\n"
     "1,3 11..12 338 identifier \"E\"\n"
     "1,3 12..13 43 +\n"
     "1,3 14..17 340 numeric_lit\n"
     "1,3 17..18 338 identifier \"E\"\n"
     "1,3 18..19 45 -\n"
     "1,3 20..25 339 char_string \"E\"\n"
     "1,3 26..27 338 identifier \"X\"\n"
     "   1, 27: Error       illegal character: _\n"
     "3,1 26..27 0 _EndOfFile\n"
     "comment 29..35\n"},
    {"NulBytesInSkippedRegions", {}, "#ifdef X\nA\0B -- q\n--\0\n#endif\n"s,
     "5,1 0..0 0 _EndOfFile\n"
     "comment 19..22\n"
     "comment 1..29\n"},
    // No offsets, no comments, no messages; string literals refresh the line
    // and column; the operator symbol after FUNCTION is entered.
    {"Prescan", {"--prescan"}, "function \"+\" -- c\n?\"s\" X\n#ifdef Q\nA\n#endif\n when B",
     "0,0 0..0 294 FUNCTION\n"
     "1,10 0..0 339 char_string \"\\\"+\\\"\"\n"
     "2,2 0..0 339 char_string \"\\\"+\\\"\"\n"
     "2,2 0..0 338 identifier \"X\"\n"
     "5,7 0..0 333 WHEN\n"
     "5,7 0..0 338 identifier \"B\"\n"
     "6,8 0..0 0 _EndOfFile\n"},
    {"PrescanDefinedNamesAndAda83", {"--prescan", "-8", "-DQ"}, "#ifdef Q\nuntil\n#else\nB\n#endif\n#IFDEF",
     "1,9 0..0 338 identifier \"UNTIL\"\n"
     "5,7 0..0 338 identifier \"IFDEF\"\n"
     "6,7 0..0 0 _EndOfFile\n"},
    {"PrescanSkippedRegionIsSilent", {"--prescan"}, "#ifdef X\n-- c\n16#F# ?\n#endif\nA ? #\n",
     "4,7 0..0 338 identifier \"A\"\n"
     "6,1 0..0 0 _EndOfFile\n"},
};

// Empty fixture; each instance runs one ScanCase from kCases, and PrintTo makes a failure name the
// case rather than dump its fields.
class AdaScanTable : public ::testing::TestWithParam<ScanCase> {};

// The dump is compared as one string, so an extra or missing token, message or comment line fails
// the case, as does a non-zero exit that RunTool appends.
TEST_P(AdaScanTable, Dump) {
  // A reference into kCases, which lives for the whole program.
  const ScanCase& c = GetParam();
  // ScanText writes the source into a fresh temporary directory, so no case sees another's files.
  EXPECT_EQ(ScanText(c.args, c.source), c.expected);
}

// The case names become test names, so each must be unique and made of letters, digits and
// underscores only, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, AdaScanTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A file with carriage-return line ends has the offsets, lines and columns of
// its copy without them, in both scanners.
TEST(AdaScan, CarriageReturnsAreNotCounted) {
  // The text covers an assignment, a comment, a region with an else branch, a comment after
  // #endif, a carriage return inside a character literal, and a final line that ends with a
  // carriage return and no line feed.
  const std::string crlf = "A := \"x\";\r\n-- c\r\n#ifdef X\r\nB\r\n#else\r\nC\r\n#endif -- e\r\nX'('\r')\r";
  // Built by dropping every carriage return, including the one between the quotes of X'(' and '),
  // so both scanners must skip it there as well and read the same tokens at the same offsets.
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  // Three runs: the default scanner takes the #else branch, -DX takes the #ifdef branch instead so
  // both branches are checked, and --prescan covers the prescan scanner with its zero offsets.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-DX"}, std::vector<std::string>{"--prescan"}}) {
    // The dump with carriage returns is kept for the _EndOfFile check, which keeps the equality
    // below from passing when both runs fail the same way.
    std::string with_cr = ScanText(args, crlf);
    // Labelled with the first argument, or nothing for the default run, so a failure shows which
    // scanner differed.
    EXPECT_EQ(with_cr, ScanText(args, lf)) << (args.empty() ? "" : args[0]);
    // Two dumps could still be equal if the tool failed on both files with the same output; a
    // final token line shows that the scan ran to the end.
    EXPECT_NE(with_cr.find("_EndOfFile"), std::string::npos);
  }
  // Offsets spelled out: A is 1, the blank 2, "-- c" takes 3..6 so the comment is 3..7, the line
  // feed is 7 and B is 8, so the carriage return took no offset.
  EXPECT_EQ(ScanText({}, "A -- c\r\nB"),
            "0,0 1..2 338 identifier \"A\"\n"
            "1,7 8..9 338 identifier \"B\"\n"
            "2,2 8..9 0 _EndOfFile\n"
            "comment 3..7\n");
}

// Identifiers and directive names of any length are taken whole, and regions
// nest deeper than twenty.
TEST(AdaScan, LongTextsAndDeepRegions) {
  // Longer than any short fixed buffer, so an identifier or a directive name cut short would show
  // up as a different token or an undefined name.
  std::string name(300, 'a');
  // Identifiers are printed upper-cased, so the expected text is the same length in capitals.
  std::string upper(300, 'A');
  // The directive line "#ifdef " plus the name takes 307 characters and its line feed the 308th,
  // so the identifier starts at 309 and, being 300 long, ends at 609; the region is read, so no
  // comment line follows.
  EXPECT_EQ(ScanText({"-D" + name}, "#ifdef " + name + "\n" + name + "\n#endif\n"),
            "1," + std::to_string(8 + 300) + " 309..609 338 identifier \"" + upper + "\"\n" +
                "4,1 309..609 0 _EndOfFile\n");

  // Thirty nested regions, each opened on a line of its own.
  std::string source;
  // Each "#ifdef X\n" is 9 characters, so the 30 lines take offsets 1..270.
  for (int i = 0; i < 30; ++i) source += "#ifdef X\n";
  // A sits at offset 271, inside all thirty regions.
  source += "A\n";
  // Each "#endif\n" is 7 characters, so the 30 closing lines take 273..482 after A's line.
  for (int i = 0; i < 30; ++i) source += "#endif\n";
  // B follows every #endif at offset 483 and is read whether or not X is defined.
  source += "B\n";
  // With X defined every region is read: only A and B come out, and no comment line is written
  // since nothing was skipped.
  EXPECT_EQ(ScanText({"-DX"}, source),
            "30,9 271..272 338 identifier \"A\"\n"
            "61,7 483..484 338 identifier \"B\"\n"
            "63,1 483..484 0 _EndOfFile\n");
  // Undefined at the outermost level: one region over all of it.
  EXPECT_EQ(ScanText({}, source),
            "61,7 483..484 338 identifier \"B\"\n"
            "63,1 483..484 0 _EndOfFile\n"
            "comment 1..482\n");
}

}  // namespace
