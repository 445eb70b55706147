// The token layer in-process: the re-scanner's rules and start states, the
// trial parser's read-ahead, statements and names of any length, and a
// request that follows one abandoned in the middle of a statement.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_scan.h"
#include "fortran_test_util.h"
#include "fortran_token_layer.h"
#include "kit/idents.h"
#include "kit/messages.h"
#include "rescanner.h"

namespace {

using fortrantest::TempDir;

struct Token {
  int code;
  int line, column, first, last, level;
  intptr_t value;
  bool operator==(const Token& o) const {
    return code == o.code && line == o.line && column == o.column && first == o.first && last == o.last &&
           level == o.level;
  }
};

Token Of(int code, const TokenAttribute& a) { return Token{code, a.line, a.column, a.first, a.last, a.level, a.value}; }

// Begins the file in a fresh scanner and the token layer.
bool Begin(bool free_form, const std::string& path) {
  static FILE* quiet = std::fopen("/dev/null", "w");  // "name too long" and the like
  pi_message_stream = quiet;
  gFreeForm = free_form;
  gIncludes = IncludeSettings();
  gIncludes.current_file = path;
  free_form ? Free_InitScanner() : Fixed_InitScanner();
  if ((free_form ? Free_BeginFile(path.c_str()) : Fixed_BeginFile(path.c_str())) != kBeginOk) return false;
  BeginTokenLayer();
  return true;
}

std::vector<Token> ReadAll(bool free_form, const std::string& path, int limit = 1 << 22) {
  std::vector<Token> out;
  if (!Begin(free_form, path)) return out;
  for (int i = 0; i < limit; ++i) {
    int code = GetParserToken();
    out.push_back(Of(code, CurrentTokenAttribute()));
    if (code == T_EndOfFile) break;
  }
  return out;
}

std::string IdentText(intptr_t value) {
  StringRef ref = IdentStringRef(static_cast<Ident>(value));
  return ref == nullptr ? "" : std::string(StringBytes(ref), StringLength(ref));
}

TEST(FortranTokenLayerUnit, EqualsIgnoringCase) {
  struct {
    const char* text;
    const char* keyword;
    bool equal;
  } cases[] = {
      {"IF", "IF", true},        {"if", "IF", true},     {"If", "IF", true},  {"IFX", "IF", false},
      {"I", "IF", false},        {"", "", true},         {"", "IF", false},   {"DO_", "DO", false},
      {"i_f", "I_F", true},      {"IG", "IF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.keyword);
    EXPECT_EQ(EqualsIgnoringCase(c.text, std::char_traits<char>::length(c.text), c.keyword), c.equal);
  }
  EXPECT_TRUE(EqualsIgnoringCase(EnterIdent("While"), "WHILE"));
  EXPECT_FALSE(EqualsIgnoringCase(EnterIdent("WHILEX"), "WHILE"));
}

std::string Rescan(const std::vector<std::pair<std::string, char>>& texts) {
  std::string out;
  for (const auto& t : texts) {
    std::vector<RescanToken> tokens;
    ReScan_Text(t.first.data(), t.first.size(), t.second, &tokens);
    for (const RescanToken& r : tokens) {
      out += TokenName(r.code);
      if (r.code == T_name) out += "=" + IdentText(r.value);
      if (r.code == T_int_constant) out += "=" + std::to_string(r.value);
      if (r.code == T_char_constant) {
        StringRef ref = reinterpret_cast<StringRef>(r.value);
        out += "=" + std::string(StringBytes(ref), StringLength(ref));
      }
      out += "@" + std::to_string(r.start) + "+" + std::to_string(r.length) + " ";
    }
    out += t.second == '\n' ? "| " : "; ";
  }
  return out;
}

// The re-scanner's start state carries over a blank terminator and is kept
// at a line feed, after which the next text starts with keywords again.
TEST(FortranTokenLayerUnit, RescannerRulesAndStates) {
  ReScan_Reset();
  struct {
    std::vector<std::pair<std::string, char>> texts;
    const char* tokens;
    RescanState end;
  } cases[] = {
      {{{"ENDDO", '\n'}}, "END_@0+3 DO@3+2 | ", kRescanExpression},
      {{{"ENDFILE10", '\n'}}, "END_@0+3 FILE@3+4 int_constant=10@7+2 | ", kRescanExpression},
      {{{"END", ' '}, {"DO", '\n'}}, "END@0+3 ; DO@0+2 | ", kRescanExpression},
      {{{"GOTO10", '\n'}}, "GO@0+2 TO@2+2 int_constant=10@4+2 | ", kRescanExpression},
      {{{"ASSIGN10TOI", '\n'}}, "ASSIGN@0+6 int_constant=10@6+2 TO@8+2 name=I@10+1 | ", kRescanExpression},
      {{{"BLOCK", '\n'}}, "BLOCK@0+5 | ", kRescanStatement},
      {{{"DOUBLEPRECISIONX", '\n'}}, "DOUBLE@0+6 PRECISION@6+9 name=X@15+1 | ", kRescanExpression},
      {{{"DOUBLE", ' '}, {"PRECISION", '\n'}}, "DOUBLE@0+6 ; PRECISION@0+9 | ", kRescanExpression},
      {{{"INTEGERFUNCTIONF", '\n'}}, "INTEGER@0+7 name=FUNCTIONF@7+9 | ", kRescanExpression},
      {{{"ELSEIF", '\n'}}, "ELSE@0+4 name=IF@4+2 | ", kRescanExpression},
      {{{"XYZ_1", '\n'}}, "name=XYZ_1@0+5 | ", kRescanExpression},
      {{{"FORMAT", ' '}, {"I5", ' '}, {"1PE12", ' '}, {".4E2", ' '}, {"", '\n'}},
       "FORMAT@0+6 ; I@0+1 int_constant=5@1+1 ; int_constant=1@0+1 P@1+1 E@2+1 int_constant=12@3+2 ; "
       ".@0+1 int_constant=4@1+1 E@2+1 int_constant=2@3+1 ; | ",
       kRescanFormat},
      // A Hollerith count takes at most the rest of the text; letters that
      // are no edit descriptor are skipped.
      {{{"FORMAT", ' '}, {"X2HABC", ' '}, {"Q9HAB", '\n'}},
       "FORMAT@0+6 ; X@0+1 char_constant=AB@1+4 ; char_constant=AB@1+4 | ", kRescanFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tokens);
    EXPECT_EQ(Rescan(c.texts), c.tokens);
    EXPECT_EQ(ReScan_EndState(), c.end);
  }
}

// The trial parser reads a statement's tokens ahead up to the one that
// decides: the ";" after an assignment, the first token that no assignment
// can hold otherwise.
TEST(FortranTokenLayerUnit, TrialReadsUpToTheDecidingToken) {
  TempDir dir;
  struct {
    const char* form;
    const char* source;
    int first_code;  // what the statement's first token becomes
    int ahead_column;  // column of the last token read ahead
  } cases[] = {
      {"free", "x = 1\n", T_name, 6},
      {"free", "10 x(i)%y = z\n", T_int_constant, 14},
      {"free", "f() = 1\n", T_name, 8},
      {"free", "f(x) = 1\n", T_name, 9},
      {"fixed", "      CALL SUB\n", T_CALL, 15},
      {"fixed", "      IF (A) B = 1\n", T_IF, 14},
      {"free", "p => t%u(1:2)\n", T_name, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    bool free_form = c.form[1] == 'r';
    std::string path = dir.Write(free_form ? "t.f90" : "t.f", c.source);
    ASSERT_TRUE(Begin(free_form, path));
    EXPECT_EQ(LookAheadAttribute().column, c.ahead_column);
    EXPECT_EQ(GetParserToken(), c.first_code);
  }
}

// 5,000 tokens in one statement, assignment or not, and a name of 20,000
// characters pass whole, in both forms (fixed form over continuation lines).
TEST(FortranTokenLayerUnit, LongStatementsAndNames) {
  TempDir dir;
  const int kItems = 2500;
  const std::string long_name(20000, 'A');
  for (bool free_form : {false, true}) {
    SCOPED_TRACE(free_form ? "free" : "fixed");
    std::vector<std::string> statements = {"CALL S(", "X = 0"};
    for (int i = 0; i < kItems; ++i) {
      statements[0] += i + 1 < kItems ? "1," : "1)";
      statements[1] += "+1";
    }
    statements.push_back("CALL " + long_name);
    std::string source;
    for (const std::string& s : statements) {
      if (free_form) {
        source += s + "\n";
        continue;
      }
      // 60 characters a line, the rest on continuation lines.
      source += "      " + s.substr(0, 60) + "\n";
      for (size_t at = 60; at < s.size(); at += 60) source += "     &" + s.substr(at, 60) + "\n";
    }
    std::string path = dir.Write(free_form ? "long.f90" : "long.f", source);
    std::vector<Token> tokens = ReadAll(free_form, path);
    // CALL S ( 1 , ... 1 ) ;  X = 0 + 1 ... ;  CALL name ;  _EndOfFile
    ASSERT_EQ(tokens.size(), static_cast<size_t>(3 + 2 * kItems + 1 + 3 + 2 * kItems + 1 + 3 + 1));
    EXPECT_EQ(tokens[0].code, T_CALL);
    EXPECT_EQ(tokens[2 * kItems + 3].code, T_Semicolon);
    EXPECT_EQ(tokens[2 * kItems + 4].code, T_name);
    const Token& name = tokens[tokens.size() - 3];
    ASSERT_EQ(name.code, T_name);
    EXPECT_EQ(IdentText(name.value), long_name);
    size_t at = source.rfind("CALL ") + 5;
    EXPECT_EQ(name.first, static_cast<int>(at) + 1);
    EXPECT_EQ(name.line, 1 + static_cast<int>(std::count(source.begin(), source.begin() + at, '\n')));
    EXPECT_EQ(name.column, free_form ? 6 : 12);
  }
}

// Nothing of a request abandoned in the middle of a statement (buffered
// tokens, tokens to read again, the scanner's and the re-scanner's states)
// reaches the next one.
TEST(FortranTokenLayerUnit, RequestAfterAnAbandonedOneStartsClean) {
  TempDir dir;
  const std::string fixed_good = dir.Write("good.f", "      DO 10 I = 1, 5\n   10 FORMAT(I5)\n      ENDDO\n");
  const std::string free_good = dir.Write("good.f90", "do 10 i = 1, 5\n10 format(i5)\nenddo\n");
  const std::string fixed_broken = dir.Write("broken.f", "      IF (X) CALL F(1, 2, 3)\n   20 FORMAT(I5, A 3, F10.2)\n");
  const std::string free_broken = dir.Write("broken.f90", "if (x) call f(1, 2, 3)\n20 format(i5, a3, f10.2)\n");
  for (bool free_form : {false, true}) {
    SCOPED_TRACE(free_form ? "free" : "fixed");
    const std::string& good = free_form ? free_good : fixed_good;
    std::vector<Token> fresh = ReadAll(free_form, good);
    ASSERT_GT(fresh.size(), 10u);
    for (int stop : {2, 4, 5, 7, 12, 14}) {
      SCOPED_TRACE(stop);
      ASSERT_TRUE(Begin(free_form, free_form ? free_broken : fixed_broken));
      for (int i = 0; i < stop; ++i) {
        int code = GetParserToken();
        if (code == T_RParen && i < 6) ReclassifyAfterCondition();
        if (code == T_Comma) ResolveAttributeWords();
      }
      std::vector<RescanToken> left;
      ReScan_Text("FORMAT", 6, ' ', &left);  // the re-scanner in its FORMAT state
      EXPECT_EQ(ReadAll(free_form, good), fresh);
    }
  }
}

}  // namespace
