// The Ada scanners in process: a file scanned in the middle of another,
// begin failures, the stack limits and the WHEN bit.

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ada/file_state.h"
#include "ada/scanner.h"
#include "ada/tokens.h"
#include "ada_test_util.h"
#include "kit/messages.h"
#include "langmodel/containers.h"
#include "langmodel/scopes.h"
#include "langmodel/strings.h"

namespace {

using adatest::TempDir;

struct Token {
  int code;
  AdaTokenAttribute a;
  bool operator==(const Token& o) const {
    return code == o.code && a.position.line_col == o.a.position.line_col && a.position.w1 == o.a.position.w1 &&
           a.position.w2 == o.a.position.w2 && a.position.w3 == o.a.position.w3 && a.ident == o.a.ident;
  }
};

std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << t.code << "@" << PositionLine(t.a.position) << "," << PositionColumn(t.a.position) << " "
             << t.a.position.w1 << ".." << t.a.position.w2 << " id " << t.a.ident;
}

using Comments = std::vector<std::pair<int, int>>;

Comments CommentsOf(CompilationUnitSymbol* unit) {
  Comments out;
  SymbolList* list = unit->Comments();
  for (int i = 0; i <= list->LastIndex(); ++i) out.emplace_back(list->At(i)->Start(), list->At(i)->End());
  return out;
}

// What the driver sets before it begins a file.
struct FileSetup {
  uint32_t flags;
  StringList* names;
  ModelSymbol* unit;
  void Apply() const {
    gAdaFileFlags = flags;
    gAdaDefinedNames = names;
    gAdaCurrentUnit = unit;
  }
};

Token Next() {
  int code = Scanner_GetToken();
  return Token{code, Scanner_Attribute()};
}

std::vector<Token> ScanToEnd() {
  std::vector<Token> out;
  for (;;) {
    out.push_back(Next());
    if (out.back().code == kAdaEndOfFile) return out;
  }
}

std::vector<Token> ScanWhole(const std::string& path, const FileSetup& setup) {
  setup.Apply();
  EXPECT_EQ(Scanner_BeginFile(path.c_str()), kAdaBegun);
  BeginScanner();
  return ScanToEnd();
}

class QuietMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = pi_message_stream;
    null_ = std::fopen("/dev/null", "w");
    pi_message_stream = null_;
  }
  void TearDown() override {
    pi_message_stream = saved_;
    std::fclose(null_);
    gAdaFileFlags = 0;
    gAdaDefinedNames = nullptr;
    gAdaCurrentUnit = nullptr;
  }
  FILE* saved_ = nullptr;
  FILE* null_ = nullptr;
};

using NestedScan = QuietMessages;

// Scanning B to its end after any token of A leaves A's tokens, offsets,
// lines, columns, regions and comment symbols as an uninterrupted scan has them.
TEST_F(NestedScan, OuterFileGoesOnUnchanged) {
  TempDir dir;
  std::string a = dir.Write("a.adb",
                            "package A is -- spec\n"
                            "\tX : Integer := 16#FF#; ?\n"
                            "#ifdef X\n"
                            "   Y : Tagged_T;\n"
                            "#else\n"
                            "   -- skipped\n"
                            "   Z : Boolean;\n"
                            "#endif\n"
                            "#ifndef X\n"
                            "   W : Natural;\n"
                            "#endif -- after\n"
                            "   function \"and\" (L, R : T) return T;\n"
                            "end A;\n");
  std::string b = dir.Write("b.adb",
                            "-- b\n"
                            "#ifdef X\nnever\n#endif\n"
                            "procedure B is begin tagged; end B; $\n"
                            "#ifdef Y\nskipped\n");
  StringList a_names;
  a_names.Append("X", 0);
  CompilationUnitSymbol whole_a_unit, whole_b_unit;
  const std::vector<Token> whole_a = ScanWhole(a, {0, &a_names, &whole_a_unit});
  const std::vector<Token> whole_b = ScanWhole(b, {kAdaFileAda83, nullptr, &whole_b_unit});
  ASSERT_GT(whole_a.size(), 25u);
  ASSERT_EQ(Scanner_Depth(), 0);
  EXPECT_EQ(CommentsOf(&whole_a_unit), (Comments{{14, 21}, {74, 116}, {117, 149}, {150, 158}}));
  EXPECT_EQ(CommentsOf(&whole_b_unit), (Comments{{1, 5}, {6, 27}}));

  for (size_t stop = 0; stop + 1 < whole_a.size(); ++stop) {
    CompilationUnitSymbol a_unit, b_unit;
    FileSetup{0, &a_names, &a_unit}.Apply();
    ASSERT_EQ(Scanner_BeginFile(a.c_str()), kAdaBegun);
    BeginScanner();
    std::vector<Token> got;
    for (size_t i = 0; i < stop + 1; ++i) got.push_back(Next());

    FileSetup{kAdaFileAda83, nullptr, &b_unit}.Apply();
    ASSERT_EQ(Scanner_BeginFile(b.c_str()), kAdaBegun);
    BeginScanner();
    EXPECT_EQ(Scanner_Depth(), 2);
    EXPECT_EQ(ScanToEnd(), whole_b) << "B after token " << stop;
    EXPECT_EQ(Scanner_Depth(), 1);

    std::vector<Token> rest = ScanToEnd();
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, whole_a) << "A stopped after token " << stop;
    EXPECT_EQ(CommentsOf(&a_unit), CommentsOf(&whole_a_unit));
    EXPECT_EQ(CommentsOf(&b_unit), CommentsOf(&whole_b_unit));
    EXPECT_EQ(Scanner_Depth(), 0);
  }
}

using ScanBegin = QuietMessages;

// Paths that are no readable regular file are refused at once, without
// ending the process and without waiting.
TEST_F(ScanBegin, UnopenablePathsFail) {
  TempDir dir;
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir.path() + "/missing.adb", dir.path(), fifo, std::string("/dev/zero")}) {
    EXPECT_EQ(Scanner_BeginFile(path.c_str()), kAdaCannotOpen) << path;
    EXPECT_EQ(adaPS_BeginFile(path.c_str()), kAdaCannotOpen) << path;
  }
  EXPECT_EQ(Scanner_Depth(), 0);
  EXPECT_EQ(adaPS_Depth(), 0);
  EXPECT_EQ(Scanner_GetToken(), kAdaEndOfFile);
  EXPECT_EQ(adaPS_GetToken(), kAdaEndOfFile);
}

// The Ada scanner holds 64 files and the prescan scanner 16; a further begin
// fails and leaves the open ones as they were.
TEST_F(ScanBegin, NestingLimits) {
  TempDir dir;
  std::string path = dir.Write("n.adb", "X;\n");
  for (int i = 0; i < kAdaScannerDepth; ++i) ASSERT_EQ(Scanner_BeginFile(path.c_str()), kAdaBegun) << i;
  EXPECT_EQ(Scanner_BeginFile(path.c_str()), kAdaTooDeep);
  EXPECT_EQ(Scanner_BeginFile(path.c_str()), kAdaTooDeep);
  EXPECT_EQ(Scanner_Depth(), kAdaScannerDepth);
  // Each file ends with its own end-of-file token.
  for (int i = 0; i < kAdaScannerDepth; ++i) {
    EXPECT_EQ(Scanner_GetToken(), kAdaIdentifier);
    EXPECT_EQ(Scanner_GetToken(), ';');
    EXPECT_EQ(Scanner_GetToken(), kAdaEndOfFile);
  }
  EXPECT_EQ(Scanner_Depth(), 0);

  for (int i = 0; i < kAdaPrescanDepth; ++i) ASSERT_EQ(adaPS_BeginFile(path.c_str()), kAdaBegun) << i;
  EXPECT_EQ(adaPS_BeginFile(path.c_str()), kAdaTooDeep);
  // The prescanner goes on in the file below without an end between.
  for (int i = 0; i < kAdaPrescanDepth; ++i) {
    EXPECT_EQ(adaPS_GetToken(), kAdaIdentifier);
    EXPECT_EQ(adaPS_GetToken(), ';');
  }
  EXPECT_EQ(adaPS_GetToken(), kAdaEndOfFile);
  EXPECT_EQ(adaPS_Depth(), 0);

  // Closing before the end frees the file just the same.
  ASSERT_EQ(Scanner_BeginFile(path.c_str()), kAdaBegun);
  CloseFile();
  EXPECT_EQ(Scanner_Depth(), 0);
}

TEST(ScanBeginDeath, CloseWithoutFile) {
  EXPECT_EXIT(CloseFile(), ::testing::ExitedWithCode(1),
              ": Scanner: file stack underflow \\(too many calls of CloseFile\\)");
  EXPECT_EXIT(adaPS_CloseFile(), ::testing::ExitedWithCode(1),
              ": adaPS: file stack underflow \\(too many calls of adaPS_CloseFile\\)");
}

using OperatorStrings = QuietMessages;

// A string that spells an operator symbol (in any case) gives the Ident of
// its text as written; any other string, and any other token, none. The
// token's own attribute keeps the last identifier's Ident.
TEST_F(OperatorStrings, StringsThatSpellOperators) {
  TempDir dir;
  std::string path = dir.Write("o.adb", "X \"+\" \"mod\" \"/=\" \"abc\" \"\" \"+ \" Y");
  ASSERT_EQ(Scanner_BeginFile(path.c_str()), kAdaBegun);
  ASSERT_EQ(Scanner_GetToken(), kAdaIdentifier);
  Ident x = Scanner_Attribute().ident;
  EXPECT_EQ(Scanner_OperatorSymbol(), kNoIdent);
  for (const char* op : {"\"+\"", "\"mod\"", "\"/=\""}) {
    ASSERT_EQ(Scanner_GetToken(), kAdaCharString);
    EXPECT_EQ(Scanner_OperatorSymbol(), EnterIdent(op)) << op;
    EXPECT_EQ(Scanner_Attribute().ident, x);
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Scanner_GetToken(), kAdaCharString);
    EXPECT_EQ(Scanner_OperatorSymbol(), kNoIdent) << i;
  }
  ASSERT_EQ(Scanner_GetToken(), kAdaIdentifier);
  EXPECT_EQ(Scanner_OperatorSymbol(), kNoIdent);
  EXPECT_EQ(Scanner_GetToken(), kAdaEndOfFile);
}

using WhenBit = QuietMessages;

// A word right after WHEN sets the file flag for the parser; the prescanner
// leaves it alone.
TEST_F(WhenBit, SetByAWordAfterWhen) {
  TempDir dir;
  struct Case {
    const char* source;
    bool set;
  } cases[] = {{"when others", true}, {"when E", true}, {"when 1", false}, {"E when", false}};
  for (const Case& c : cases) {
    std::string path = dir.Write("w.adb", c.source);
    gAdaFileFlags = kAdaFileAda83;
    ASSERT_EQ(Scanner_BeginFile(path.c_str()), kAdaBegun);
    ScanToEnd();
    EXPECT_EQ((gAdaFileFlags & kAdaFileWordAfterWhen) != 0, c.set) << c.source;
    EXPECT_TRUE(gAdaFileFlags & kAdaFileAda83);

    gAdaFileFlags = 0;
    ASSERT_EQ(adaPS_BeginFile(path.c_str()), kAdaBegun);
    while (adaPS_GetToken() != kAdaEndOfFile) {
    }
    EXPECT_EQ(gAdaFileFlags, 0u) << c.source;
  }
}

}  // namespace

namespace {

using KnownWords = QuietMessages;

// The scanner remembers what the words it met were: the same words in a
// file of the other language version, and after the identifier table was
// emptied and filled again in another order, are what they are there.
TEST_F(KnownWords, ModesAndIdentifierTableResets) {
  TempDir dir;
  const std::string text = "Tagged until Some_Name XOR some_name";
  std::string path = dir.Write("w.adb", text);
  auto scan = [&](uint32_t flags) {
    std::vector<std::pair<int, std::string>> out;
    FileSetup{flags, nullptr, nullptr}.Apply();
    EXPECT_EQ(Scanner_BeginFile(path.c_str()), kAdaBegun);
    for (int code; (code = Scanner_GetToken()) != kAdaEndOfFile;) {
      out.emplace_back(code, code == kAdaIdentifier ? IdentText(Scanner_Attribute().ident) : "");
      // The Ident is the table's own for the text.
      if (code == kAdaIdentifier) {
        EXPECT_EQ(Scanner_Attribute().ident, EnterIdent(out.back().second.c_str()));
      }
    }
    return out;
  };
  const std::vector<std::pair<int, std::string>> ada95 = {
      {kAdaTagged, ""}, {331, ""} /* UNTIL */, {kAdaIdentifier, "SOME_NAME"}, {kAdaXor, ""}, {kAdaIdentifier, "SOME_NAME"}};
  const std::vector<std::pair<int, std::string>> ada83 = {{kAdaIdentifier, "TAGGED"},
                                                          {kAdaIdentifier, "UNTIL"},
                                                          {kAdaIdentifier, "SOME_NAME"},
                                                          {kAdaXor, ""},
                                                          {kAdaIdentifier, "SOME_NAME"}};
  EXPECT_EQ(scan(0), ada95);
  EXPECT_EQ(scan(kAdaFileAda83), ada83);
  EXPECT_EQ(scan(0), ada95);
  ResetIdents();
  for (const char* other : {"OTHER", "NAMES", "FIRST"}) EnterIdent(other);
  EXPECT_EQ(scan(kAdaFileAda83), ada83);
  EXPECT_EQ(scan(0), ada95);
}

using IdentWidth = QuietMessages;

// A cycle holds far more than 65,535 names: the attribute keeps the whole
// Ident, and its text is the identifier's.
TEST_F(IdentWidth, IdentsPast16Bits) {
  // Names that differ in their first and last letters and their length, so
  // that they spread over the table's chains.
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  char name[32];
  for (int i = 0; IdentCount() <= 70000; ++i) {
    std::snprintf(name, sizeof name, "%c%.*d%c", letters[i % 52], 1 + i / 52 % 7, i, letters[i / 7 % 52]);
    EnterIdent(name);
  }
  TempDir dir;
  std::string path = dir.Write("w.adb", "Fresh_Name_After_Many fresh_name_after_many");
  ASSERT_EQ(Scanner_BeginFile(path.c_str()), kAdaBegun);
  ASSERT_EQ(Scanner_GetToken(), kAdaIdentifier);
  Ident first = Scanner_Attribute().ident;
  EXPECT_GT(first, 70000);
  EXPECT_EQ(IdentText(first), "FRESH_NAME_AFTER_MANY");
  ASSERT_EQ(Scanner_GetToken(), kAdaIdentifier);
  EXPECT_EQ(Scanner_Attribute().ident, first);
  EXPECT_EQ(Scanner_GetToken(), kAdaEndOfFile);
}

}  // namespace
