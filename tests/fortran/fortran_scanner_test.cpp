// The scanners in-process: a scan abandoned in the middle of nested include
// files, a continued statement or a character constant leaves nothing behind
// for the next file, and the attribute the parser's error recovery inserts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_scan.h"
#include "fortran_test_util.h"
#include "kit/idents.h"

namespace {

using fortrantest::TempDir;

// Token keeps the code and the position fields of one scanner attribute, so that two whole scans
// can be compared with EXPECT_EQ through operator==.
struct Token {
  int code;
  int line, column, first, last, level;
  bool operator==(const Token& o) const {
    return code == o.code && line == o.line && column == o.column && first == o.first && last == o.last &&
           level == o.level;
  }
};

// ScanAll runs one scanner over one file: it picks the fixed or free scanner by free_form, returns
// no tokens if the file cannot be begun, and otherwise reads at most limit tokens, stopping early
// at T_EndOfFile. A small limit leaves the scan abandoned in the middle of the file.
std::vector<Token> ScanAll(bool free_form, const std::string& path, int limit = 1 << 20) {
  std::vector<Token> out;
  gFreeForm = free_form;
  free_form ? Free_InitScanner() : Fixed_InitScanner();
  if ((free_form ? Free_BeginFile(path.c_str()) : Fixed_BeginFile(path.c_str())) != kBeginOk) return out;
  free_form ? Free_EnterExpressionState() : Fixed_EnterExpressionState();
  for (int i = 0; i < limit; ++i) {
    int code = free_form ? Free_GetToken() : Fixed_GetToken();
    const TokenAttribute& a = free_form ? Free_Attribute() : Fixed_Attribute();
    out.push_back(Token{code, a.line, a.column, a.first, a.last, a.level});
    if (code == T_EndOfFile) break;
    // A semicolon token ends a statement, so the scanner is put back into expression state, as it
    // was for the first statement.
    if (code == T_Semicolon) free_form ? Free_EnterExpressionState() : Fixed_EnterExpressionState();
  }
  return out;
}

// The good file is scanned once on its own; each abandoned scan of the broken file must leave the
// next scan of the good file token for token the same.
TEST(FortranScanner, AbandonedScanLeavesNothingBehind) {
  TempDir dir;
  gIncludes = IncludeSettings();
  gIncludes.follow = true;
  dir.Write("deep.h", "      X = 'never closed\n     &  more\n      INCLUDE 'deep.h'\n");
  dir.Write("deep90.h", "s = 'never closed&\n include 'deep90.h'\n");
  const std::string fixed_main = dir.Write("main.f", "      INCLUDE 'deep.h'\n");
  const std::string free_main = dir.Write("main.f90", "x = a&\ninclude 'deep90.h'\n");
  const std::string fixed_good = dir.Write("good.f", "   10 X = 1\n      Y = 'a'\n");
  const std::string free_good = dir.Write("good.f90", "x = 1\ny = 'a'\n");
  for (bool free_form : {false, true}) {
    SCOPED_TRACE(free_form ? "free" : "fixed");
    const std::string& good = free_form ? free_good : fixed_good;
    // current_file is set to the file that ScanAll is about to open.
    gIncludes.current_file = good;
    std::vector<Token> fresh = ScanAll(free_form, good);
    ASSERT_GT(fresh.size(), 5u);
    const std::string& broken = free_form ? free_main : fixed_main;
    gIncludes.current_file = broken;
    // Each stop count abandons the broken scan at a different point in its string, continuation
    // and self-including headers.
    for (int stop : {1, 3, 8, 40}) {
      ScanAll(free_form, broken, stop);
      gIncludes.current_file = good;
      EXPECT_EQ(ScanAll(free_form, good), fresh) << "stopped after " << stop;
      gIncludes.current_file = broken;
    }
  }
}

TEST(FortranScanner, ErrorTokenAttributeTakesTheCurrentPosition) {
  TempDir dir;
  const std::string path = dir.Write("e.f90", "x = 1\n  yy\n");
  gIncludes = IncludeSettings();
  std::vector<Token> tokens = ScanAll(true, path, 5);  // up to yy
  ASSERT_EQ(tokens.back().code, T_name);
  TokenAttribute a{};
  // The error attribute takes the position of yy. Its value and text depend on the token code: a
  // name gets kNoIdent and empty text, an integer 0 and null text, and a character constant an
  // empty string in its value.
  ErrorTokenAttribute(T_name, &a);
  EXPECT_EQ(a.line, 2);
  EXPECT_EQ(a.column, 3);
  EXPECT_EQ(a.value, kNoIdent);
  ASSERT_NE(a.text, nullptr);
  EXPECT_EQ(StringLength(a.text), 0u);
  ErrorTokenAttribute(T_int_constant, &a);
  EXPECT_EQ(a.value, 0);
  EXPECT_EQ(a.text, nullptr);
  ErrorTokenAttribute(T_char_constant, &a);
  EXPECT_EQ(StringLength(reinterpret_cast<StringRef>(a.value)), 0u);
}

}  // namespace
