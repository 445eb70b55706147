// quarnada end to end: the member references that names in expressions and
// statements record, with their access bits, qualifiers and parameters, and
// the subprogram a call with aggregates or real literals denotes.

#include "ada_server_fixture.h"

namespace adatest {
namespace {

const char* const kPkg =
    "package Pkg is\n"
    "   procedure Run;\n"
    "   procedure P (X : Integer);\n"
    "   function F (C : Character) return Integer;\n"
    "   function \"+\" (L, R : Integer) return Integer;\n"
    "   package Inner is\n"
    "      procedure Q (B : Boolean);\n"
    "   end Inner;\n"
    "   procedure D (A : Integer; B : Boolean := True);\n"
    "end Pkg;\n";

// The text with every line end written as CR LF.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Answer {
  Lines records;
  Lines refs;
};

// Overloads that an aggregate or a real literal decides between, and two
// that take both: an aggregate of a record or array type, a real literal of
// a real type (fixed point and STANDARD's Duration too). Outside Pkg no
// aggregate is one of Priv, but Priv is a record.
const char* const kOverloads =
    "package Pkg is\n"
    "   type Rec is record\n"
    "      A, B : Integer;\n"
    "   end record;\n"
    "   type Arr is array (1 .. 2) of Integer;\n"
    "   type Fix is delta 0.01 range -10.0 .. 10.0;\n"
    "   type Count is range 0 .. 10;\n"
    "   type Priv is private;\n"
    "   procedure Put (R : Rec);\n"
    "   procedure Put (C : Count);\n"
    "   procedure Fill (A : Arr);\n"
    "   procedure Fill (F : Fix);\n"
    "   procedure Wait (D : Fix);\n"
    "   procedure Wait (C : Count);\n"
    "   procedure Hold (D : Duration);\n"
    "   procedure Hold (C : Count);\n"
    "   procedure Go (I : Integer);\n"
    "   procedure Go (F : Fix);\n"
    "   procedure Pair (I : Integer; R : Rec);\n"
    "   procedure Keep (P : Priv);\n"
    "   procedure Keep (R : Rec);\n"
    "private\n"
    "   type Priv is record\n"
    "      X : Integer;\n"
    "   end record;\n"
    "end Pkg;\n";

// Parses main.adb (which may with Pkg) in a fresh server, Pkg (the
// specification given) being parsed through the project.
Answer ParseMain(const std::string& main, bool crlf, const char* pkg = kPkg) {
  AdaServer server;
  server.WriteFile("pkg.ads", crlf ? CrLf(pkg) : pkg);
  std::string path = server.WriteFile("main.adb", crlf ? CrLf(main) : main);
  Exchange ex = server.Parse(path, server.Project({"pkg.ads", "main.adb"}));
  EXPECT_TRUE(ex.ok);
  Answer a{Relative(server, RecordLines(ex)), protoclient::RefEntries(server.dir(), path)};
  server.Stop();
  return a;
}

const char* const kMainEntry = "entry function name=\"MAIN\" begin=21 vis=0";

// Each fixture's references, field by field (kind, name, begin relative to
// the subprogram, access: vis=1 read, vis=2 write; qualifier; parameters),
// the same for the file's CR LF copy.
TEST(AdaReferences, FixturesRecordTheirReferences) {
  struct Fixture {
    const char* what;
    const char* main;
    Lines refs;
  } fixtures[] = {
      {"an assignment writes its target and reads its value",
       "with Pkg;\nprocedure Main is\nbegin\n   A := B;\nend Main;\n",
       {kMainEntry, "member variable name=\"B\" begin=22 vis=1", "member variable name=\"A\" begin=17 vis=2"}},
      {"a call with a named association: the formal is no reference; the matched profile's parameters follow",
       "with Pkg;\nprocedure Main is\nbegin\n   Pkg.P (X => 1);\nend Main;\n",
       {kMainEntry, "member method-decl name=\"P\" begin=21 vis=1 class=\"::PKG\" params=(\"X\" \"INTEGER\")"}},
      {"a case choice is recorded, also after a choice that is no word",
       "with Pkg;\nprocedure Main is\nbegin\n   case V is\n      when E => null;\n      when 0 | M => null;\n"
       "      when others => null;\n   end case;\nend Main;\n",
       {kMainEntry, "member variable name=\"V\" begin=22 vis=1", "member variable name=\"E\" begin=38 vis=1",
        "member variable name=\"M\" begin=64 vis=1"}},
      {"raised and handled exceptions, goto and exit labels and end designators are no references",
       "with Pkg;\nprocedure Main is\nbegin\n   <<L>> goto L;\n   Outer : loop\n      exit Outer;\n"
       "   end loop Outer;\n   raise E;\nexception\n   when E => raise;\nend Main;\n",
       {}},
      {"calls through a package and a nested package are qualified",
       "with Pkg;\nprocedure Main is\nbegin\n   Pkg.Run;\n   Pkg.Inner.Q (True);\nend Main;\n",
       {kMainEntry, "member method-decl name=\"RUN\" begin=21 vis=1 class=\"::PKG\"",
        "member method-decl name=\"Q\" begin=39 vis=1 class=\"::PKG::INNER\" params=(\"B\" \"BOOLEAN\")"}},
      {"a call's parameters: the formals when the profile matched, the actuals when not (still the package's)",
       "with Pkg;\nprocedure Main is\nbegin\n   Pkg.P (Pkg.F ('a'));\n   Pkg.P ('a');\nend Main;\n",
       {kMainEntry, "member method-decl name=\"F\" begin=28 vis=1 class=\"::PKG\" params=(\"C\" \"CHARACTER\")",
        "member method-decl name=\"P\" begin=21 vis=1 class=\"::PKG\" params=(\"X\" \"INTEGER\")",
        "member method-decl name=\"P\" begin=45 vis=1 class=\"::PKG\" params=(\"(NoIdent)\" \"CHARACTER\")"}},
      {"a call that leaves out a defaulted parameter matches the profile",
       "with Pkg;\nprocedure Main is\nbegin\n   Pkg.D (1);\n   Pkg.D (2, False);\nend Main;\n",
       {kMainEntry,
        "member method-decl name=\"D\" begin=21 vis=1 class=\"::PKG\" params=(\"A\" \"INTEGER\", \"B\" \"BOOLEAN\")",
        "member method-decl name=\"D\" begin=35 vis=1 class=\"::PKG\" params=(\"A\" \"INTEGER\", \"B\" \"BOOLEAN\")"}},
      {"use and use type clauses name what they use; a used package's subprograms are found",
       "with Pkg;\nprocedure Main is\n   use Pkg;\n   use type Pkg.T;\nbegin\n   Run;\nend Main;\n",
       {kMainEntry, "member class name=\"PKG\" begin=15 vis=1", "member variable name=\"T\" begin=36 vis=1",
        "member method-decl name=\"RUN\" begin=48 vis=1 class=\"::PKG\""}},
      {"an operator symbol called is a reference; strings used as values are none, whatever they spell",
       "with Pkg;\nprocedure Main is\nbegin\n   Z := Pkg.\"+\" (1, 2) & \"abc\" & \"+\";\nend Main;\n",
       {kMainEntry,
        "member method-decl name=\"\\\"+\\\"\" begin=26 vis=1 class=\"::PKG\" params=(\"L\" \"INTEGER\", \"R\" \"INTEGER\")",
        "member variable name=\"Z\" begin=17 vis=2"}},
      {"the condition of an exit ends what WHEN began: a later formal is still no reference",
       "with Pkg;\nprocedure Main is\nbegin\n   loop\n      exit when Done;\n   end loop;\n   Pkg.P (X => 1);\n"
       "end Main;\n",
       {kMainEntry, "member variable name=\"DONE\" begin=38 vis=1",
        "member method-decl name=\"P\" begin=64 vis=1 class=\"::PKG\" params=(\"X\" \"INTEGER\")"}},
      {"qualified expressions and allocators name their type; indices are read, a dereference too",
       "with Pkg;\nprocedure Main is\nbegin\n   X := T'(1);\n   Y := new T;\n   R.C (I) := S.all;\nend Main;\n",
       {kMainEntry, "member function name=\"T\" begin=22 vis=1", "member variable name=\"X\" begin=17 vis=2",
        "member function name=\"T\" begin=41 vis=1", "member variable name=\"Y\" begin=32 vis=2",
        "member variable name=\"I\" begin=52 vis=1", "member variable name=\"S\" begin=58 vis=1",
        "member variable name=\"C\" begin=49 vis=2"}},
      {"a membership test in a subtype with a range: the subtype a type, the range attribute's prefix read",
       "with Pkg;\nprocedure Main is\nbegin\n   if X in T range A'Range then null; end if;\nend Main;\n",
       {kMainEntry, "member variable name=\"X\" begin=20 vis=1", "member variable name=\"A\" begin=33 vis=1",
        "member typedef name=\"T\" begin=25 vis=0"}},
      {"aborted tasks, requeued entries and the names of representation clauses are references",
       "with Pkg;\nprocedure Main is\n   for T'Size use 8;\nbegin\n   abort W1, W2;\n   requeue E;\nend Main;\n",
       {kMainEntry, "member variable name=\"T\" begin=15 vis=1", "member variable name=\"W1\" begin=44 vis=1",
        "member variable name=\"W2\" begin=48 vis=1", "member variable name=\"E\" begin=63 vis=1"}},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.what);
    Answer lf = ParseMain(f.main, false);
    EXPECT_EQ(lf.refs, f.refs);
    Answer crlf = ParseMain(f.main, true);
    EXPECT_EQ(crlf.records, lf.records);
    EXPECT_EQ(crlf.refs, lf.refs);
  }
}

// A call whose actuals include an aggregate or a real literal (signed too)
// denotes the one subprogram whose profile takes them (the actuals of another
// type as they stand); where two do, it is the package's all the same, with
// its actuals.
TEST(AdaReferences, AggregatesAndRealLiteralsTakeTheFormalsType) {
  const std::string main =
      "with Pkg;\n"
      "procedure Main is\n"
      "   use type Pkg.Fix;\n"
      "begin\n"
      "   Pkg.Put ((1, 2));\n"
      "   Pkg.Fill ((others => 0));\n"
      "   Pkg.Wait (0.5);\n"
      "   Pkg.Hold (1.5);\n"
      "   Pkg.Go (2.5);\n"
      "   Pkg.Pair (I => 1, R => (A => 1, B => 2));\n"
      "   Pkg.Keep ((1, 2));\n"
      "   Pkg.Go (-2.5);\n"
      "end Main;\n";
  Answer a = ParseMain(main, false, kOverloads);
  EXPECT_EQ(a.refs,
            (Lines{kMainEntry, "member typedef name=\"FIX\" begin=24 vis=1 class=\"::PKG\"",
                   "member method-decl name=\"PUT\" begin=42 vis=1 class=\"::PKG\" params=(\"R\" \"REC\")",
                   "member method-decl name=\"FILL\" begin=63 vis=1 class=\"::PKG\" params=(\"A\" \"ARR\")",
                   "member method-decl name=\"WAIT\" begin=92 vis=1 class=\"::PKG\" params=(\"D\" \"FIX\")",
                   "member method-decl name=\"HOLD\" begin=111 vis=1 class=\"::PKG\" params=(\"D\" \"DURATION\")",
                   "member method-decl name=\"GO\" begin=130 vis=1 class=\"::PKG\" params=(\"F\" \"FIX\")",
                   "member method-decl name=\"PAIR\" begin=147 vis=1 class=\"::PKG\" params=(\"I\" \"INTEGER\", \"R\" "
                   "\"REC\")",
                   "member method-decl name=\"KEEP\" begin=192 vis=1 class=\"::PKG\" params=(\"(NoIdent)\" "
                   "\"(NoIdent)\")",
                   "member method-decl name=\"GO\" begin=214 vis=1 class=\"::PKG\" params=(\"F\" \"FIX\")"}));
}

// A body whose specification is parsed for it (nested, at "IS") goes on with
// its own tokens' positions: the same records as with the specification
// cached, in both line-end forms.
TEST(AdaReferences, PositionsAfterANestedParse) {
  const std::string spec = "package P is\n   procedure Run;\nend P;\n";
  const std::string body = "package body P is\n   procedure Run is begin null; end Run;\nend P;\n";
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    Lines got[2];
    for (int cached = 0; cached < 2; ++cached) {
      AdaServer server;
      server.WriteFile("p.ads", crlf ? CrLf(spec) : spec);
      server.WriteFile("p.adb", crlf ? CrLf(body) : body);
      Lines description = server.Project({"p.ads", "p.adb"});
      if (cached == 1) {
        server.Parse(server.Path("p.ads"), description);
        description.clear();
      }
      got[cached] = Relative(server, RecordLines(server.Parse(server.Path("p.adb"), description)));
      server.Stop();
    }
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[0], (Lines{"include name=\"$D/p.ads\" pos=13..15 std=0",
                             "method-impl class=\"P\" name=\"RUN\" pos=32..34 ret=\"\" second=22..58"}));
  }
}

}  // namespace
}  // namespace adatest
