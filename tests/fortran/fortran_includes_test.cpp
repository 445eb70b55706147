// Include files in both scanners, through the token dump tool: nesting and
// file levels, the lookup order, the limit of open files, files that would
// include themselves, the bound on a request's include files, and include
// names that cannot be opened.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_test_util.h"

namespace {

using fortrantest::Dump;
using fortrantest::TempDir;

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(FortranIncludes, NestedFilesScanInPlaceWithTheirLevels) {
  TempDir dir;
  dir.Write("outer.h", "      A = 1\n      INCLUDE 'inner.h'\n      B = 2\n");
  dir.Write("inner.h", "      C = 3\n");
  std::string main = dir.Write("main.f", "      INCLUDE 'outer.h'\n      D = 4\n");
  EXPECT_EQ(Dump("fixed", {"-follow"}, main),
            "   0,  0: Information parsing included file: " + dir.path() + "/outer.h\n"
            "1,7 7..7 L1 1 name \"A\" text=\"A\"\n"
            "1,9 9..10 L1 42 =\n"
            "1,11 11..12 L1 4 int_constant 1\n"
            "1,12 12..13 L1 11 ;\n"
            "   0,  0: Information parsing included file: " + dir.path() + "/inner.h\n"
            "1,7 7..7 L2 1 name \"C\" text=\"C\"\n"
            "1,9 9..10 L2 42 =\n"
            "1,11 11..12 L2 4 int_constant 3\n"
            "1,12 12..13 L2 11 ;\n"
            "3,7 43..43 L1 1 name \"B\" text=\"B\"\n"
            "3,9 45..46 L1 42 =\n"
            "3,11 47..48 L1 4 int_constant 2\n"
            "3,12 48..49 L1 11 ;\n"
            "2,7 31..31 L0 1 name \"D\" text=\"D\"\n"
            "2,9 33..34 L0 42 =\n"
            "2,11 35..36 L0 4 int_constant 4\n"
            "2,12 36..37 L0 11 ;\n"
            "2,12 36..37 L0 0 _EndOfFile\n");
  // Without the include flag the lines are skipped.
  EXPECT_EQ(Count(Dump("fixed", {}, main), "L1"), 0);
}

// A last line without a line feed ends its statement inside the include
// file; the includer's next statement is a statement of its own.
TEST(FortranIncludes, LastLineWithoutLineFeedEndsItsStatement) {
  TempDir dir;
  dir.Write("tail.h", "a = 3");
  std::string main = dir.Write("main.f90", "x = 1\ninclude 'tail.h'\ny = 2\n");
  EXPECT_EQ(Dump("free", {"-follow"}, main),
            "1,1 1..1 L0 1 name \"X\"\n"
            "1,3 3..3 L0 42 =\n"
            "1,5 5..5 L0 4 int_constant 1\n"
            "1,6 6..6 L0 11 ;\n"
            "   0,  0: Information parsing included file: " + dir.path() + "/tail.h\n"
            "1,1 1..1 L1 1 name \"A\"\n"
            "1,3 3..3 L1 42 =\n"
            "1,5 5..5 L1 4 int_constant 3\n"
            "1,6 6..6 L1 11 ;\n"
            "3,1 24..24 L0 1 name \"Y\"\n"
            "3,3 26..26 L0 42 =\n"
            "3,5 28..28 L0 4 int_constant 2\n"
            "3,6 29..29 L0 11 ;\n"
            "3,6 29..29 L0 0 _EndOfFile\n");
}

// The directory of the request's file, the -I directories (relative ones
// below the request's directory), then the name in lower case and in upper
// case in the same places.
TEST(FortranIncludes, LookupOrder) {
  TempDir dir;
  TempDir elsewhere;
  mkdir((dir.path() + "/inc").c_str(), 0755);
  dir.Write("here.h", "      A=1\n");
  dir.Write("inc/here.h", "      B=1\n");
  dir.Write("inc/rel.h", "      B=1\n");
  elsewhere.Write("abs.h", "      C=1\n");
  dir.Write("lower.h", "      D=1\n");
  elsewhere.Write("UPPER.H", "      E=1\n");
  std::string main = dir.Write("main.f",
                               "      INCLUDE 'here.h'\n      INCLUDE 'rel.h'\n      INCLUDE 'abs.h'\n"
                               "      INCLUDE 'LOWER.h'\n      INCLUDE 'upper.h'\n      INCLUDE 'none.h'\n");
  std::string out = Dump("fixed", {"-follow", "-include", "-Iinc -I" + elsewhere.path()}, main);
  for (const std::string& path : {dir.path() + "/here.h", dir.path() + "/inc/rel.h", elsewhere.path() + "/abs.h",
                                  dir.path() + "/lower.h", elsewhere.path() + "/UPPER.H"}) {
    EXPECT_EQ(Count(out, "parsing included file: " + path + "\n"), 1) << path << "\n" << out;
  }
  EXPECT_EQ(Count(out, "parsing included file"), 5) << out;
  // The name as the line writes it, not the last of the paths tried.
  EXPECT_EQ(Count(out, "   6,  7: Error       cannot access include file: none.h\n"), 1) << out;
}

// A chain of headers each including the next: the request's file and 15
// include files open, the 16th include is refused with a message and
// scanning goes on.
TEST(FortranIncludes, SixteenOpenFilesAtMost) {
  TempDir dir;
  for (int i = 1; i <= 16; ++i) {
    std::string next = "h" + std::to_string(i + 1) + ".h";
    dir.Write("h" + std::to_string(i) + ".h", "      INCLUDE '" + next + "'\n      X = 1\n");
    dir.Write("f" + std::to_string(i) + ".h", "include 'f" + std::to_string(i + 1) + ".h'\nx = 1\n");
  }
  std::string fixed = dir.Write("main.f", "      INCLUDE 'h1.h'\n      Y = 2\n");
  std::string free = dir.Write("main.f90", "include 'f1.h'\ny = 2\n");
  for (const auto& [form, path] : {std::pair<std::string, std::string>{"fixed", fixed}, {"free", free}}) {
    SCOPED_TRACE(form);
    std::string out = Dump(form, {"-follow"}, path);
    EXPECT_EQ(Count(out, "parsing included file"), 16) << out;
    EXPECT_EQ(Count(out, ": Error       too many nested include files: "), 1) << out;
    EXPECT_EQ(Count(out, "L15 1 name \"X\""), 1) << out;
    EXPECT_EQ(Count(out, "L16"), 0) << out;
    EXPECT_EQ(Count(out, "L0 1 name \"Y\""), 1) << out;
    EXPECT_EQ(Count(out, "_EndOfFile"), 1) << out;
  }
}

// A file that is open already, the request's file or one around the
// INCLUDE line, is not begun again, whatever path names it: the line gets
// the message of a file that cannot be accessed, naming it as written, and
// scanning goes on after it.
TEST(FortranIncludes, AnOpenFileIsNotIncludedAgain) {
  TempDir dir;
  dir.Write("a.h", "      INCLUDE './b.h'\n      A = 1\n");
  dir.Write("b.h", "      INCLUDE 'a.h'\n      INCLUDE 'MAIN.F'\n      B = 2\n");
  dir.Write("main.f", "      INCLUDE 'a.h'\n      INCLUDE 'main.f'\n      Y = 3\n");
  std::string out = Dump("fixed", {"-follow"}, dir.path() + "/main.f");
  EXPECT_EQ(Count(out, "parsing included file"), 2) << out;
  EXPECT_EQ(Count(out, "   1,  7: Error       cannot access include file: a.h\n"), 1) << out;
  EXPECT_EQ(Count(out, "   2,  7: Error       cannot access include file: MAIN.F\n"), 1) << out;
  EXPECT_EQ(Count(out, "   2,  7: Error       cannot access include file: main.f\n"), 1) << out;
  EXPECT_EQ(Count(out, "L2 1 name \"B\""), 1) << out;
  EXPECT_EQ(Count(out, "L1 1 name \"A\""), 1) << out;
  EXPECT_EQ(Count(out, "L0 1 name \"Y\""), 1) << out;
}

// The include files of one request are bounded: after the 10,000th the
// next INCLUDE line gets one message, and no later line is followed.
TEST(FortranIncludes, ARequestOpensTenThousandIncludeFilesAtMost) {
  TempDir dir;
  dir.Write("e.h", "");
  dir.Write("x.h", "x = 1\n");
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "include 'e.h'\n";
  text += "include 'x.h'\ninclude 'x.h'\ny = 2\n";
  std::string out = Dump("free", {"-follow"}, dir.Write("main.f90", text));
  EXPECT_EQ(Count(out, "parsing included file"), 10000);
  EXPECT_EQ(Count(out, "Restriction include limit reached"), 1);
  EXPECT_EQ(Count(out, "10001,  1: Restriction include limit reached: x.h\n"), 1);
  EXPECT_EQ(Count(out, "L1 1 name \"X\""), 0);
  EXPECT_EQ(Count(out, "L0 1 name \"Y\""), 1);
}

// Names that stat finds but that cannot be read as source: a directory, a
// FIFO (which must not block), an unreadable file; and a name too long for
// any path buffer. Each gets its message and scanning goes on.
TEST(FortranIncludes, UnreadableIncludeFilesGetAMessage) {
  TempDir dir;
  mkdir((dir.path() + "/adir").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0644), 0);
  dir.Write("closed.h", "      X=1\n");
  chmod((dir.path() + "/closed.h").c_str(), 0);
  std::string main = dir.Write("main.f", "      INCLUDE 'adir'\n      INCLUDE 'fifo'\n      INCLUDE 'closed.h'\n"
                                         "      Y = 2\n");
  std::string out = Dump("fixed", {"-follow"}, main);
  EXPECT_EQ(Count(out, "   1,  7: Error       cannot access include file: adir\n"), 1) << out;
  EXPECT_EQ(Count(out, "   2,  7: Error       cannot access include file: fifo\n"), 1) << out;
  if (geteuid() != 0) {
    EXPECT_EQ(Count(out, "   3,  7: Error       cannot access include file: closed.h\n"), 1) << out;
  }
  EXPECT_EQ(Count(out, "L0 1 name \"Y\""), 1) << out;

  // Free form has no line length: the whole name reaches the lookup.
  std::string long_name(3000, 'n');
  std::string free = dir.Write("main.f90", "include '" + long_name + "'\ny = 2\n");
  out = Dump("free", {"-follow"}, free);
  EXPECT_EQ(Count(out, "   1,  1: Error       cannot access include file: " + long_name + "\n"), 1) << out;
  EXPECT_EQ(Count(out, "L0 1 name \"Y\""), 1) << out;
}

}  // namespace
