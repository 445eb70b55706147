// The Ada parser and the prescanner on small sources: legal Ada 95 of every
// syntax area parses without a syntax error in both automata; broken input
// gets the engine's report and repair and still reaches its end.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ada/tokens.h"
#include "ada_parse_util.h"
#include "ada_prescan_tables.h"
#include "ada_tables.h"

namespace {

using adatest::ParseText;

// Both automata print the scanner's token names in their reports.
TEST(Grammar, TerminalsAreTheScannersTokens) {
  // Both the full parser's tables and the prescanner's tables are checked against the one scanner,
  // because both automata read the scanner's token codes and print their names in reports;
  // last_terminal must equal the last code, so the codes 0 to kAdaTerminalCount - 1 are exactly
  // the terminals.
  for (const kit::LalrTables* t : {&ada_tables::kTables, &ada_prescan_tables::kTables}) {
    // ASSERT ends this table's check at once if the counts differ, so the loop below never reads
    // names for codes that the table does not have.
    ASSERT_EQ(t->last_terminal, kAdaTerminalCount - 1);
    // Names are compared as C strings code by code, and the failing code is printed.
    for (int code = 0; code < kAdaTerminalCount; ++code) EXPECT_STREQ(t->TokenName[code], AdaTokenName(code)) << code;
  }
}

// One source that must parse with no syntax error in both automata.
struct LegalCase {
  const char* name;
  const char* source;
  // Passed as the third argument of ParseText; true selects Ada 83 words, so that names such as
  // Protected, Tagged, Aliased and Until are identifiers and not reserved words.
  bool ada83;
};
// Shown by name wherever a failure names the case.
void PrintTo(const LegalCase& c, std::ostream* os) { *os << c.name; }

// Each name becomes part of a test name through the generator below, so it must stay unique and
// made of letters, digits and underscores. Repair.EveryPrefixReachesItsEnd picks two of these
// entries by name, so renaming either one leaves that test with nothing to check. EmptyFile shows
// that an empty source is legal and reports nothing.
const LegalCase kLegal[] = {
    {"EmptyFile", "", false},
    {"ContextClausesAndPragmas",
     "pragma Ada_95;\nwith Ada.Text_IO, Interfaces; use Ada.Text_IO;\nuse type Interfaces.Unsigned_8;\n"
     "pragma Elaborate_All (Ada.Text_IO);\nprivate package P.Q is pragma Pure; end P.Q;\npragma Warnings (Off);\n",
     false},
    {"TypeDeclarations",
     "package P is\n"
     "  type E is (A, B, 'c'); type I is range 1 .. 10; type M is mod 2 ** 8;\n"
     "  type F is digits 6 range 0.0 .. 1.0; type X is delta 0.01 range -1.0 .. 1.0;\n"
     "  type D is delta 0.01 digits 8; type Arr is array (I range <>, E range <>) of aliased Integer;\n"
     "  type CA is array (1 .. 3) of Character; type Acc is access all Integer;\n"
     "  type AC is access constant String; type AP is access protected procedure (X : Integer);\n"
     "  type AF is access function return Boolean; type R (D : I := 1) is record\n"
     "    C : Integer := 0; S : String (1 .. D); pragma Pack (R);\n"
     "    case D is when 1 | 2 => Z : Float; when 3 .. 5 => null; when others => null; end case;\n"
     "  end record;\n"
     "  type T is abstract tagged limited null record; type N is new T with record Y : I; end record;\n"
     "  type PV is tagged private; type PE is new T with private; type LP is limited private;\n"
     "  type U (<>) is private; type Inc; subtype S is I range 1 .. 5; subtype SI is I;\n"
     "  subtype FF is F digits 3; subtype Ix is Arr (1 .. 2, A .. B);\n"
     "private\n  type PV is tagged null record; type PE is new T with null record;\n"
     "  type LP is new Integer; type U is new String (1 .. 3); type Inc is null record;\nend P;\n",
     false},
    {"ObjectsNumbersExceptionsRenamings",
     "package P is\n  X, Y : Integer; Z : aliased constant Integer := 3; N : constant := 2 ** 10;\n"
     "  A : array (1 .. 3) of Integer := (others => 0); B : constant String := \"ab\" & \"c\";\n"
     "  E : exception; F : exception renames Constraint_Error; R : Integer renames X;\n"
     "  package Q renames Ada.Text_IO; procedure Put (S : String) renames Ada.Text_IO.Put;\n"
     "  function \"=\" (L, R : Integer) return Boolean renames Standard.\"=\";\n"
     "  function Img (X : Integer) return String renames Integer'Image; procedure S renames T (1).Start;\n"
     "  procedure C renames Ptr.all; procedure D renames Tasks (2).all.E (3);\n"
     "  function \"-\" (X : T) return T renames \"+\";\n"
     "end P;\n",
     false},
    {"RepresentationClauses",
     "package P is\n  type E is (A, B); for E use (A => 1, B => 4); for E'Size use 8;\n"
     "  type R is record X : Integer; Y : Boolean; end record;\n"
     "  for R use record at mod 4; X at 0 range 0 .. 31; Y at 4 range 0 .. 0; end record;\n"
     "  V : Integer; for V use at 16#100#; for V'Address use System'To_Address (0);\nend P;\n",
     false},
    {"Statements",
     "procedure P (X : in out Integer; Y : out Boolean; Z : access Integer) is\n"
     "  type A is array (1 .. 10) of Integer; V : A;\n"
     "begin\n  null; X := X + 1; Q; Q (1, Y => 2); V (1 .. 2) := V (3 .. 4);\n"
     "  if X = 1 then null; elsif X /= 2 and then not Y then X := -X; else X := abs X; end if;\n"
     "  case X is when 1 => null; when 2 | 3 => null; when Integer'First .. 0 => null; when others => null; end case;\n"
     "  Outer : loop exit; exit Outer when X > 1; exit when Y; end loop Outer;\n"
     "  while X < 10 loop X := X * 2 mod 7 rem 3; end loop;\n"
     "  for I in reverse 1 .. 10 loop null; end loop; for I in A'Range loop null; end loop;\n"
     "  for I in Integer range 1 .. 2 loop null; end loop;\n"
     "  B : declare K : Integer := 0; begin K := K ** 2; exception when E : Constraint_Error | Program_Error => raise; when others => null; end B;\n"
     "  begin null; end; <<L>> goto L; X := Integer (2.0 * 3.0) + Integer'(4);\n"
     "  Y := (X in 1 .. 3 or X not in 5 .. 6) or else (X in A'Range xor Y);\n"
     "  raise Constraint_Error; return;\nend P;\n",
     false},
    {"TasksAndTheSelectForms",
     "package body P is\n"
     "  task T is entry E (X : Integer); entry F (1 .. 3) (Y : out Integer); entry G; pragma Priority (1);\n"
     "  private entry H; end T;\n"
     "  task type TT (D : Integer) is end TT; task S;\n"
     "  task body T is begin\n"
     "    accept E (X : Integer) do null; end E; accept F (2) (Y : out Integer) do Y := 0; end F;\n"
     "    select accept G; or when True => accept H; delay 1.0; or terminate; end select;\n"
     "    select accept G; else null; end select;\n"
     "    select T.G; or delay until Clock; end select; select T.G; else null; end select;\n"
     "    select delay 1.0; then abort T.G; end select; requeue G with abort; abort T, S;\n"
     "  end T;\n  task body TT is begin null; end TT; task body S is separate;\nend P;\n",
     false},
    {"ProtectedUnits",
     "package body P is\n"
     "  protected type PT (D : Integer := 0) is procedure Set (X : Integer); function Get return Integer;\n"
     "    entry Wait (B : Boolean); entry Fam (Boolean); private V : Integer := 0; entry Hidden; end PT;\n"
     "  protected O is procedure Q; end O;\n"
     "  protected body PT is\n    procedure Set (X : Integer) is begin V := X; end Set;\n"
     "    function Get return Integer is begin return V; end Get;\n"
     "    entry Wait (B : Boolean) when V > 0 is begin null; end Wait;\n"
     "    entry Fam (for I in Boolean) when True is begin requeue Wait; end Fam;\n"
     "    entry Hidden when True is begin null; end Hidden;\n  end PT;\n"
     "  protected body O is separate;\nend P;\n",
     false},
    {"GenericsAndInstantiations",
     "generic\n  type T is private; type D is (<>); type I is range <>; type M is mod <>;\n"
     "  type F is digits <>; type X is delta <>; type DD is delta <> digits <>;\n"
     "  type A is array (I range <>) of T; type AA is access all T; type Der is new Integer;\n"
     "  type Tg is abstract tagged limited private; type Ext is new Tg with private;\n"
     "  type U (<>) is limited private; Obj : in out T; C : Integer := 0;\n"
     "  with procedure Put (X : T); with function \"<\" (L, R : T) return Boolean is <>;\n"
     "  with function Img (X : T) return String is T'Image;\n"
     "  with package Q is new G (<>); with package Q2 is new G (T => Integer); pragma Warnings (Off);\n"
     "package P is end P;\n"
     "generic procedure Swap (A, B : in out Integer);\ngeneric with procedure Act; function F return Integer;\n"
     "with P; package I is new P (T => Integer, D => Boolean);\nprocedure S is new Swap;\n"
     "function G2 is new F (Act => Put);\ngeneric package GR renames P;\ngeneric procedure SR renames Swap;\n"
     "generic function FR renames F;\n",
     false},
    {"SubunitsAndBodies",
     "separate (P.Q)\nprocedure R (X : Integer) is\n  procedure Inner is separate; package K is end K;\n"
     "  package body K is separate;\n"
     "  procedure Abs_Proc is abstract;\nbegin null; end R;\n"
     "separate (P) package body K is begin null; exception when others => null; end K;\n",
     false},
    {"PragmasInEveryPlace",
     "pragma List (On);\nwith A; pragma Elaborate (A);\npackage P is\n  pragma Pure;\n"
     "  type R is record pragma Foo; X : Integer; pragma Foo; case X is pragma Foo; when others => null; pragma Foo; end case; end record;\n"
     "  task T is pragma Foo; entry E; pragma Foo; end T;\n  protected O is pragma Foo; procedure Q; pragma Foo; end O;\n"
     "private\n  pragma Foo;\nend P;\npragma Foo;\n"
     "generic pragma Foo; type T is private; pragma Foo; procedure G;\n"
     "procedure B is pragma Foo; begin pragma Foo; null;\n"
     "  case 1 is pragma Foo; when others => pragma Foo; null; end case;\n"
     "  select pragma Foo; accept E; pragma Foo; or pragma Foo; terminate; end select;\n"
     "exception pragma Foo; when others => pragma Foo; null; end B;\n",
     false},
    {"OperatorSymbolsAndNames",
     "package body P is\n  function \"and\" (L, R : T) return T is begin return \"or\" (L, R); end \"and\";\n"
     "  X : Integer := Pkg.\"+\" (1, 2) + Rec.Field.all.Comp (1) (2 .. 3)'Length;\n"
     "  S : String := \"abc\"; C : Character := Pkg.'x';\n"
     "  A : Acc := new Integer'(3); B : Acc := new Integer; E : Ext := (Base with X => 1, Y => 2);\n"
     "  N : Ext := (Base with null record); R : Rec := (null record); Z : Float := Float'Digits + Fix'Delta;\n"
     "  V : Integer := M'Access.all + Arr'First (1) + Integer'Max (1, 2);\n"
     "  type Ix is array (Integer range 1 .. 2) of Integer; K : Ix := (1 | 2 => 0);\nend P;\n",
     false},
    {"Ada83WordsAsNames",
     "package Protected is\n  Abstract, Aliased, Until : Integer; type Tagged is range 1 .. 2;\n"
     "  procedure Requeue (Until : Tagged);\nend Protected;\n",
     true},
};

// Parameterized fixture that runs the same check once for each LegalCase.
class Legal : public ::testing::TestWithParam<LegalCase> {};

// The same source goes through the full parser (second argument false) and then through the
// prescanner (true), with the case's own language version in both runs.
TEST_P(Legal, NoSyntaxErrorInEitherAutomaton) {
  const LegalCase& c = GetParam();
  adatest::ParseResult parsed = ParseText(c.source, false, c.ada83);
  // The engine's messages are streamed on failure, so a broken case shows where the automaton
  // stopped.
  EXPECT_EQ(parsed.errors, 0) << parsed.messages;
  adatest::ParseResult prescanned = ParseText(c.source, true, c.ada83);
  EXPECT_EQ(prescanned.errors, 0) << prescanned.messages;
}

// The name generator returns the case's own name, which gives tests such as
// Ada95/Legal.Statements.
INSTANTIATE_TEST_SUITE_P(Ada95, Legal, ::testing::ValuesIn(kLegal),
                         [](const ::testing::TestParamInfo<LegalCase>& info) { return info.param.name; });

// The engine's reports on broken Ada, as the messages list them.
struct RepairCase {
  // Also the test name that the generator below returns.
  const char* name;
  const char* source;
  // The number of errors that the engine counts, which can be fewer than the number of report
  // lines.
  int errors;
  // Exact text, including the blank after the last expected token. Each line begins with
  // "line,column" and a number that the cases pair with one kind of report: 1 syntax error, 2
  // expected tokens, 3 restart point, 4 token inserted.
  const char* messages;
};
// Shown by name wherever a failure names the case.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

const RepairCase kRepair[] = {
    // One error: the missing ";" is inserted and parsing goes on.
    {"OneError", "package A is\n   X : Integer\n   Y : Integer;\nend A;\n", 1,
     "2,15 1 syntax error\n"
     "2,15 2 expected tokens: ( . ; TIC IS_ASSIGNED DELTA DIGITS RANGE RENAMES \n"
     "2,15 4 token inserted : ;\n"},
    // A token that fits nowhere in the rest: skipped to the end of the file.
    {"TokenThatFitsNowhere", "package A is end A;\n)\n", 1,
     "1,20 1 syntax error\n"
     "1,20 2 expected tokens: _EndOfFile ENTRY FOR FUNCTION GENERIC PACKAGE PRAGMA PRIVATE PROCEDURE PROTECTED "
     "SEPARATE SUBTYPE TASK TYPE USE WITH identifier \n"
     "3,1 3 restart point\n"},
    // Skipped tokens, then the parse resumes where the next one fits.
    {"SkipToRestartPoint", "package A is\n  X : Integer := ) ) 3;\nend A;\n", 1,
     "1,13 1 syntax error\n"
     "1,13 2 expected tokens: ( + - ABS NEW NOT NuLL char_lit identifier char_string numeric_lit \n"
     "1,13 3 restart point\n"},
    // The missing end of a construct is completed token by token.
    {"CompletedEnd", "procedure P is begin if X then null; end P;\n", 2,
     "0,0 1 syntax error\n"
     "0,0 2 expected tokens: IF \n"
     "0,0 4 token inserted : IF\n"
     "0,0 4 token inserted : ;\n"
     "2,1 1 syntax error\n"
     "2,1 2 expected tokens: LT_LT ABORT ACCEPT BEGiN CASE DECLARE DELAY END EXCEPTION EXIT FOR GOTO IF LOOP NuLL "
     "PRAGMA RAISE REQUEUE RETURN SELECT TERMINATE WHILE identifier char_string \n"
     "2,1 4 token inserted : END\n"
     "2,1 4 token inserted : ;\n"},
};

// Parameterized fixture that runs the same check once for each RepairCase.
class Repair : public ::testing::TestWithParam<RepairCase> {};

// No language flag is passed here, so every case is read as Ada 95.
TEST_P(Repair, ReportsAndRepairs) {
  const RepairCase& c = GetParam();
  // The full parser and the prescanner must agree on the count and on every line. The label names
  // the automaton that differed.
  for (bool prescan : {false, true}) {
    adatest::ParseResult r = ParseText(c.source, prescan);
    EXPECT_EQ(r.errors, c.errors) << (prescan ? "prescan" : "parse");
    EXPECT_EQ(r.messages, c.messages) << (prescan ? "prescan" : "parse");
  }
}

// Case names become test names, as with the legal cases.
INSTANTIATE_TEST_SUITE_P(Ada, Repair, ::testing::ValuesIn(kRepair),
                         [](const ::testing::TestParamInfo<RepairCase>& info) { return info.param.name; });

// Errors one after the other, with no token shifted between some of them,
// are counted as reported.
TEST(Repair, AdjacentErrorsCountAsReported) {
  // Each source has errors with few or no tokens between them, such as ": :", ":= :=" or a missing
  // name after "package" or "with". Because the exact count is not fixed, the test only requires
  // at least one error and well-formed reports.
  for (const char* source : {"package A is X : : Integer;; ; end A;", "procedure P is begin X := := ; ) ; end P; end",
                             "package is end; package body is begin end; task body is end", "with ; use ; ( ) ;"}) {
    for (bool prescan : {false, true}) {
      adatest::ParseResult r = ParseText(source, prescan);
      EXPECT_GE(r.errors, 1) << source;
      // CheckReports returns an empty string when the reports fit together with the count.
      // Otherwise its text is shown with the source and the raw messages.
      EXPECT_EQ(adatest::CheckReports(r), "") << source << "\n" << r.messages;
    }
  }
}

// More than 100 open states: both stacks grow without loss, and the repair
// of an error at the deepest point closes every level.
TEST(Repair, DeepNesting) {
  // 300 nested parentheses hold far more than 100 states open on each automaton's stack at the
  // deepest point.
  const int depth = 300;
  std::string open(depth, '(');
  std::string close(depth, ')');
  for (bool prescan : {false, true}) {
    // The balanced form must parse cleanly, which shows that the stacks grow rather than overflow.
    adatest::ParseResult clean = ParseText("package A is X : Integer := " + open + "1" + close + "; end A;", prescan);
    EXPECT_EQ(clean.errors, 0) << clean.messages;
    // The cut source ends right after "1", so 300 parentheses are still open, and ";" and "end A;"
    // are missing.
    adatest::ParseResult cut = ParseText("package A is X : Integer := " + open + "1", prescan);
    // The whole repair at end of file counts as one error, however many tokens it inserts.
    EXPECT_EQ(cut.errors, 1);
    size_t closed = 0;
    // Counts the inserted ")" tokens. Each search starts where the last match began, and "++at"
    // steps past that match so that it is not counted twice. One insertion is expected for each
    // open level, so 300 in all.
    for (size_t at = 0; (at = cut.messages.find("token inserted : )", at)) != std::string::npos; ++at) ++closed;
    EXPECT_EQ(closed, static_cast<size_t>(depth));
    EXPECT_EQ(adatest::CheckReports(cut), "");
  }
}

// Every prefix of a source, cut behind each of its tokens, parses to its end
// in both automata with well-formed reports (a cut behind a whole unit is
// legal Ada and reports nothing).
TEST(Repair, EveryPrefixReachesItsEnd) {
  // One directory holds the full file and each cut, which overwrites the same cut.adb every time.
  adatest::TempDir dir;
  // Only these two legal cases are cut, chosen by name. Any other case is skipped.
  for (const LegalCase& c : kLegal) {
    std::string name = c.name;
    if (name != "TasksAndTheSelectForms" && name != "GenericsAndInstantiations") continue;
    std::string source = c.source;
    // The token ends, from the scanner.
    std::string full = dir.Write("full.adb", source);
    std::vector<int> ends;
    // Each token's position.w2 is collected until end of file. The cut below keeps the first
    // ends[k] - 1 characters of the source.
    ASSERT_EQ(Scanner_BeginFile(full.c_str()), kAdaBegun);
    while (Scanner_GetToken() != kAdaEndOfFile) ends.push_back(Scanner_Attribute().position.w2);
    // Requires enough tokens, so that a scan which yields almost nothing cannot pass without
    // checking any prefix.
    ASSERT_GT(ends.size(), 20u);
    // The last token is left out, because the cut behind it is the whole source, which the Legal
    // test already parses.
    for (size_t k = 0; k + 1 < ends.size(); ++k) {
      std::string path = dir.Write("cut.adb", source.substr(0, ends[k] - 1));
      for (bool prescan : {false, true}) {
        adatest::ParseResult r = adatest::ParseFile(path, prescan);
        // The count only has to be non-negative here. The test mainly requires that parsing
        // returns at all and that CheckReports accepts its reports.
        EXPECT_GE(r.errors, 0) << name << " cut at " << ends[k];
        EXPECT_EQ(adatest::CheckReports(r), "") << name << " cut at " << ends[k] << "\n" << r.messages;
      }
    }
  }
}

// The adaparse driver: the engine's messages, the error count, the prescan
// names; "-8" and "-D" reach the scanner.
TEST(AdaparseTool, PrintsMessagesCountsAndNames) {
  // The file is named p.ads in a directory of the test's own.
  adatest::TempDir dir;
  std::string path = dir.Write("p.ads",
                               "package Tagged is\n#ifdef X\n  package Inner is end Inner;\n#endif\n"
                               "  V : Integer\nend Tagged;\n");
  // With "-8", Tagged is an identifier. Without "-D X", the #ifdef region is skipped, so the
  // prescan names only TAGGED. The same missing ";" is reported and repaired, and the error count
  // follows.
  EXPECT_EQ(adatest::RunTool(ADAPARSE_PATH, {"-8", "--prescan"}, path),
            "5,14 1 syntax error\n"
            "5,14 2 expected tokens: ( . ; TIC IS_ASSIGNED DELTA DIGITS RANGE RENAMES \n"
            "5,14 4 token inserted : ;\n"
            "errors 1\n"
            "name TAGGED\n");
  // With "-D X", Inner is scanned. Names come in the order their declarations end, so TAGGED.INNER
  // comes before TAGGED. The error position is still 5,14, because the directive lines count in
  // the line numbers either way.
  EXPECT_EQ(adatest::RunTool(ADAPARSE_PATH, {"-8", "-D", "X", "--prescan"}, path),
            "5,14 1 syntax error\n"
            "5,14 2 expected tokens: ( . ; TIC IS_ASSIGNED DELTA DIGITS RANGE RENAMES \n"
            "5,14 4 token inserted : ;\n"
            "errors 1\n"
            "name TAGGED.INNER\n"
            "name TAGGED\n");
  // Without -8, TAGGED is a reserved word.
  std::string ada95 = adatest::RunTool(ADAPARSE_PATH, {}, path);
  // In Ada 95, "package Tagged" fails at once, since only BODY or an identifier may follow
  // "package". Only these first two lines are compared, and the repair that follows is left
  // unchecked.
  const std::string first = "0,0 1 syntax error\n0,0 2 expected tokens: BODY identifier \n";
  EXPECT_EQ(ada95.compare(0, first.size(), first), 0) << ada95;
  // For a file that cannot be opened, the output must be exactly the message with the path,
  // followed by the exit-status line.
  EXPECT_EQ(adatest::RunTool(ADAPARSE_PATH, {}, dir.path() + "/missing.ads"),
            "cannot open input file " + dir.path() + "/missing.ads\nexit status 256\n");
}

}  // namespace
