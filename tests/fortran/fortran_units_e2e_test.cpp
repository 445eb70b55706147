// Program units and specifications end to end: a real quarn_fortran parses
// Fortran sources and the protocol client decodes its records and
// cross-reference files.
// - The model's fixture sources (tests/fortran/model/fixtures) replayed: the
//   parse must make the model calls the fixtures make, so their records and
//   cross-reference files come out field by field.
// - The forms of units and declarations, written so that one source reads
//   alike in both source forms (six leading blanks, no blanks inside names).

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "damaged_source.h"
#include "fortran_server_fixture.h"
#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

namespace {

using fortrantest::FortranServer;
using fortrantest::ParseMessages;
using protoclient::Exchange;
using protoclient::JoinLines;
using protoclient::ReadWholeFile;
using protoclient::Records;
using protoclient::Request;

const std::string kFixtureDir = FIXTURE_DIR;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Line by line, so that a difference names its line.
void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& want, const std::string& what) {
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    EXPECT_EQ(i < got.size() ? got[i] : "(missing)", i < want.size() ? want[i] : "(extra)") << what << " " << i;
  }
}

// The records of the units: without the include records, which the scanners
// send.
std::vector<std::string> UnitRecords(const Exchange& ex) {
  std::vector<std::string> out;
  for (const std::string& line : Records(ex)) {
    if (line.rfind("include ", 0) != 0) out.push_back(line);
  }
  return out;
}

struct Parsed {
  Exchange exchange;
  std::vector<std::string> refs;  // the decoded cross-reference file
};

// Parses the file with includes followed, without comment records.
Parsed ParseFile(FortranServer& server, const std::string& path, const std::string& options = "") {
  Request request;
  request.include = true;
  request.file_name = path;
  if (!options.empty()) request.options = options;
  Parsed parsed;
  parsed.exchange = server.Run(request);
  parsed.refs = protoclient::DecodeRefFile(protoclient::RefFilePath(server.dir(), path));
  return parsed;
}

// ---- the model's fixtures ------------------------------------------------

// Fixtures that hold the model's answers to calls the parse makes only for
// broken input, which the parse repairs in its own way.
const std::set<std::string> kModelOnly = {"end_module_alone", "stray_ends", "stray_members",
                                          // Units without their END: below.
                                          "open_end", "module_open_procedure"};

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(kFixtureDir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string file = entry->d_name;
      if (file.size() < 3 || file.compare(file.size() - 2, 2, ".f") != 0) continue;
      std::string name = file.substr(0, file.size() - 2);
      if (kModelOnly.count(name) == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A server of its own for each fixture (a server ends after its 50th file).
class FixtureReplay : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { server_.Stop(); }
  FortranServer server_{"-free"};
};

// The fixture's records and, where it has one, its cross-reference file
// (without one, the parse may record references the model's fixture leaves
// out: array bounds, initial values).
TEST_P(FixtureReplay, GivesTheModelsRecords) {
  const std::string name = GetParam();
  Parsed parsed = ParseFile(server_, kFixtureDir + "/" + name + ".f", "-E");
  ASSERT_TRUE(parsed.exchange.ok);
  std::vector<std::string> want = Lines(ReadWholeFile(kFixtureDir + "/" + name + ".records"));
  if (want == std::vector<std::string>{"(none)"}) want.clear();
  ExpectLines(UnitRecords(parsed.exchange), want, "record");
  // The fixtures parse without syntax errors (long_names has its names'
  // "name too long").
  for (const std::string& message : ParseMessages(parsed.exchange)) {
    EXPECT_NE(message.find("name too long"), std::string::npos) << message;
  }
  std::string refs = ReadWholeFile(kFixtureDir + "/" + name + ".refs");
  if (!refs.empty()) ExpectLines(parsed.refs, Lines(refs), "cross-reference line");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureReplay, ::testing::ValuesIn(FixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(FixtureList, HoldsTheFixtures) { EXPECT_GE(FixtureNames().size(), 24u); }

// A fixture's source indented by six blanks reads alike in both source forms,
// unless it has labels (which fixed form reads from the first five columns),
// INCLUDE lines (whose files are not indented) or lines that would pass
// column 72. The fixed form's records and cross-reference file must be the
// free form's (fixed form reads a typed FUNCTION statement's dummies,
// REAL FUNCTIONF(X), as the bounds of an array spec first: their reads are
// taken back).
std::string IndentedLines(const std::string& source) {
  std::string out;
  for (const std::string& line : Lines(source)) out += "      " + line + "\n";
  return out;
}

std::string IndentedForBothForms(const std::string& source) {
  for (const std::string& line : Lines(source)) {
    size_t first = line.find_first_not_of(' ');
    bool label = first != std::string::npos && std::isdigit(static_cast<unsigned char>(line[first])) != 0;
    if (label || line.size() > 66 || line.find("INCLUDE") != std::string::npos) return "";
  }
  return IndentedLines(source);
}

TEST(FixtureReplayFixedForm, IndentedFixturesReadAlikeInBothForms) {
  FortranServer free_form("-free");
  FortranServer fixed_form("-fixed");
  int compared = 0;
  for (const std::string& name : FixtureNames()) {
    std::string source = IndentedForBothForms(ReadWholeFile(kFixtureDir + "/" + name + ".f"));
    if (source.empty()) continue;
    SCOPED_TRACE(name);
    ++compared;
    Parsed free_parse = ParseFile(free_form, free_form.WriteFile(name + ".f", source));
    Parsed fixed_parse = ParseFile(fixed_form, fixed_form.WriteFile(name + ".f", source));
    EXPECT_FALSE(Records(free_parse.exchange).empty());
    ExpectLines(Records(fixed_parse.exchange), Records(free_parse.exchange), "record");
    ExpectLines(fixed_parse.refs, free_parse.refs, "cross-reference line");
  }
  EXPECT_GE(compared, 15);
  free_form.Stop();
  fixed_form.Stop();
}

// ---- forms of units and declarations ---------------------------------------

struct FormCase {
  const char* what;
  const char* source;                 // reads alike in both source forms
  std::vector<std::string> records;   // without include records
  std::vector<std::string> messages;  // after "parsing", without positions' blanks changed
  const char* options = "-E";
};

const std::vector<FormCase>& FormCases() {
  static const std::vector<FormCase> cases = {
      {"typed function heads, first and after an END; a type and a list without FUNCTION declare an array",
       "      INTEGER FUNCTION F(X)\n"
       "      END\n"
       "      REAL(DP) FUNCTION G(X)\n"
       "      END\n"
       "      CHARACTER(LEN=N) FUNCTION H()\n"
       "      END\n"
       "      RECURSIVE INTEGER FUNCTION R(N) RESULT(RES)\n"
       "      END\n"
       "      REAL A(N)\n"
       "      END\n",
       {"function name=\"F\" pos=24..24 params=(\"X\" \"REAL\" default) ret=\"INTEGER\" second=-1..37",
        "function name=\"G\" pos=63..63 params=(\"X\" \"REAL\" default) ret=\"REAL(DP)\" second=-1..76",
        "function name=\"H\" pos=110..110 ret=\"CHARACTER(LEN=N)\" second=-1..122",
        "function name=\"R\" pos=157..157 params=(\"N\" \"INTEGER\" default) ret=\"INTEGER\" second=-1..182"},
       {}},
      {"an array declared by the file's first statement, no FUNCTION statement",
       "      INTEGER DAT(5)\n"
       "      DAT(1) = 2\n"
       "      END\n",
       {},
       {}},
      {"contained procedures follow the host's IMPLICIT rules for letters they have none for",
       "      PROGRAM H\n"
       "      IMPLICIT CHARACTER (Q)\n"
       "      CONTAINS\n"
       "      SUBROUTINE S(Q2, R2)\n"
       "      END SUBROUTINE\n"
       "      FUNCTION QF()\n"
       "      QF = 'A'\n"
       "      END FUNCTION\n"
       "      SUBROUTINE T(Q4)\n"
       "      IMPLICIT NONE\n"
       "      END SUBROUTINE\n"
       "      SUBROUTINE U(Q5)\n"
       "      IMPLICIT INTEGER (Q)\n"
       "      END SUBROUTINE\n"
       "      END\n"
       "      MODULE M\n"
       "      IMPLICIT LOGICAL (L)\n"
       "      CONTAINS\n"
       "      SUBROUTINE V(L1)\n"
       "      END SUBROUTINE\n"
       "      END MODULE\n",
       {"user-object name=\"H\" pos=15..15 type=\"PROGRAM\"",
        "function name=\"S\" pos=78..78 params=(\"Q2\" \"CHARACTER\" default, \"R2\" \"REAL\" default) ret=\"\" "
        "second=-1..107",
        "function name=\"QF\" pos=124..125 ret=\"CHARACTER\" second=-1..161",
        "function name=\"T\" pos=180..180 params=(\"Q4\" \"REAL\" default) ret=\"\" second=-1..225",
        "function name=\"U\" pos=244..244 params=(\"Q5\" \"INTEGER\" default) ret=\"\" second=-1..296",
        "class-begin kind=class name=\"M\" pos=321..321",
        "method-decl name=\"V\" pos=382..382 params=(\"L1\" \"LOGICAL\" default) ret=\"\" vis=public",
        "class-end pos=321..424",
        "method-impl class=\"M\" name=\"V\" pos=382..382 params=(\"L1\" \"LOGICAL\" default) ret=\"\" "
        "second=383..407"},
       {}},
      {"function heads with a length and two type words",
       "      REAL*8 FUNCTION G(Y)\n"
       "      END\n"
       "      CHARACTER*(*) FUNCTION C(S)\n"
       "      END\n"
       "      DOUBLE PRECISION FUNCTION D()\n"
       "      END\n",
       {"function name=\"G\" pos=23..23 params=(\"Y\" \"REAL\" default) ret=\"REAL*8\" second=-1..36",
        "function name=\"C\" pos=67..67 params=(\"S\" \"REAL\" default) ret=\"CHARACTER*(*)\" second=-1..80",
        "function name=\"D\" pos=114..114 ret=\"DOUBLE PRECISION\" second=-1..126"},
       {}},
      {"type texts, ranks and common blocks",
       "      MODULE M\n"
       "      REAL*8, DIMENSION(10,20) :: A\n"
       "      CHARACTER*(*) S\n"
       "      CHARACTER(LEN=10,KIND=1) C1\n"
       "      CHARACTER(KIND=1,LEN=10) C2\n"
       "      CHARACTER*8, POINTER :: P\n"
       "      INTEGER*4 I4(3), J\n"
       "      COMMON /A/ X, Y(10) // Z\n"
       "      END MODULE\n",
       {"class-begin kind=class name=\"M\" pos=14..14",
        "instvar name=\"A\" pos=50..50 type=\"REAL*8(:,:)\" vis=public",
        "instvar name=\"S\" pos=72..72 type=\"CHARACTER*(*)\" vis=public",
        "instvar name=\"C1\" pos=105..106 type=\"CHARACTER(LEN=10,KIND=1)\" vis=public",
        "instvar name=\"C2\" pos=139..140 type=\"CHARACTER(LEN=10,KIND=1)\" vis=public",
        "instvar name=\"P\" pos=172..172 type=\"CHARACTER*8\" vis=public",
        "instvar name=\"I4\" pos=190..191 type=\"INTEGER*4(:)\" vis=public",
        "instvar name=\"J\" pos=197..197 type=\"INTEGER*4\" vis=public",
        "class-end pos=14..245",
        "user-object name=\"A\" pos=213..213 type=\"COMMON block\"",
        "variable name=\"A:X\" pos=216..216 type=\"REAL\"",
        "variable name=\"A:Y\" pos=219..219 type=\"REAL(:)\"",
        "user-object name=\"\" pos=225..225 type=\"COMMON block\"",
        "variable name=\":Z\" pos=228..228 type=\"REAL\""},
       {}},
      {"IMPLICIT rules; a blank BLOCK DATA sends its common block only",
       "      SUBROUTINE S1(I, A, K, Z)\n"
       "      IMPLICIT INTEGER (I-N), REAL (A-H)\n"
       "      END\n"
       "      SUBROUTINE S2(I, A, K, Z)\n"
       "      IMPLICIT INTEGER (A-H), LOGICAL (I-N)\n"
       "      END\n"
       "      SUBROUTINE S3(I, A)\n"
       "      IMPLICIT INTEGER (K) (A-Z)\n"
       "      END\n"
       "      BLOCK DATA\n"
       "      COMMON /C/ Q\n"
       "      END\n",
       {"function name=\"S1\" pos=18..19 params=(\"I\" \"INTEGER\" default, \"A\" \"REAL\" default, \"K\" \"INTEGER\" "
        "default, \"Z\" \"REAL\" default) ret=\"\" second=-1..82",
        "function name=\"S2\" pos=101..102 params=(\"I\" \"LOGICAL\" default, \"A\" \"INTEGER\" default, \"K\" "
        "\"LOGICAL\" default, \"Z\" \"REAL\" default) ret=\"\" second=-1..168",
        "function name=\"S3\" pos=187..188 params=(\"I\" \"INTEGER(K)\" default, \"A\" \"INTEGER(K)\" default) ret=\"\" "
        "second=-1..237",
        "user-object name=\"C\" pos=270..270 type=\"COMMON block\"", "variable name=\"C:Q\" pos=273..273 type=\"REAL\""},
       {}},
      {"IMPLICIT with lengths, selectors and a derived type",
       "      SUBROUTINE S(A, C, D, P, Q, R, X)\n"
       "      IMPLICIT REAL*8 (A-B,X-Z), CHARACTER*8 (C), DOUBLE PRECISION (D)\n"
       "      IMPLICIT TYPE(POINT) (P), CHARACTER(LEN=4,KIND=1) (Q)\n"
       "      IMPLICIT REAL(KIND(1.0D0)) (R)\n"
       "      END\n",
       {"function name=\"S\" pos=18..18 params=(\"A\" \"REAL*8\" default, \"C\" \"CHARACTER*8\" default, \"D\" "
        "\"DOUBLE PRECISION\" default, \"P\" \"POINT\" default, \"Q\" \"CHARACTER(LEN=4,KIND=1)\" default, \"R\" "
        "\"REAL(KIND())\" default, \"X\" \"REAL*8\" default) ret=\"\" second=-1..217"},
       {}},
      {"generic names, access lists, derived types with access and components",
       "      MODULE GEN\n"
       "      PRIVATE\n"
       "      PUBLIC :: OPERATOR(+), ASSIGNMENT(=), T, SETP\n"
       "      INTERFACE OPERATOR(+)\n"
       "      MODULE PROCEDURE ADDP\n"
       "      END INTERFACE\n"
       "      INTERFACE OPERATOR(//)\n"
       "      MODULE PROCEDURE CATP\n"
       "      END INTERFACE\n"
       "      INTERFACE ASSIGNMENT(=)\n"
       "      MODULE PROCEDURE SETP\n"
       "      END INTERFACE\n"
       "      TYPE, PRIVATE :: U\n"
       "      INTEGER K\n"
       "      END TYPE U\n"
       "      TYPE T\n"
       "      PRIVATE\n"
       "      REAL, POINTER :: P\n"
       "      REAL, DIMENSION(3) :: V\n"
       "      END TYPE\n"
       "      CONTAINS\n"
       "      SUBROUTINE SETP(A, B)\n"
       "      TYPE(T), INTENT(OUT) :: A\n"
       "      INTEGER, INTENT(IN) :: B\n"
       "      END SUBROUTINE\n"
       "      END MODULE\n",
       {"class-begin kind=class name=\"GEN\" pos=14..16",
        "class-begin kind=struct name=\"U\" pos=338..338",
        "instvar name=\"K\" pos=354..354 type=\"INTEGER\" vis=private",
        "class-end pos=338..371",
        "class-begin kind=struct name=\"T\" pos=384..384",
        "instvar name=\"P\" pos=423..423 type=\"REAL\" vis=private",
        "instvar name=\"V\" pos=453..453 type=\"REAL(:)\" vis=private",
        "class-end pos=384..468",
        "method-decl name=\"SETP\" pos=502..505 params=(\"A\" \"T\" default, \"B\" \"INTEGER\" default) ret=\"\" "
        "vis=public",
        "method-decl name=\"OPERATOR(+)\" pos=100..110 ret=\"\" virtual vis=public",
        "method-decl name=\"OPERATOR(//)\" pos=176..187 ret=\"\" virtual vis=private",
        "method-decl name=\"ASSIGNMENT(=)\" pos=253..265 ret=\"\" virtual vis=public",
        "class-end pos=14..612",
        "method-impl class=\"GEN\" name=\"SETP\" pos=502..505 params=(\"A\" \"T\" default, \"B\" \"INTEGER\" default) "
        "ret=\"\" second=506..595",
        "method-impl class=\"GEN\" name=\"OPERATOR(+)\" pos=100..110 ret=\"\" second=111..158",
        "method-impl class=\"GEN\" name=\"OPERATOR(//)\" pos=176..187 ret=\"\" second=188..235",
        "method-impl class=\"GEN\" name=\"ASSIGNMENT(=)\" pos=253..265 ret=\"\" second=266..313"},
       {}},
      {"generic names in lower case",
       "      MODULE GEN\n"
       "      INTERFACE OPERATOR(.CROSS.)\n"
       "      MODULE PROCEDURE CROSSP\n"
       "      END INTERFACE\n"
       "      INTERFACE OPERATOR(//)\n"
       "      END INTERFACE\n"
       "      INTERFACE ASSIGNMENT(=)\n"
       "      END INTERFACE\n"
       "      END MODULE\n",
       {"class-begin kind=class name=\"gen\" pos=14..16",
        "method-decl name=\"operator(.cross.)\" pos=34..50 ret=\"\" virtual vis=public",
        "method-decl name=\"operator(//)\" pos=118..129 ret=\"\" virtual vis=public",
        "method-decl name=\"assignment(=)\" pos=167..179 ret=\"\" virtual vis=public",
        "class-end pos=14..216",
        "method-impl class=\"gen\" name=\"operator(.cross.)\" pos=34..50 ret=\"\" second=51..100",
        "method-impl class=\"gen\" name=\"operator(//)\" pos=118..129 ret=\"\" second=130..149",
        "method-impl class=\"gen\" name=\"assignment(=)\" pos=167..179 ret=\"\" second=180..199"},
       {},
       "-E -CL"},
      {"an ENTRY's dummies are no parameters of its unit",
       "      SUBROUTINE S(A, N)\n"
       "      INTEGER :: A, N, B, C\n"
       "      A = N\n"
       "      RETURN\n"
       "      ENTRY E(B, C)\n"
       "      B = C + 1\n"
       "      END SUBROUTINE S\n",
       {"function name=\"S\" pos=18..18 params=(\"A\" \"INTEGER\" default, \"N\" \"INTEGER\" default) ret=\"\" "
        "second=-1..136"},
       {}},
      {"intent words as written",
       "      SUBROUTINE S(A, B, C, D)\n"
       "      INTEGER, INTENT(in) :: A\n"
       "      INTEGER, INTENT(Out) :: B\n"
       "      INTEGER, INTENT(in out) :: C\n"
       "      INTEGER, INTENT(upward) :: D\n"
       "      END\n",
       {"function name=\"S\" pos=18..18 params=(\"A\" \"INTEGER\" default, \"B\" \"INTEGER\" default, \"C\" \"INTEGER\" "
        "default, \"D\" \"INTEGER\" default) ret=\"\" second=-1..173"},
       {"I   5, 23: Error       IN, OUT, or INOUT expected"},
       "-E -CS"},
  };
  return cases;
}

TEST(FortranUnits, FormsInBothSourceForms) {
  for (const std::string form : {"-free", "-fixed"}) {
    FortranServer server(form);
    for (const FormCase& c : FormCases()) {
      SCOPED_TRACE(form + ": " + c.what);
      Parsed parsed = ParseFile(server, server.WriteFile("forms.f", c.source), c.options);
      ExpectLines(UnitRecords(parsed.exchange), c.records, "record");
      EXPECT_EQ(ParseMessages(parsed.exchange), c.messages);
    }
    server.Stop();
  }
}

// Fixed form reads the dummies of REAL FUNCTION G(Y) (REAL, then the name
// FUNCTIONG) as array bounds first; their reads are taken back, in an
// interface body and an internal function as at a file's start, so the host
// keeps only its own references.
TEST(FortranUnits, TypedFunctionDummiesAreNoReads) {
  const std::string source =
      "      SUBROUTINE HOST(Y)\n"
      "      INTERFACE\n"
      "      REAL FUNCTION EXT(Y)\n"
      "      END FUNCTION\n"
      "      END INTERFACE\n"
      "      Y = G(Y)\n"
      "      CONTAINS\n"
      "      REAL FUNCTION G(Y)\n"
      "      G = Y\n"
      "      END FUNCTION\n"
      "      END\n";
  for (const std::string form : {"-free", "-fixed"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    Parsed parsed = ParseFile(server, server.WriteFile("host.f", source));
    ExpectLines(parsed.refs,
                {"ref-header version=\"V0.31\"", "index count=7", "index-name \"HOST\"", "index-name \"da Y\"",
                 "index-name \"da Y\"", "index-name \"G\"", "index-name \"G\"", "index-name \"da Y\"",
                 "index-name \"rv G\"",
                 "entry function name=\"HOST\" begin=18 vis=0 params=(\"Y\" \"REAL\")",
                 "member variable name=\"da Y\" begin=102 vis=1", "member variable name=\"da Y\" begin=96 vis=2",
                 "member function name=\"G\" begin=100 vis=1",
                 "entry function name=\"G\" begin=158 vis=0 params=(\"Y\" \"REAL\") ret=\"REAL\"",
                 "member variable name=\"da Y\" begin=15 vis=1", "member variable name=\"rv G\" begin=11 vis=2",
                 "end"},
                "cross-reference line");
    server.Stop();
  }
}

// A statement's label belongs to the unit of the statement; the label of END
// is added before END closes the unit.
TEST(FortranUnits, LabelsBelongToTheirUnits) {
  struct Case {
    const char* form;
    const char* source;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {"-free", "SUBROUTINE S\nGO TO 100\n100 END\nSUBROUTINE T\n200 X = 1\nEND\n",
       {"function name=\"S\" pos=12..12 ret=\"\" second=-1..30", "enum name=\"S:100\" pos=24..26",
        "function name=\"T\" pos=43..43 ret=\"\" second=-1..57", "enum name=\"T:200\" pos=45..47"}},
      // A fixed-form label begins where its line begins.
      {"-fixed", "      SUBROUTINE S\n      GO TO 100\n  100 END\n      SUBROUTINE T\n  200 X = 1\n      END\n",
       {"function name=\"S\" pos=18..18 ret=\"\" second=-1..44", "enum name=\"S:100\" pos=38..40",
        "function name=\"T\" pos=63..63 ret=\"\" second=-1..85", "enum name=\"T:200\" pos=67..69"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    FortranServer server(c.form);
    Parsed parsed = ParseFile(server, server.WriteFile("labels.f", c.source), "-E");
    ExpectLines(UnitRecords(parsed.exchange), c.records, "record");
    EXPECT_EQ(ParseMessages(parsed.exchange), std::vector<std::string>{});
    server.Stop();
  }
}

// A last unit without END: the repair inserts END at the end of the file,
// and the unit ends at the file's last character in both forms.
TEST(FortranUnits, UnitWithoutEndEndsAtTheEndOfTheFile) {
  const std::string source =
      "      SUBROUTINE DONE\n"
      "      END\n"
      "      SUBROUTINE OPEN(X)\n"
      "      REAL X\n";
  for (const std::string form : {"-free", "-fixed"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    Parsed parsed = ParseFile(server, server.WriteFile("open.f", source), "-E");
    ExpectLines(UnitRecords(parsed.exchange),
                {"function name=\"DONE\" pos=18..21 ret=\"\" second=-1..31",
                 "function name=\"OPEN\" pos=50..53 params=(\"X\" \"REAL\" default) ret=\"\" second=-1..70"},
                "record");
    std::vector<std::string> messages = ParseMessages(parsed.exchange);
    ASSERT_EQ(messages.size(), 4u) << JoinLines(messages);
    EXPECT_EQ(messages[2], "I   4, 13: Repair      token inserted : END");
    server.Stop();
  }
}

// END MODULE with a module procedure still open: the procedure ends at END,
// whose MODULE the repair leaves for the module's own END.
TEST(FortranUnits, ModuleEndClosesAnOpenProcedure) {
  FortranServer server("-free");
  Parsed parsed = ParseFile(server, kFixtureDir + "/module_open_procedure.f");
  std::vector<std::string> want = Lines(ReadWholeFile(kFixtureDir + "/module_open_procedure.records"));
  ASSERT_EQ(want.size(), 4u);
  want[3].replace(want[3].find("second=33..48"), 13, "second=33..39");
  ExpectLines(UnitRecords(parsed.exchange), want, "record");
  server.Stop();
}

// An include file whose SUBROUTINE statement lacks its name: the repair's
// name belongs to the include file, so the unnamed unit sends nothing.
TEST(FortranUnits, UnnamedUnitOfAnIncludeFileSendsNothing) {
  for (const std::string form : {"-free", "-fixed"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    server.WriteFile("noname.inc", "      SUBROUTINE\n      X = 1\n");
    std::string path = server.WriteFile("main.f", "      SUBROUTINE A\n      INCLUDE 'noname.inc'\n      END\n");
    Parsed parsed = ParseFile(server, path, "-E");
    std::vector<std::string> records = UnitRecords(parsed.exchange);
    ASSERT_EQ(records.size(), 1u) << JoinLines(records);
    EXPECT_EQ(records[0].rfind("function name=\"A\" pos=18..18 ret=\"\"", 0), 0u) << records[0];
    server.Stop();
  }
}

// Texts of any length: a selector that holds a long argument list and a
// name longer than the kit's formatted texts are kept whole, and the server
// goes on.
TEST(FortranUnits, LongTextsAreKeptWhole) {
  std::string arguments;
  for (int i = 1; i <= 2000; ++i) arguments += (i > 1 ? ", A" : "A") + std::to_string(i);
  const std::string name = "V" + std::string(1100, 'X');
  std::string kind;
  for (int i = 0; i < 3000; ++i) kind += i > 0 ? "+N" : "N";
  const std::string source = "MODULE LONG\n"
                             "CHARACTER(LEN=N+F(" + arguments + ")+" + name + ") :: S\n"
                             "REAL(KIND=" + kind + ") :: R\n"
                             "REAL " + name + "\n"
                             "END MODULE\n";
  FortranServer server("-free");
  for (int round = 0; round < 2; ++round) {
    Parsed parsed = ParseFile(server, server.WriteFile("long.f90", source));
    std::vector<std::string> records = UnitRecords(parsed.exchange);
    ASSERT_EQ(records.size(), 5u) << JoinLines(records);
    EXPECT_NE(records[1].find(" type=\"CHARACTER(LEN=N+F()+" + name + ")\" "), std::string::npos) << records[1];
    EXPECT_NE(records[2].find(" type=\"REAL(KIND=" + kind + ")\" "), std::string::npos);
    EXPECT_NE(records[3].find("instvar name=\"" + name.substr(0, 99) + "\""), std::string::npos) << records[3];
  }
  server.Stop();
}

// The same request twice gives the same records and cross-reference file:
// nothing of one parse is left for the next.
TEST(FortranUnits, RepeatedRequestsGiveTheSameAnswer) {
  FortranServer server("-free");
  for (const char* fixture : {"module", "use", "components", "included"}) {
    SCOPED_TRACE(fixture);
    const std::string path = kFixtureDir + "/" + fixture + ".f";
    Parsed first = ParseFile(server, path);
    Parsed second = ParseFile(server, path);
    EXPECT_FALSE(Records(first.exchange).empty());
    EXPECT_EQ(Records(second.exchange), Records(first.exchange));
    EXPECT_EQ(second.refs, first.refs);
  }
  server.Stop();
}

// Damaged fixtures (pieces deleted, repeated, swapped) in both forms: every
// request is answered in full, whatever the repairs leave on the parse's
// stacks goes with the parse (the sanitizer build checks for leaks and double
// deletes when the servers stop), and the undamaged fixture answers as before.
// A server ends after its 50th file: every eight fixtures (40 requests to
// the free-form server) get new servers.
TEST(FortranUnits, DamagedFixturesAreAnsweredAndLeaveNothingBehind) {
  std::mt19937 random(104);
  const std::vector<std::string> names = FixtureNames();
  std::unique_ptr<FortranServer> free_form, fixed_form;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    SCOPED_TRACE(name);
    if (i % 8 == 0) {
      if (free_form) {
        free_form->Stop();
        fixed_form->Stop();
      }
      free_form = std::make_unique<FortranServer>("-free");
      fixed_form = std::make_unique<FortranServer>("-fixed");
    }
    const std::string path = kFixtureDir + "/" + name + ".f";
    const std::vector<std::string> pieces = fortrantest::Pieces(ReadWholeFile(path));
    Parsed before = ParseFile(*free_form, path);
    for (int round = 0; round < 6; ++round) {
      std::string text = fortrantest::Join(fortrantest::Damaged(pieces, random));
      FortranServer& server = round % 2 == 0 ? *free_form : *fixed_form;
      if (&server == fixed_form.get()) text = IndentedLines(text);
      Parsed damaged = ParseFile(server, server.WriteFile("damaged.f", text), "-E");
      ASSERT_TRUE(damaged.exchange.ok) << text;
    }
    Parsed after = ParseFile(*free_form, path);
    EXPECT_EQ(Records(after.exchange), Records(before.exchange));
    EXPECT_EQ(after.refs, before.refs);
  }
  if (free_form) {
    free_form->Stop();
    fixed_form->Stop();
  }
}

}  // namespace
