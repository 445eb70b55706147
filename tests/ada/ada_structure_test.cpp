// quarnada end to end: the program structure of a small project, as records.

#include "ada_server_fixture.h"

namespace adatest {
namespace {

const char* const kPSpec =
    "package P is\n"
    "   procedure Run;\n"
    "   function Get return Integer;\n"
    "   task type Worker is\n"
    "      entry Start;\n"
    "      entry Stop;\n"
    "   end Worker;\n"
    "   protected type Lock is\n"
    "      entry Seize;\n"
    "      procedure Release;\n"
    "   private\n"
    "      Held : Boolean := False;\n"
    "   end Lock;\n"
    "end P;\n";

const char* const kPBody =
    "package body P is\n"
    "   procedure Run is begin null; end Run;\n"
    "   function Get return Integer is begin return 1; end Get;\n"
    "   task body Worker is\n"
    "   begin\n"
    "      accept Start;\n"
    "   end Worker;\n"
    "   protected body Lock is\n"
    "      entry Seize when True is begin null; end Seize;\n"
    "      procedure Release is begin null; end Release;\n"
    "   end Lock;\n"
    "   procedure Later is separate;\n"
    "end P;\n";

const char* const kChild = "package P.C is\n   procedure Go;\nend P.C;\n";
const char* const kQ = "with P, P.C;\nprocedure Q is\nbegin\n   null;\nend Q;\n";

const char* const kFiles[] = {"p.ads", "p.adb", "p-c.ads", "q.adb"};

void WriteProject(AdaServer& server) {
  server.WriteFile("p.ads", kPSpec);
  server.WriteFile("p.adb", kPBody);
  server.WriteFile("p-c.ads", kChild);
  server.WriteFile("q.adb", kQ);
}

// Packages, tasks and protected units open classes with their subprograms
// and entries; bodies are linked to their specifications in other files and
// name their class; a child package has its parent as base; stubs write
// nothing.
TEST_F(AdaServerTest, ProgramStructureRecords) {
  WriteProject(server_);
  Lines project = server_.Project({kFiles[0], kFiles[1], kFiles[2], kFiles[3]});
  const Lines expected[] = {
      {
          "class-begin kind=class name=\"P\" pos=9..9",
          "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
          "method-decl name=\"RUN\" pos=27..29 ret=\"\" vis=public",
          "method-decl name=\"GET\" pos=44..46 ret=\"INTEGER\" vis=public",
          "class-begin kind=class name=\"WORKER\" pos=77..82",
          "super name=\"P\" vis=public",
          "method-decl name=\"~WORKER\" pos=67..70 ret=\"\" vis=public",
          "method-decl name=\"START\" pos=99..103 ret=\"\" vis=public",
          "method-decl name=\"STOP\" pos=118..121 ret=\"\" vis=public",
          "class-end pos=67..137",
          "class-begin kind=class name=\"LOCK\" pos=157..160",
          "super name=\"P\" vis=public",
          "method-decl name=\"SEIZE\" pos=177..181 ret=\"\" vis=public",
          "method-decl name=\"RELEASE\" pos=200..206 ret=\"\" vis=public",
          "instvar name=\"HELD\" pos=226..229 type=\"BOOLEAN\" vis=protected",
          "class-end pos=142..262",
          "class-end pos=1..269",
      },
      {
          "include name=\"$D/p.ads\" pos=13..15 std=0",
          "method-impl class=\"P\" name=\"RUN\" pos=32..34 ret=\"\" second=22..58",
          "method-impl class=\"P\" name=\"GET\" pos=72..74 ret=\"INTEGER\" second=63..117",
          // The task body's statements, linked to the task's companion.
          "method-impl class=\"WORKER\" name=\"~WORKER\" pos=145..149 ret=\"\" second=145..184",
          // An accept statement completes its entry.
          "method-impl class=\"WORKER\" name=\"START\" pos=164..168 ret=\"\" second=157..169",
          "method-impl class=\"LOCK\" name=\"SEIZE\" pos=224..228 ret=\"\" second=218..264",
          "method-impl class=\"LOCK\" name=\"RELEASE\" pos=282..288 ret=\"\" second=272..316",
      },
      {
          "include name=\"$D/p.ads\" pos=8..10 std=0",
          "class-begin kind=class name=\"C\" pos=11..11",
          "super name=\"P\" vis=public",
          "method-decl name=\"~C\" pos=1..7 ret=\"\" vis=public",
          "method-decl name=\"GO\" pos=29..30 ret=\"\" vis=public",
          "class-end pos=1..40",
      },
      {
          "include name=\"$D/p.ads\" pos=5..7 std=0",
          "include name=\"$D/p-c.ads\" pos=8..12 std=0",
          "function name=\"Q\" pos=24..24 ret=\"\" second=14..49",
      },
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kFiles[i]);
    Exchange ex = server_.Parse(server_.Path(kFiles[i]), project);
    project.clear();
    EXPECT_TRUE(ex.ok);
    EXPECT_EQ(Relative(server_, RecordLines(ex)), expected[i]);
  }
}

// A package body's statements are the body of the companion subprogram of
// its specification; a subunit's body is found through its parent's name;
// the private part's declarations are not public.
TEST_F(AdaServerTest, StatementsSubunitsAndPrivateParts) {
  server_.WriteFile("s.ads", "package S is\n   procedure A;\nprivate\n   procedure B;\nend S;\n");
  std::string body = server_.WriteFile(
      "s.adb", "package body S is\n   procedure A is separate;\n   procedure B is begin null; end B;\nbegin\n   A;\nend S;\n");
  std::string sub = server_.WriteFile("s-a.adb", "separate (S)\nprocedure A is\nbegin\n   null;\nend A;\n");
  Lines project = server_.Project({"s.ads", "s.adb", "s-a.adb"});
  Exchange spec = server_.Parse(server_.Path("s.ads"), project);
  EXPECT_EQ(protoclient::RecordsOf(spec, "method-decl"),
            (Lines{"method-decl name=\"~S\" pos=1..7 ret=\"\" vis=public",
                   "method-decl name=\"A\" pos=27..27 ret=\"\" vis=public",
                   "method-decl name=\"B\" pos=51..51 ret=\"\" vis=protected"}));
  Exchange bodies = server_.Parse(body, {});
  EXPECT_EQ(protoclient::RecordsOf(bodies, "method-impl"),
            (Lines{"method-impl class=\"S\" name=\"B\" pos=60..60 ret=\"\" second=50..82",
                   "method-impl class=\"S\" name=\"~S\" pos=84..88 ret=\"\" second=84..101"}));
  Exchange subunit = server_.Parse(sub, {});
  // The stub that the subunit completes lies in the parent's body: its file
  // is included, and the body is a function of its own.
  EXPECT_EQ(RecordLines(subunit),
            (Lines{"function name=\"A\" pos=24..24 ret=\"\" second=14..49",
                   "include name=\"" + body + "\" pos=10..25 std=0"}));
}

// Under QUARNADA_NOBASE no super records are written, unless the file's
// options say "-b+".
TEST(AdaNoBase, SuperRecordsFollowTheOption) {
  setenv("QUARNADA_NOBASE", "", 1);
  AdaServer server;
  unsetenv("QUARNADA_NOBASE");
  WriteProject(server);
  for (const char* options : {"-E", "-b+"}) {
    SCOPED_TRACE(options);
    Exchange ex = server.Parse(server.Path("p-c.ads"), server.Project({kFiles[0], kFiles[2]}, options));
    EXPECT_EQ(protoclient::RecordsOf(ex, "super").size(), options[1] == 'b' ? 1u : 0u)
        << protoclient::JoinLines(ex.lines);
  }
  server.Stop();
}

// Sources whose names come back to themselves: a child named like its
// parent, a package renaming itself, a body of it. Each is served, and so
// is the next request.
TEST_F(AdaServerTest, SelfReferringUnitsAreServed) {
  const char* const sources[] = {
      "package P.P is\n   procedure X;\nend P.P;\n",
      "package R renames R;\n",
      "package R renames R;\npackage body R is\n   procedure Y is begin null; end Y;\nend R;\n",
      "package body P.P is\n   procedure X is begin null; end X;\nend P.P;\n",
  };
  server_.WriteFile("p.ads", "package P is end P;\n");
  Lines project = server_.Project({"p.ads", "pp.ads", "r.ads", "rb.adb", "ppb.adb"});
  const char* const files[] = {"pp.ads", "r.ads", "rb.adb", "ppb.adb"};
  for (int i = 0; i < 4; ++i) server_.WriteFile(files[i], sources[i]);
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Exchange ex = server_.Parse(server_.Path(file), project);
    project.clear();
    EXPECT_TRUE(ex.complete);
    EXPECT_TRUE(server_.Parse(server_.Path("p.ads"), {}).ok);
  }
}

}  // namespace
}  // namespace adatest

namespace adatest {
namespace {

// Parameters in their order with their subtype marks; the body with the
// same profile is linked to its declaration, an overload is not.
TEST_F(AdaServerTest, ParametersInOrder) {
  std::string spec = server_.WriteFile(
      "k.ads",
      "package K is\n"
      "   procedure Put (Item : Integer; A, B : in out Ada.Strings.Text);\n"
      "   procedure Put (Item : Float);\n"
      "   type F is access procedure (X : Integer);\n"
      "   task T is\n      entry E (N : Natural);\n   end T;\n"
      "end K;\n");
  std::string body = server_.WriteFile(
      "k.adb",
      "package body K is\n"
      "   procedure Put (Item : Float) is begin null; end Put;\n"
      "   task body T is begin accept E (N : Natural) do null; end E; end T;\n"
      "end K;\n");
  Lines project = server_.Project({"k.ads", "k.adb"});
  Exchange s = server_.Parse(spec, project);
  Exchange b = server_.Parse(body, {});
  EXPECT_EQ(protoclient::RecordsOf(s, "method-decl"),
            (Lines{"method-decl name=\"~K\" pos=1..7 ret=\"\" vis=public",
                   "method-decl name=\"PUT\" pos=27..29 params=(\"ITEM\" \"INTEGER\", \"A\" \"TEXT\", \"B\" \"TEXT\") "
                   "ret=\"\" vis=public",
                   "method-decl name=\"PUT\" pos=94..96 params=(\"ITEM\" \"FLOAT\") ret=\"\" vis=public",
                   "method-decl name=\"~T\" pos=162..165 ret=\"\" vis=public",
                   "method-decl name=\"E\" pos=184..184 params=(\"N\" \"NATURAL\") ret=\"\" vis=public"}));
  EXPECT_EQ(protoclient::RecordsOf(b, "method-impl"),
            (Lines{"method-impl class=\"K\" name=\"PUT\" pos=32..34 params=(\"ITEM\" \"FLOAT\") ret=\"\" second=22..73",
                   "method-impl class=\"T\" name=\"~T\" pos=93..97 ret=\"\" second=93..143",
                   "method-impl class=\"T\" name=\"E\" pos=106..106 params=(\"N\" \"NATURAL\") ret=\"\" "
                   "second=99..136"}));
}

// A generic unit's formal subprograms are its members, not the enclosing
// region's; they are protected declarations.
TEST_F(AdaServerTest, GenericFormalsBelongToTheUnit) {
  std::string g = server_.WriteFile("g.ads",
                                    "package G is\n"
                                    "   generic\n      with procedure Step (X : Integer);\n"
                                    "   package Walk is\n      procedure Go;\n   end Walk;\n"
                                    "   generic\n      with function Less (A, B : Integer) return Boolean;\n"
                                    "   function Min (A, B : Integer) return Integer;\n"
                                    "end G;\n");
  Exchange ex = server_.Parse(g, server_.Project({"g.ads"}));
  EXPECT_EQ(RecordLines(ex),
            (Lines{
                "class-begin kind=class name=\"G\" pos=9..9",
                "method-decl name=\"~G\" pos=1..7 ret=\"\" vis=public",
                "class-begin kind=class name=\"WALK\" pos=77..80",
                "super name=\"G\" vis=public",
                "method-decl name=\"~WALK\" pos=69..75 ret=\"\" vis=public",
                "method-decl name=\"STEP\" pos=46..49 params=(\"X\" \"INTEGER\") ret=\"\" vis=protected",
                "method-decl name=\"GO\" pos=101..102 ret=\"\" vis=public",
                "class-end pos=69..116",
                "method-decl name=\"MIN\" pos=199..201 params=(\"A\" \"INTEGER\", \"B\" \"INTEGER\") ret=\"INTEGER\" "
                "vis=public",
                "method-decl name=\"LESS\" pos=149..152 params=(\"A\" \"INTEGER\", \"B\" \"INTEGER\") ret=\"BOOLEAN\" "
                "vis=protected",
                "class-end pos=1..241",
            }));
}

}  // namespace
}  // namespace adatest
