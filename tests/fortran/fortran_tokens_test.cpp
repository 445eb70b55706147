// Token tables of the fixed- and free-form scanners, through the token dump
// tool: every token with its line, column, offsets, file level and value,
// and the scanners' messages in between.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_test_util.h"

namespace {

using fortrantest::Dump;
using fortrantest::TempDir;

// One row of the token table: the form to scan in, the extra arguments for the dump tool, the
// file's text and the exact dump text expected for it. Both tests below iterate over every row,
// each row once as written and once with carriage returns added.
struct ScanCase {
  // Labels the row in the SCOPED_TRACE output and is the base of the temporary file name in both
  // tests. A failing row is found by this name.
  const char* name;
  // Either "fixed" or "free". It is passed unchanged to Dump, and the Table test also tells the
  // two apart by the second letter: 'i' in "fixed", 'r' in "free".
  const char* form;
  // Extra command-line arguments for the dump tool, empty for its defaults. The rows use pairs
  // such as {"-options", "-T8"} for tab size, {"-options", "-L132"} for line length, and
  // {"-state", "FORMAT"} or {"-state", "STATEMENT"} for the scanner's start state. "-raw" is given
  // only together with the FORMAT state.
  std::vector<std::string> args;
  // Written to the file byte for byte. It may be empty, or end without a line feed, as in the rows
  // named FreeEmptyFile, FixedLastCommentWithoutLineFeed and FreeLastLineWithoutLineFeed.
  std::string source;
  // One line per token: "line,column first..last Llevel code name", then the token's value and
  // sometimes text="...". The scanner's messages appear in between, at the point where they are
  // reported. For example, FreeEmptyFile expects only "0,0 0..0 L0 0 _EndOfFile". In the rows
  // shown, the end-of-file line repeats the position of the final ";" token. The whole string is
  // compared, so a row needs every token and every message.
  std::string expected;
};

// The shared table. Every row must give the same dump with and without a carriage return before
// each line feed, because the CrLf test reuses the expected text unchanged. A row whose dump would
// shift by a CR byte cannot be added here as it stands. The rows cover fixed form and free form
// and both start states. They also cover files that are empty or end without a line feed, and
// cases that draw warnings or errors (line too long, illegal label, comma, character,
// continuation, unterminated constant, name too long).
const ScanCase kCases[] = {
    {"FixedContinuationFill", "fixed", {},
     "      X = AB\n"
         "     &C + 1\n"
         "C between\n"
         "     $  + 2.5E0\n",
     "1,7 7..7 L0 1 name \"X\" text=\"X\"\n"
         "1,9 9..10 L0 42 =\n"
         "1,11 11..20 L0 1 name \"ABC\" text=\"AB&&&&&&&C\"\n"
         "2,9 22..23 L0 43 +\n"
         "2,11 24..25 L0 4 int_constant 1\n"
         "4,9 44..45 L0 43 +\n"
         "4,11 46..51 L0 5 real_constant \"2.5E0\" text=\"2.5E0\"\n"
         "4,16 51..52 L0 11 ;\n"
         "4,16 51..52 L0 0 _EndOfFile\n"},
    // A form feed reads as a blank, a carriage return inside a line is
    // skipped (in no column and at no offset), text beyond column 72 draws a
    // warning and the statement ends at its true column, and a '!' inside a
    // character constant begins no comment.
    {"FixedFormFeedReturnAndLongLine", "fixed", {},
     "      X\f= 'A!B' ! note\n"
         "     &  + Y\r2\n"
         "C comment\n"
         "      Z = 1                                                             SEQ00030\n"
         "\tW = 2 ! 'x\n"
         "     1 + 3\n",
     "1,7 7..7 L0 1 name \"X\" text=\"X\"\n"
         "1,9 9..10 L0 42 =\n"
         "1,11 11..16 L0 7 char_constant \"A!B\"\n"
         "2,9 32..33 L0 43 +\n"
         "2,11 34..35 L0 1 name \"Y2\" text=\"Y2\"\n"
         "   4, 73: Warning     line too long!\n"
         "2,13 36..37 L0 11 ;\n"
         "4,7 53..53 L0 1 name \"Z\" text=\"Z\"\n"
         "4,9 55..56 L0 42 =\n"
         "4,11 57..58 L0 4 int_constant 1\n"
         "4,81 127..128 L0 11 ;\n"
         "5,7 129..129 L0 1 name \"W\" text=\"W\"\n"
         "5,9 131..132 L0 42 =\n"
         "5,11 133..134 L0 4 int_constant 2\n"
         "6,8 147..148 L0 43 +\n"
         "6,10 149..150 L0 4 int_constant 3\n"
         "6,11 150..151 L0 11 ;\n"
         "6,11 150..151 L0 0 _EndOfFile\n"},
    {"FixedLabelsTabsColumnSix", "fixed", {},
     "10\tX=1\n"
         "\tY=2\n"
         "   10 B = 2\n"
         "     0Z=3\n"
         "     XA=1\n",
     "1,1 1..2 L0 4 int_constant 10\n"
         "1,7 4..4 L0 1 name \"X\" text=\"X\"\n"
         "1,8 5..6 L0 42 =\n"
         "1,9 6..7 L0 4 int_constant 1\n"
         "1,10 7..8 L0 11 ;\n"
         "2,7 9..9 L0 1 name \"Y\" text=\"Y\"\n"
         "2,8 10..11 L0 42 =\n"
         "2,9 11..12 L0 4 int_constant 2\n"
         "2,10 12..13 L0 11 ;\n"
         "3,4 16..17 L0 4 int_constant 10\n"
         "3,7 19..19 L0 1 name \"B\" text=\"B\"\n"
         "3,9 21..22 L0 42 =\n"
         "3,11 23..24 L0 4 int_constant 2\n"
         "3,12 24..25 L0 11 ;\n"
         "4,7 31..31 L0 1 name \"Z\" text=\"Z\"\n"
         "4,8 32..33 L0 42 =\n"
         "4,9 33..34 L0 4 int_constant 3\n"
         "5,7 41..41 L0 1 name \"A\" text=\"A\"\n"
         "5,8 42..43 L0 42 =\n"
         "5,9 43..44 L0 4 int_constant 1\n"
         "5,10 44..45 L0 11 ;\n"
         "5,10 44..45 L0 0 _EndOfFile\n"},
    {"FixedTabSizeEight", "fixed", {"-options", "-T8"},
     "10\tX=1\n"
         "\tY=2\n",
     "1,1 1..2 L0 4 int_constant 10\n"
         "1,9 4..4 L0 1 name \"X\" text=\"X\"\n"
         "1,10 5..6 L0 42 =\n"
         "1,11 6..7 L0 4 int_constant 1\n"
         "1,12 7..8 L0 11 ;\n"
         "2,9 9..9 L0 1 name \"Y\" text=\"Y\"\n"
         "2,10 10..11 L0 42 =\n"
         "2,11 11..12 L0 4 int_constant 2\n"
         "2,12 12..13 L0 11 ;\n"
         "2,12 12..13 L0 0 _EndOfFile\n"},
    {"FixedTabSizeZero", "fixed", {"-options", "-T0"},
     "10\tX=1\n"
         "\tY=2\n",
     "   1,  1: Error       illegal label\n"
         "1,5 5..6 L0 42 =\n"
         "1,6 6..7 L0 4 int_constant 1\n"
         "1,7 7..8 L0 11 ;\n"
         "   2,  1: Error       illegal label\n"
         "2,3 10..11 L0 42 =\n"
         "2,4 11..12 L0 4 int_constant 2\n"
         "2,5 12..13 L0 11 ;\n"
         "2,5 12..13 L0 0 _EndOfFile\n"},
    {"FixedLineTooLong", "fixed", {},
     "      C = 3                                                           XYZ\n"
         "      B = 2                                                                      \n"
         "      I = 1 ! note\n",
     "   1, 73: Warning     line too long!\n"
         "1,7 7..7 L0 1 name \"C\" text=\"C\"\n"
         "1,9 9..10 L0 42 =\n"
         "1,11 11..12 L0 4 int_constant 3\n"
         "1,71 71..72 L0 1 name \"XY\" text=\"XY\"\n"
         "1,74 74..75 L0 11 ;\n"
         "2,7 81..81 L0 1 name \"B\" text=\"B\"\n"
         "2,9 83..84 L0 42 =\n"
         "2,11 85..86 L0 4 int_constant 2\n"
         "2,82 156..157 L0 11 ;\n"
         "3,7 163..163 L0 1 name \"I\" text=\"I\"\n"
         "3,9 165..166 L0 42 =\n"
         "3,11 167..168 L0 4 int_constant 1\n"
         "3,19 175..176 L0 11 ;\n"
         "3,19 175..176 L0 0 _EndOfFile\n"},
    {"FixedLineLength132", "fixed", {"-options", "-L132"},
     "      C = 3                                                          XYZ\n",
     "1,7 7..7 L0 1 name \"C\" text=\"C\"\n"
         "1,9 9..10 L0 42 =\n"
         "1,11 11..12 L0 4 int_constant 3\n"
         "1,70 70..72 L0 1 name \"XYZ\" text=\"XYZ\"\n"
         "1,73 73..74 L0 11 ;\n"
         "1,73 73..74 L0 0 _EndOfFile\n"},
    {"FixedCommentLines", "fixed", {},
     "C one\n"
         "c two\n"
         "* three\n"
         "X four\n"
         "   ! five\n"
         "D     E=1\n",
     "6,1 38..44 L0 1 name \"DE\" text=\"D     E\"\n"
         "6,8 45..46 L0 42 =\n"
         "6,9 46..47 L0 4 int_constant 1\n"
         "6,10 47..48 L0 11 ;\n"
         "6,10 47..48 L0 0 _EndOfFile\n"},
    {"FixedHollerithBoz", "fixed", {},
     "      X = 3HABC + B'101' + '101'B + Z'FF' + '17'O\n"
         "      Y = 99999999999999999999HAB\n"
         "      Z = 1\n",
     "1,7 7..7 L0 1 name \"X\" text=\"X\"\n"
         "1,9 9..10 L0 42 =\n"
         "1,11 11..16 L0 7 char_constant \"ABC\"\n"
         "1,17 17..18 L0 43 +\n"
         "1,19 19..25 L0 4 int_constant 5\n"
         "1,26 26..27 L0 43 +\n"
         "1,28 28..34 L0 4 int_constant 5\n"
         "1,35 35..36 L0 43 +\n"
         "1,37 37..42 L0 4 int_constant 255\n"
         "1,43 43..44 L0 43 +\n"
         "1,45 45..50 L0 4 int_constant 15\n"
         "1,50 50..51 L0 11 ;\n"
         "2,7 57..57 L0 1 name \"Y\" text=\"Y\"\n"
         "2,9 59..60 L0 42 =\n"
         "2,11 61..84 L0 7 char_constant \"AB\"\n"
         "2,34 84..85 L0 11 ;\n"
         "3,7 91..91 L0 1 name \"Z\" text=\"Z\"\n"
         "3,9 93..94 L0 42 =\n"
         "3,11 95..96 L0 4 int_constant 1\n"
         "3,12 96..97 L0 11 ;\n"
         "3,12 96..97 L0 0 _EndOfFile\n"},
    {"FixedConstantsOperators", "fixed", {},
     "      X = 1.E5 + 1 .5 + 1.D0 + 1.EQ.2\n"
         "      Y = .TRUE. .OR. X .MYOP. 2 == 3\n"
         "      S = 'it''s' // \"q\" (/ 1 /) ** 2 => 4\n"
         "      T = 'open\n",
     "1,7 7..7 L0 1 name \"X\" text=\"X\"\n"
         "1,9 9..10 L0 42 =\n"
         "1,11 11..15 L0 5 real_constant \"1.E5\" text=\"1.E5\"\n"
         "1,16 16..17 L0 43 +\n"
         "1,18 18..22 L0 5 real_constant \"1.5\" text=\"1 .5\"\n"
         "1,23 23..24 L0 43 +\n"
         "1,25 25..29 L0 6 dp_constant \"1.D0\" text=\"1.D0\"\n"
         "1,30 30..31 L0 43 +\n"
         "1,32 32..33 L0 4 int_constant 1\n"
         "1,33 33..37 L0 55 .EQ.\n"
         "1,37 37..38 L0 4 int_constant 2\n"
         "1,38 38..39 L0 11 ;\n"
         "2,7 45..45 L0 1 name \"Y\" text=\"Y\"\n"
         "2,9 47..48 L0 42 =\n"
         "2,11 49..55 L0 3 logical_constant 1\n"
         "2,18 56..60 L0 50 .OR.\n"
         "2,23 61..61 L0 1 name \"X\" text=\"X\"\n"
         "2,25 63..69 L0 2 defined_operator \".MYOP.\"\n"
         "2,32 70..71 L0 4 int_constant 2\n"
         "2,34 72..74 L0 55 .EQ.\n"
         "2,37 75..76 L0 4 int_constant 3\n"
         "2,38 76..77 L0 11 ;\n"
         "3,7 83..83 L0 1 name \"S\" text=\"S\"\n"
         "3,9 85..86 L0 42 =\n"
         "3,11 87..94 L0 7 char_constant \"it's\"\n"
         "3,19 95..97 L0 24 // text=\"//\"\n"
         "3,22 98..101 L0 7 char_constant \"q\"\n"
         "3,26 102..104 L0 22 (/ text=\"(/\"\n"
         "3,29 105..106 L0 4 int_constant 1\n"
         "3,31 107..109 L0 23 /) text=\"/)\"\n"
         "3,34 110..112 L0 48 **\n"
         "3,37 113..114 L0 4 int_constant 2\n"
         "3,39 115..117 L0 77 =>\n"
         "3,42 118..119 L0 4 int_constant 4\n"
         "3,43 119..120 L0 11 ;\n"
         "4,7 126..126 L0 1 name \"T\" text=\"T\"\n"
         "4,9 128..129 L0 42 =\n"
         "   4, 16: Error       string terminator expected\n"
         "4,11 130..135 L0 7 char_constant \"open\"\n"
         "4,16 135..136 L0 11 ;\n"
         "4,16 135..136 L0 0 _EndOfFile\n"},
    {"FixedKeywordsInStatementState", "fixed", {"-state", "STATEMENT"},
     "      INTE GER X\n"
         "      CHARACTER*4 H\n"
         "      INTEGERX\n"
         "      ENDDO\n"
         "      GOTO10\n"
         "      DOUBLEPRECISIONX\n"
         "      DO 10 I = 1, 2\n"
         "      DO I = 1, 2\n",
     "1,7 7..16 L0 25 INTEGER\n"
         "1,16 16..16 L0 1 name \"X\" text=\"X\"\n"
         "1,17 17..18 L0 11 ;\n"
         "2,7 24..33 L0 62 CHARACTER\n"
         "2,16 33..34 L0 46 *\n"
         "2,17 34..36 L0 4 int_constant 4\n"
         "2,19 36..36 L0 1 name \"H\" text=\"H\"\n"
         "2,20 37..38 L0 11 ;\n"
         "3,7 44..51 L0 25 INTEGER\n"
         "3,14 51..51 L0 1 name \"X\" text=\"X\"\n"
         "3,15 52..53 L0 11 ;\n"
         "4,7 59..62 L0 13 END\n"
         "4,10 62..64 L0 12 DO\n"
         "4,12 64..65 L0 11 ;\n"
         "5,7 71..73 L0 70 GO\n"
         "5,9 73..75 L0 71 TO\n"
         "5,11 75..77 L0 4 int_constant 10\n"
         "5,13 77..78 L0 11 ;\n"
         "6,7 84..90 L0 60 DOUBLE\n"
         "6,13 90..99 L0 61 PRECISION\n"
         "6,22 99..99 L0 1 name \"X\" text=\"X\"\n"
         "6,23 100..101 L0 11 ;\n"
         "7,7 107..110 L0 12 DO\n"
         "7,10 110..112 L0 4 int_constant 10\n"
         "7,13 113..113 L0 1 name \"I\" text=\"I\"\n"
         "7,15 115..116 L0 42 =\n"
         "7,17 117..118 L0 4 int_constant 1\n"
         "7,18 118..119 L0 19 ,\n"
         "7,20 120..121 L0 4 int_constant 2\n"
         "7,21 121..122 L0 11 ;\n"
         "8,7 128..131 L0 12 DO\n"
         "8,10 131..131 L0 1 name \"I\" text=\"I\"\n"
         "8,12 133..134 L0 42 =\n"
         "8,14 135..136 L0 4 int_constant 1\n"
         "8,15 136..137 L0 19 ,\n"
         "8,17 138..139 L0 4 int_constant 2\n"
         "8,18 139..140 L0 11 ;\n"
         "8,18 139..140 L0 0 _EndOfFile\n"},
    {"FixedIllegalCommaAndCharacters", "fixed", {},
     "      X = 1,\n"
         "      Y = $ . 2\n",
     "1,7 7..7 L0 1 name \"X\" text=\"X\"\n"
         "1,9 9..10 L0 42 =\n"
         "1,11 11..12 L0 4 int_constant 1\n"
         "   1, 12: Error       illegal comma\n"
         "1,13 13..14 L0 11 ;\n"
         "2,7 20..20 L0 1 name \"Y\" text=\"Y\"\n"
         "2,9 22..23 L0 42 =\n"
         "   2, 11: Error       illegal character: $\n"
         "2,13 26..29 L0 5 real_constant \".2\" text=\". 2\"\n"
         "2,16 29..30 L0 11 ;\n"
         "2,16 29..30 L0 0 _EndOfFile\n"},
    {"FixedIllegalContinuationLine", "fixed", {},
     "     XA=1\n"
         "      B=2\n",
     "   1,  6: Error       illegal continuation line\n"
         "1,7 7..7 L0 1 name \"A\" text=\"A\"\n"
         "1,8 8..9 L0 42 =\n"
         "1,9 9..10 L0 4 int_constant 1\n"
         "1,10 10..11 L0 11 ;\n"
         "2,7 17..17 L0 1 name \"B\" text=\"B\"\n"
         "2,8 18..19 L0 42 =\n"
         "2,9 19..20 L0 4 int_constant 2\n"
         "2,10 20..21 L0 11 ;\n"
         "2,10 20..21 L0 0 _EndOfFile\n"},
    {"FixedFormatState", "fixed", {"-state", "FORMAT", "-raw"},
     "      (I5, 2X, F10.2, 'a', 3HABC, 1PE12.4)\n",
     "1,7 7..8 L0 18 (\n"
         "1,8 8..9 L0 92 I\n"
         "1,9 9..10 L0 4 int_constant 5\n"
         "1,10 10..11 L0 19 ,\n"
         "1,12 12..13 L0 4 int_constant 2\n"
         "1,13 13..14 L0 108 X\n"
         "1,14 14..15 L0 19 ,\n"
         "1,16 16..17 L0 99 F\n"
         "1,17 17..19 L0 4 int_constant 10\n"
         "1,19 19..20 L0 93 .\n"
         "1,20 20..21 L0 4 int_constant 2\n"
         "1,21 21..22 L0 19 ,\n"
         "1,23 23..26 L0 7 char_constant \"a\"\n"
         "1,26 26..27 L0 19 ,\n"
         "1,28 28..33 L0 7 char_constant \"ABC\"\n"
         "1,33 33..34 L0 19 ,\n"
         "1,35 35..36 L0 4 int_constant 1\n"
         "1,36 36..37 L0 105 P\n"
         "1,37 37..38 L0 100 E\n"
         "1,38 38..40 L0 4 int_constant 12\n"
         "1,40 40..41 L0 93 .\n"
         "1,41 41..42 L0 4 int_constant 4\n"
         "1,42 42..43 L0 20 )\n"
         "1,43 43..44 L0 11 ;\n"
         "1,43 43..44 L0 0 _EndOfFile\n"},
    {"FixedLastCommentWithoutLineFeed", "fixed", {},
     "      X = 1\n"
         "C end",
     "1,7 7..7 L0 1 name \"X\" text=\"X\"\n"
         "1,9 9..10 L0 42 =\n"
         "1,11 11..12 L0 4 int_constant 1\n"
         "1,12 12..13 L0 11 ;\n"
         "1,12 12..13 L0 0 _EndOfFile\n"},
    {"FixedEmptyFile", "fixed", {},
     "",
     "0,0 0..0 L0 0 _EndOfFile\n"},
    {"FreeEmptyFile", "free", {},
     "",
     "0,0 0..0 L0 0 _EndOfFile\n"},
    {"FixedLabelAndZeroInColumnSix", "fixed", {},
     "10   0X=1\n",
     "1,1 1..2 L0 4 int_constant 10\n"
         "1,7 7..7 L0 1 name \"X\" text=\"X\"\n"
         "1,8 8..9 L0 42 =\n"
         "1,9 9..10 L0 4 int_constant 1\n"
         "1,10 10..11 L0 11 ;\n"
         "1,10 10..11 L0 0 _EndOfFile\n"},
    {"FreeStatementsAndComments", "free", {},
     "program p ! c1\n"
         "\n"
         "  ! only comment\n"
         "  x = 1.5d0 + .5 ; y = 3 ;; z = 4;\n"
         "  w = 1.eq.2\n",
     "1,1 1..7 L0 1 name \"PROGRAM\"\n"
         "1,9 9..9 L0 1 name \"P\"\n"
         "1,15 15..15 L0 11 ;\n"
         "4,3 36..36 L0 1 name \"X\"\n"
         "4,5 38..38 L0 42 =\n"
         "4,7 40..44 L0 6 dp_constant \"1.5d0\"\n"
         "4,13 46..46 L0 43 +\n"
         "4,15 48..49 L0 5 real_constant \".5\"\n"
         "4,18 51..52 L0 11 ;\n"
         "4,20 53..53 L0 1 name \"Y\"\n"
         "4,22 55..55 L0 42 =\n"
         "4,24 57..57 L0 4 int_constant 3\n"
         "4,26 59..61 L0 11 ;\n"
         "4,29 62..62 L0 1 name \"Z\"\n"
         "4,31 64..64 L0 42 =\n"
         "4,33 66..66 L0 4 int_constant 4\n"
         "4,34 67..67 L0 11 ;\n"
         "5,3 71..71 L0 1 name \"W\"\n"
         "5,5 73..73 L0 42 =\n"
         "5,7 75..75 L0 4 int_constant 1\n"
         "5,8 76..79 L0 55 .EQ.\n"
         "5,12 80..80 L0 4 int_constant 2\n"
         "5,13 81..81 L0 11 ;\n"
         "5,13 81..81 L0 0 _EndOfFile\n"},
    {"FreeSplitTokens", "free", {},
     "  x = ab&\n"
         "   ! between\n"
         "      &cd + 12&\n"
         "  &34 + 1.5&\n"
         "&e3\n"
         "  s = 'abc&\n"
         "\n"
         "     &def' // \"x\"\n",
     "1,3 3..3 L0 1 name \"X\"\n"
         "1,5 5..5 L0 42 =\n"
         "1,7 7..32 L0 1 name \"ABCD\"\n"
         "3,11 34..34 L0 43 +\n"
         "3,13 36..44 L0 4 int_constant 1234\n"
         "4,7 46..46 L0 43 +\n"
         "4,9 48..55 L0 5 real_constant \"1.5e3\"\n"
         "5,4 56..56 L0 11 ;\n"
         "6,3 59..59 L0 1 name \"S\"\n"
         "6,5 61..61 L0 42 =\n"
         "6,7 63..79 L0 7 char_constant \"abcdef\"\n"
         "8,12 81..82 L0 24 // text=\"//\"\n"
         "8,15 84..86 L0 7 char_constant \"x\"\n"
         "8,18 87..87 L0 11 ;\n"
         "8,18 87..87 L0 0 _EndOfFile\n"},
    // A number split by "&": a Hollerith count takes its H and characters
    // from the continuation (to the count; what is left is scanned again),
    // a kind after the number is its own tokens, a BOZ constant's digits
    // go on over a comment line to the delimiter; an integer whose rest
    // cannot be scanned again, and a BOZ constant without its delimiter,
    // are reported.
    {"FreeSplitNumbersKeepWhatFollows", "free", {},
     "x = 12&\n"
         "&H hello world\n"
         "y = 3&\n"
         "&Habc + 1&\n"
         "&_8 + 2.5&\n"
         "&_dp\n"
         "b = Z'1F&\n"
         "! c\n"
         "&FF' + o'7&\n"
         "  &7 + 1\n"
         "d = 2&\n"
         "&Habc\n"
         "e = 1_8&\n"
         "  & + 1\n",
     "1,1 1..1 L0 1 name \"X\"\n"
         "1,3 3..3 L0 42 =\n"
         "1,5 5..22 L0 7 char_constant \" hello world\"\n"
         "2,15 23..23 L0 11 ;\n"
         "3,1 24..24 L0 1 name \"Y\"\n"
         "3,3 26..26 L0 42 =\n"
         "3,5 28..35 L0 7 char_constant \"abc\"\n"
         "4,7 37..37 L0 43 +\n"
         "4,9 39..39 L0 4 int_constant 1\n"
         "5,2 43..43 L0 29 _\n"
         "5,3 44..44 L0 4 int_constant 8\n"
         "5,5 46..46 L0 43 +\n"
         "5,7 48..50 L0 5 real_constant \"2.5\"\n"
         "6,2 54..54 L0 29 _\n"
         "6,3 55..56 L0 1 name \"DP\"\n"
         "6,5 57..57 L0 11 ;\n"
         "7,1 58..58 L0 1 name \"B\"\n"
         "7,3 60..60 L0 42 =\n"
         "7,5 62..75 L0 9 boz_literal_constant 8191\n"
         "9,6 77..77 L0 43 +\n"
         "   9,  8: Error       illegal continuation of token\n"
         "9,8 79..87 L0 9 boz_literal_constant 63\n"
         "10,6 89..89 L0 43 +\n"
         "10,8 91..91 L0 4 int_constant 1\n"
         "10,9 92..92 L0 11 ;\n"
         "11,1 93..93 L0 1 name \"D\"\n"
         "11,3 95..95 L0 42 =\n"
         "11,5 97..103 L0 7 char_constant \"ab\"\n"
         "12,5 104..104 L0 1 name \"C\"\n"
         "12,6 105..105 L0 11 ;\n"
         "13,1 106..106 L0 1 name \"E\"\n"
         "13,3 108..108 L0 42 =\n"
         "  13,  5: Error       illegal continuation of token\n"
         "13,5 110..112 L0 4 int_constant 1\n"
         "14,5 119..119 L0 43 +\n"
         "14,7 121..121 L0 4 int_constant 1\n"
         "14,8 122..122 L0 11 ;\n"
         "14,8 122..122 L0 0 _EndOfFile\n"},
    {"FreeSplitKeywordInStatementState", "free", {"-state", "STATEMENT"},
     "  inte&\n"
         "  &ger z\n"
         "  enddo\n"
         "  integerx\n"
         "  do i = 1, 2\n",
     "1,3 3..14 L0 25 INTEGER\n"
         "2,8 16..16 L0 1 name \"Z\"\n"
         "2,9 17..17 L0 11 ;\n"
         "3,3 20..22 L0 13 END\n"
         "3,6 23..24 L0 12 DO\n"
         "3,8 25..25 L0 11 ;\n"
         "4,3 28..34 L0 25 INTEGER\n"
         "4,10 35..35 L0 1 name \"X\"\n"
         "4,11 36..36 L0 11 ;\n"
         "5,3 39..40 L0 12 DO\n"
         "5,6 42..42 L0 1 name \"I\"\n"
         "5,8 44..44 L0 42 =\n"
         "5,10 46..46 L0 4 int_constant 1\n"
         "5,11 47..47 L0 19 ,\n"
         "5,13 49..49 L0 4 int_constant 2\n"
         "5,14 50..50 L0 11 ;\n"
         "5,14 50..50 L0 0 _EndOfFile\n"},
    {"FreeContinuationWithoutAmpersand", "free", {},
     "  x = a&\n"
         "      + b\n"
         "  call f(x, &  ! why\n"
         "         y)\n",
     "1,3 3..3 L0 1 name \"X\"\n"
         "1,5 5..5 L0 42 =\n"
         "1,7 7..7 L0 1 name \"A\"\n"
         "2,7 16..16 L0 43 +\n"
         "2,9 18..18 L0 1 name \"B\"\n"
         "2,10 19..19 L0 11 ;\n"
         "3,3 22..25 L0 1 name \"CALL\"\n"
         "3,8 27..27 L0 1 name \"F\"\n"
         "3,9 28..28 L0 18 (\n"
         "3,10 29..29 L0 1 name \"X\"\n"
         "3,11 30..30 L0 19 ,\n"
         "4,10 50..50 L0 1 name \"Y\"\n"
         "4,11 51..51 L0 20 )\n"
         "4,12 52..52 L0 11 ;\n"
         "4,12 52..52 L0 0 _EndOfFile\n"},
    {"FreeSplitOperators", "free", {},
     "x = a *&\n"
         "  &* 2 + b(&\n"
         "  &/ 1 /&\n"
         "  &) // c /&\n"
         "  & 2\n"
         "call f(&\n"
         "    a)\n"
         "y = a *&\n"
         "  & 3\n",
     "1,1 1..1 L0 1 name \"X\"\n"
         "1,3 3..3 L0 42 =\n"
         "1,5 5..5 L0 1 name \"A\"\n"
         "1,7 7..13 L0 48 **\n"
         "2,6 15..15 L0 4 int_constant 2\n"
         "2,8 17..17 L0 43 +\n"
         "2,10 19..19 L0 1 name \"B\"\n"
         "2,11 20..26 L0 22 (/ text=\"(/\"\n"
         "3,6 28..28 L0 4 int_constant 1\n"
         "3,8 30..36 L0 23 /) text=\"/)\"\n"
         "4,6 38..39 L0 24 // text=\"//\"\n"
         "4,9 41..41 L0 1 name \"C\"\n"
         "4,11 43..43 L0 47 /\n"
         "5,5 50..50 L0 4 int_constant 2\n"
         "5,6 51..51 L0 11 ;\n"
         "6,1 52..55 L0 1 name \"CALL\"\n"
         "6,6 57..57 L0 1 name \"F\"\n"
         "6,7 58..58 L0 18 (\n"
         "7,5 65..65 L0 1 name \"A\"\n"
         "7,6 66..66 L0 20 )\n"
         "7,7 67..67 L0 11 ;\n"
         "8,1 68..68 L0 1 name \"Y\"\n"
         "8,3 70..70 L0 42 =\n"
         "8,5 72..72 L0 1 name \"A\"\n"
         "8,7 74..74 L0 46 *\n"
         "9,5 81..81 L0 4 int_constant 3\n"
         "9,6 82..82 L0 11 ;\n"
         "9,6 82..82 L0 0 _EndOfFile\n"},
    {"FreeSplitDottedOperators", "free", {},
     "x = a .e&\n"
         "  &q. b .and&\n"
         "! c\n"
         "  &. .tr&\n"
         "  &ue. .my&\n"
         "  &op. c\n",
     "1,1 1..1 L0 1 name \"X\"\n"
         "1,3 3..3 L0 42 =\n"
         "1,5 5..5 L0 1 name \"A\"\n"
         "1,7 7..15 L0 55 .EQ.\n"
         "2,7 17..17 L0 1 name \"B\"\n"
         "2,9 19..32 L0 49 .AND.\n"
         "4,6 34..44 L0 3 logical_constant 1\n"
         "5,8 46..56 L0 2 defined_operator \".MYOP.\"\n"
         "6,8 58..58 L0 1 name \"C\"\n"
         "6,9 59..59 L0 11 ;\n"
         "6,9 59..59 L0 0 _EndOfFile\n"},
    {"FreeErrors", "free", {},
     "  x = 1 + &\n"
         "   &   ! lone mark\n"
         "  2\n"
         "  k = f(a,\n"
         "  s = 'abc\n"
         "  abcdefghijabcdefghijabcdefghijab = $\n",
     "1,3 3..3 L0 1 name \"X\"\n"
         "1,5 5..5 L0 42 =\n"
         "1,7 7..7 L0 4 int_constant 1\n"
         "1,9 9..9 L0 43 +\n"
         "   2,  1: Error       illegal continuation mark\n"
         "3,3 34..34 L0 4 int_constant 2\n"
         "3,4 35..35 L0 11 ;\n"
         "4,3 38..38 L0 1 name \"K\"\n"
         "4,5 40..40 L0 42 =\n"
         "4,7 42..42 L0 1 name \"F\"\n"
         "4,8 43..43 L0 18 (\n"
         "4,9 44..44 L0 1 name \"A\"\n"
         "   4, 10: Error       illegal comma\n"
         "4,11 46..46 L0 11 ;\n"
         "5,3 49..49 L0 1 name \"S\"\n"
         "5,5 51..51 L0 42 =\n"
         "   5, 11: Error       unterminated char_constant\n"
         "5,7 53..56 L0 7 char_constant \"abc\"\n"
         "5,11 57..57 L0 11 ;\n"
         "   6,  3: Error       name too long: abcdefghijabcdefghijabcdefghijab\n"
         "6,3 60..91 L0 1 name \"ABCDEFGHIJABCDEFGHIJABCDEFGHIJAB\"\n"
         "6,36 93..93 L0 42 =\n"
         "   6, 38: Error       illegal character: $\n"
         "6,39 96..96 L0 11 ;\n"
         "6,39 96..96 L0 0 _EndOfFile\n"},
    {"FreeBozHollerith", "free", {},
     "  x = b'101' + '101'b + z'ff' + 3habc\n",
     "1,3 3..3 L0 1 name \"X\"\n"
         "1,5 5..5 L0 42 =\n"
         "1,7 7..12 L0 9 boz_literal_constant 5\n"
         "1,14 14..14 L0 43 +\n"
         "1,16 16..20 L0 7 char_constant \"101\"\n"
         "1,21 21..21 L0 1 name \"B\"\n"
         "1,23 23..23 L0 43 +\n"
         "1,25 25..29 L0 9 boz_literal_constant 255\n"
         "1,31 31..31 L0 43 +\n"
         "1,33 33..37 L0 7 char_constant \"abc\"\n"
         "1,38 38..38 L0 11 ;\n"
         "1,38 38..38 L0 0 _EndOfFile\n"},
    {"FreeLastLineWithoutLineFeed", "free", {},
     "  x = 1\n"
         "  y = 2",
     "1,3 3..3 L0 1 name \"X\"\n"
         "1,5 5..5 L0 42 =\n"
         "1,7 7..7 L0 4 int_constant 1\n"
         "1,8 8..8 L0 11 ;\n"
         "2,3 11..11 L0 1 name \"Y\"\n"
         "2,5 13..13 L0 42 =\n"
         "2,7 15..15 L0 4 int_constant 2\n"
         "2,8 16..16 L0 11 ;\n"
         "2,8 16..16 L0 0 _EndOfFile\n"},
    {"FreeFormatState", "free", {"-state", "FORMAT", "-raw"},
     "(i5, 2x, f10.2, 'a')\n",
     "1,1 1..1 L0 18 (\n"
         "1,2 2..2 L0 92 I\n"
         "1,3 3..3 L0 4 int_constant 5\n"
         "1,4 4..4 L0 19 ,\n"
         "1,6 6..6 L0 4 int_constant 2\n"
         "1,7 7..7 L0 108 X\n"
         "1,8 8..8 L0 19 ,\n"
         "1,10 10..10 L0 99 F\n"
         "1,11 11..12 L0 4 int_constant 10\n"
         "1,13 13..13 L0 93 .\n"
         "1,14 14..14 L0 4 int_constant 2\n"
         "1,15 15..15 L0 19 ,\n"
         "1,17 17..19 L0 7 char_constant \"a\"\n"
         "1,20 20..20 L0 20 )\n"
         "1,21 21..21 L0 11 ;\n"
         "1,21 21..21 L0 0 _EndOfFile\n"},
};

// Writes each row's source to its own file and runs the token dump tool on it. The tool's full
// output must equal the row's expected text, so any extra or missing token or message fails the
// row under its traced name.
TEST(FortranTokens, Table) {
  // One temporary directory serves every row of this test. Each row writes a file named after it,
  // so rows do not overwrite each other's input while the loop runs.
  TempDir dir;
  // The rows are independent of one another. Each call to Dump scans a freshly written file with
  // that row's own form and arguments.
  for (const ScanCase& c : kCases) {
    // Tags every expectation failure inside this iteration with the row's name, since the loop
    // body itself is the same for all rows.
    SCOPED_TRACE(c.name);
    // The extension follows the form: "fixed" has 'i' at index 1 and gets ".f", while "free" has
    // 'r' and gets ".f90". The CrLf test writes files with no extension at all and expects the
    // same dumps. The form argument passed to Dump is therefore what the expected texts rest on,
    // and the extension does not matter to them.
    std::string path = dir.Write(std::string(c.name) + (c.form[1] == 'i' ? ".f" : ".f90"), c.source);
    // Dump takes the form, the row's arguments and the path, and returns the tool's text output.
    // The comparison is on the whole string, so message lines such as "   4, 73: Warning     line
    // too long!" must sit between the same tokens as in the expected text.
    EXPECT_EQ(Dump(c.form, c.args, path), c.expected);
  }
}

// Carriage returns before line feeds change nothing: tokens, positions and
// offsets are those of the file without them.
TEST(FortranTokens, CrLfGivesTheSameTokensAsLf) {
  // A separate temporary directory for this test, so its files never mix with the Table test's
  // files.
  TempDir dir;
  for (const ScanCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row from that row's source. An empty source gives an empty file here
    // too, and the empty-file rows still expect only the end-of-file token at 0,0.
    std::string crlf;
    // Copies the source byte for byte and adds one carriage return before each line feed. A last
    // line without a line feed gets no carriage return. A carriage return already inside a line,
    // as in "Y\r2" in FixedFormFeedReturnAndLongLine, stays where it is.
    for (char ch : c.source) {
      // After this, each line past the first starts one raw byte later than in the original for
      // every line before it. Take FreeLastLineWithoutLineFeed: "  x = 1\r\n  y = 2" puts y at
      // 0-based byte 11 instead of 10. The expected "2,3 11..11" for Y is still required, so the
      // scanner must not count the added byte.
      if (ch == '\n') crlf += '\r';
      // The line feed itself is kept after the inserted carriage return. Line numbers therefore
      // come from the same line feeds as in the original file.
      crlf += ch;
    }
    // The name is prefixed "crlf_" and has no extension, unlike the Table test's ".f" and ".f90"
    // files. The form reaches the tool only through c.form.
    std::string path = dir.Write(std::string("crlf_") + c.name, crlf);
    // The unchanged expected text of the row. Every token's line, column, first and last offsets,
    // and every message position must match the original file's dump exactly.
    EXPECT_EQ(Dump(c.form, c.args, path), c.expected);
  }
}

}  // namespace
