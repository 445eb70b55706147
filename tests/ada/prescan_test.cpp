// The unit-name prescanner: which names a file declares, and a file that
// cannot be opened.

#include <string>

#include <gtest/gtest.h>

#include "ada_parse_util.h"

namespace {

// One prescanner case: a source and the unit names that PrescanFile's result should list.
struct PrescanCase {
  const char* name;
  const char* source;
  const char* names;  // blank-separated, in the order the declarations end
};
// Shown by name wherever a failure names the case.
void PrintTo(const PrescanCase& c, std::ostream* os) { *os << c.name; }

// Worked examples: in NestedPackages, B's declaration ends before A's, so the list is "A.B A".
// Subprogram stubs give a name (A.P) but a package body stub gives none, and library subprograms
// give nothing. A subunit's names start from its own unit (B.Q), not from the parent named in
// "separate". In RepairKeepsLaterNames, a syntax error in A still lets both A and B be listed.
const PrescanCase kPrescan[] = {
    {"Package", "package A is end A;", "A"},
    {"ChildPackage", "package A.B.C is end A.B.C;", "A.B.C"},
    {"NestedPackages", "package A is package B is end B; end A;", "A.B A"},
    {"GenericPackage", "generic package G is end G;", "G"},
    {"Instantiation", "package I is new G;", "I"},
    {"Renaming", "package R renames S;", "R"},
    {"GenericRenaming", "generic package R renames S;", "R"},
    {"TasksAndProtected",
     "package A is task T; protected P is end P; protected type PT is end PT; task type TT is entry E; end TT; end A;",
     "A.T A.P A.PT A.TT A"},
    {"BodyStubOfSubprogram", "package body A is procedure P is separate; end A;", "A.P"},
    {"BodyStubOfPackage", "package body A is package body B is separate; end A;", ""},
    {"LibrarySubprograms", "procedure P is begin null; end P; procedure P; procedure P is new G;", ""},
    {"StubInSubprogram", "procedure P is procedure Q is separate; begin null; end P;", "P.Q"},
    {"PackageInTaskBody", "package body A is task body T is package K is end K; begin null; end T; end A;", "A.T.K"},
    {"Subunit", "separate (A) package body B is procedure Q is separate; end B;", "B.Q"},
    {"OperatorSymbolStub", "package body A is function \"+\" (L, R : T) return T is separate; end A;", "A.\"+\""},
    {"TwoUnits", "package A is end A; package B is end B;", "A B"},
    {"SkippedRegion", "#ifdef NOT_DEFINED\npackage A is end A;\n#endif\npackage B is end B;\n", "B"},
    {"NothingFromBlocksAndAccepts",
     "package body A is task body T is begin accept E do declare package K is end K; begin null; end; end E; end T; end A;",
     "A.T.K"},
    {"InstantiationAndRenamingNested", "package A is package I is new G (X); package R renames S; end A;", "A.I A.R A"},
    {"SubprogramsNestedInPackage",
     "package A is procedure P; function F return T; procedure Q renames R; procedure I is new G; "
     "function \"<\" (L, R : T) return Boolean; package B is end B; end A;",
     "A.B A"},
    {"EntryBodyInProtectedBody",
     "package body A is protected body P is entry E when True is package K is end K; begin null; end E; end P; end A;",
     "A.P.E.K"},
    {"GenericFormalPackageIsNoUnit", "generic with package F is new G (<>); package A is end A;", "A"},
    {"RepairKeepsLaterNames", "package A is X : ; end A; package B is end B;", "A B"},
};

// Parameterized fixture that runs the same check once for each PrescanCase.
class Prescan : public ::testing::TestWithParam<PrescanCase> {};

TEST_P(Prescan, NamesInOrder) {
  const PrescanCase& c = GetParam();
  // The second argument true runs the prescanner. The names are compared as one blank-separated
  // string, and the messages are shown on failure.
  adatest::ParseResult r = adatest::ParseText(c.source, true);
  EXPECT_EQ(r.names, c.names) << r.messages;
}

// The name generator returns the case's own name, which must be unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(Units, Prescan, ::testing::ValuesIn(kPrescan),
                         [](const ::testing::TestParamInfo<PrescanCase>& info) { return info.param.name; });

// A file that is listed but missing (or no regular file) declares nothing;
// the caller goes on.
TEST(PrescanFile, MissingFileGivesEmptyList) {
  adatest::TempDir dir;
  // A path that does not exist and a path that is a directory must both give a list.
  for (const std::string& path : {dir.path() + "/missing.ads", dir.path()}) {
    // Even on failure a list comes back; the caller deletes it below.
    StringList* names = PrescanFile(path.c_str());
    ASSERT_NE(names, nullptr);
    // A null First means that the list is empty.
    EXPECT_EQ(names->First(), nullptr) << path;
    delete names;
  }
  // Neither failed begin may leave a file open on the prescanner's stack, which would change the
  // next file's scan.
  EXPECT_EQ(adaPS_Depth(), 0);
  // The next file is prescanned as usual.
  StringList* names = PrescanFile(dir.Write("p.ads", "package P is end P;").c_str());
  ASSERT_NE(names->First(), nullptr);
  EXPECT_STREQ(names->First(), "P");
  delete names;
}

}  // namespace
