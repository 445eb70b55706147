// quarnada end to end: one project with every construct of the program
// structure, checked record by record.

#include "ada_server_fixture.h"

namespace adatest {
namespace {

const char* const kPSpec =
    "package P is\n"
    "   procedure Run (Count : Integer; Name : String);\n"
    "   function Get return Integer;\n"
    "   task type Worker is\n"
    "      entry Start (Level : Natural);\n"
    "      entry Stop;\n"
    "   end Worker;\n"
    "   protected type Lock is\n"
    "      entry Seize;\n"
    "      procedure Release;\n"
    "   private\n"
    "      Held : Boolean := False;\n"
    "   end Lock;\n"
    "   generic\n"
    "      type T is private;\n"
    "   procedure Swap (A, B : in out T);\n"
    "private\n"
    "   procedure Hidden;\n"
    "end P;\n";

const char* const kPBody =
    "package body P is\n"
    "   procedure Run (Count : Integer; Name : String) is\n"
    "   begin\n"
    "      Outer : for I in 1 .. Count loop\n"
    "         null;\n"
    "      end loop Outer;\n"
    "   end Run;\n"
    "   function Get return Integer is begin return 1; end Get;\n"
    "   procedure Hidden is begin null; end Hidden;\n"
    "   procedure Swap (A, B : in out T) is begin null; end Swap;\n"
    "   task body Worker is\n"
    "   begin\n"
    "      loop\n"
    "         accept Start (Level : Natural) do\n"
    "            null;\n"
    "         end Start;\n"
    "         accept Stop;\n"
    "      end loop;\n"
    "   end Worker;\n"
    "   protected body Lock is\n"
    "      entry Seize when not Held is begin Held := True; end Seize;\n"
    "      procedure Release is begin Held := False; end Release;\n"
    "   end Lock;\n"
    "   procedure Later is separate;\n"
    "begin\n"
    "   Block : declare\n"
    "      procedure Local is begin null; end Local;\n"
    "   begin\n"
    "      Local;\n"
    "   end Block;\n"
    "exception\n"
    "   when others => null;\n"
    "end P;\n";

const char* const kChild = "package P.C is\n   procedure Go;\nend P.C;\n";
const char* const kSubunit = "separate (P)\nprocedure Later is\nbegin\n   null;\nend Later;\n";
const char* const kGeneric =
    "generic\n"
    "   type Item is private;\n"
    "   with procedure Put (X : Item);\n"
    "package G is\n"
    "   procedure Show (X : Item);\n"
    "end G;\n";
const char* const kQ =
    "with P, P.C;\n"
    "with G, Missing.Lib;\n"
    "procedure Q is\n"
    "   procedure Put_Int (X : Integer);\n"
    "   package Int_G is new G (Integer, Put_Int);\n"
    "   procedure Swap_Int is new P.Swap (Integer);\n"
    "   package PR renames P;\n"
    "   procedure Run2 (N : Integer; S : String) renames PR.Run;\n"
    "   function Image (X : Integer) return String renames Integer'Image;\n"
    "   procedure Put_Int (X : Integer) is begin null; end Put_Int;\n"
    "begin\n"
    "   null;\n"
    "end Q;\n";

const char* const kFiles[] = {"p.ads", "p.adb", "p-c.ads", "p-later.adb", "g.ads", "q.adb"};
const char* const kTexts[] = {kPSpec, kPBody, kChild, kSubunit, kGeneric, kQ};
constexpr int kFileCount = 6;

// Each file's records, in the order of kFiles.
const Lines kRecords[kFileCount] = {
    {
        "class-begin kind=class name=\"P\" pos=9..9",
        "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
        "method-decl name=\"RUN\" pos=27..29 params=(\"COUNT\" \"INTEGER\", \"NAME\" \"STRING\") ret=\"\" vis=public",
        "method-decl name=\"GET\" pos=77..79 ret=\"INTEGER\" vis=public",
        "class-begin kind=class name=\"WORKER\" pos=110..115",
        "super name=\"P\" vis=public",
        "method-decl name=\"~WORKER\" pos=100..103 ret=\"\" vis=public",
        "method-decl name=\"START\" pos=132..136 params=(\"LEVEL\" \"NATURAL\") ret=\"\" vis=public",
        "method-decl name=\"STOP\" pos=169..172 ret=\"\" vis=public",
        "class-end pos=100..188",
        "class-begin kind=class name=\"LOCK\" pos=208..211",
        "super name=\"P\" vis=public",
        "method-decl name=\"SEIZE\" pos=228..232 ret=\"\" vis=public",
        "method-decl name=\"RELEASE\" pos=251..257 ret=\"\" vis=public",
        // The private part's component.
        "instvar name=\"HELD\" pos=277..280 type=\"BOOLEAN\" vis=protected",
        "class-end pos=193..313",
        // The generic procedure with its formal type absorbed.
        "method-decl name=\"SWAP\" pos=364..367 params=(\"A\" \"T\", \"B\" \"T\") ret=\"\" vis=public",
        "method-decl name=\"HIDDEN\" pos=409..414 ret=\"\" vis=protected",
        "class-end pos=1..422",
    },
    {
        "include name=\"$D/p.ads\" pos=13..15 std=0",
        // The named loop inside leaves no record of its own.
        "method-impl class=\"P\" name=\"RUN\" pos=32..34 params=(\"COUNT\" \"INTEGER\", \"NAME\" \"STRING\") ret=\"\" "
        "second=22..167",
        "method-impl class=\"P\" name=\"GET\" pos=181..183 ret=\"INTEGER\" second=172..226",
        "method-impl class=\"P\" name=\"HIDDEN\" pos=241..246 ret=\"\" second=231..273",
        // A generic procedure's body completes its declaration.
        "method-impl class=\"P\" name=\"SWAP\" pos=288..291 params=(\"A\" \"T\", \"B\" \"T\") ret=\"\" second=278..334",
        "method-impl class=\"WORKER\" name=\"~WORKER\" pos=362..366 ret=\"\" second=362..511",
        // Accept statements inside a loop complete their entries.
        "method-impl class=\"WORKER\" name=\"START\" pos=395..399 params=(\"LEVEL\" \"NATURAL\") ret=\"\" "
        "second=388..458",
        "method-impl class=\"WORKER\" name=\"STOP\" pos=476..479 ret=\"\" second=469..480",
        "method-impl class=\"LOCK\" name=\"SEIZE\" pos=551..555 ret=\"\" second=545..603",
        "method-impl class=\"LOCK\" name=\"RELEASE\" pos=621..627 ret=\"\" second=611..664",
        // The body's statements end before its exception part; the stub
        // Later writes nothing, the block's procedure is theirs.
        "method-impl class=\"P\" name=\"~P\" pos=711..715 ret=\"\" second=711..818",
        "function name=\"LOCAL\" pos=752..756 ret=\"\" second=742..782",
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
        "function name=\"LATER\" pos=24..28 ret=\"\" second=14..57",
        "include name=\"$D/p.adb\" pos=10..29 std=0",
    },
    {
        "class-begin kind=class name=\"G\" pos=76..76",
        "method-decl name=\"~G\" pos=68..74 ret=\"\" vis=public",
        // The generic formals, absorbed by the package, carry the private
        // visibility.
        "typedef name=\"ITEM\" pos=17..20 type=\"_gen_PrivateType_\" vis=protected",
        "method-decl name=\"PUT\" pos=52..54 params=(\"X\" \"ITEM\") ret=\"\" vis=protected",
        "method-decl name=\"SHOW\" pos=94..97 params=(\"X\" \"ITEM\") ret=\"\" vis=public",
        "class-end pos=68..116",
    },
    {
        "include name=\"$D/p.ads\" pos=5..7 std=0",
        "include name=\"$D/p-c.ads\" pos=8..12 std=0",
        "include name=\"$D/g.ads\" pos=18..20 std=0",
        "include name=\"MISSING.LIB\" pos=21..33 std=0",
        "function name=\"Q\" pos=45..45 ret=\"\" second=35..416",
        "function name=\"PUT_INT\" pos=63..69 params=(\"X\" \"INTEGER\") ret=\"\" second=63..69",
        "class-begin kind=class name=\"INT_G\" pos=97..101",
        "method-decl name=\"~INT_G\" pos=89..95 ret=\"\" vis=public",
        "class-end pos=89..130",
        "function name=\"SWAP_INT\" pos=145..152 ret=\"\" second=135..177",
        "class-begin kind=class name=\"PR\" pos=190..191",
        "method-decl name=\"~PR\" pos=182..188 ret=\"\" vis=public",
        "class-end pos=182..202",
        "function name=\"RUN2\" pos=217..220 params=(\"N\" \"INTEGER\", \"S\" \"STRING\") ret=\"\" second=217..220",
        "function name=\"IMAGE\" pos=276..280 params=(\"X\" \"INTEGER\") ret=\"STRING\" second=276..280",
        "function name=\"PUT_INT\" pos=346..352 params=(\"X\" \"INTEGER\") ret=\"\" second=336..394",
    },
};

// Writes the project's files; returns its description.
Lines WriteFixture(AdaServer& server, const std::string& options) {
  Lines files;
  for (int i = 0; i < kFileCount; ++i) {
    server.WriteFile(kFiles[i], kTexts[i]);
    files.push_back(kFiles[i]);
  }
  return server.Project(files, options);
}

// Each file's records through the server, one request a file, in the
// order of kFiles or the reverse one (the withing files first: what they
// with is parsed nested, not taken from the cache).
std::vector<Lines> ServeFixture(AdaServer& server, const std::string& options, bool reverse = false) {
  Lines description = WriteFixture(server, options);
  std::vector<Lines> records(kFileCount);
  for (int n = 0; n < kFileCount; ++n) {
    int i = reverse ? kFileCount - 1 - n : n;
    Exchange ex = server.Parse(server.Path(kFiles[i]), description);
    description.clear();
    EXPECT_TRUE(ex.ok) << kFiles[i];
    EXPECT_TRUE(ex.messages.empty()) << kFiles[i] << ": " << protoclient::JoinLines(ex.messages);
    records[i] = Relative(server, RecordLines(ex));
  }
  return records;
}

// The references of q.adb: an instance's actual, a package instance's
// generic (Q's reference), a subprogram instance's (its own), and a
// renaming's to what it renames (through the renamed package PR, Run is P's).
const Lines kQReferences = {
    "ref-header version=\"V0.31\"",
    "index count=9",
    "index-name \"Q\"",
    "index-name \"PUT_INT\"",
    "index-name \"G\"",
    "index-name \"SWAP_INT\"",
    "index-name \"SWAP\"",
    "index-name \"::P\"",
    "index-name \"RUN2\"",
    "index-name \"RUN\"",
    "index-name \"::P\"",
    "entry function name=\"Q\" begin=45 vis=0",
    "member variable name=\"PUT_INT\" begin=77 vis=1",
    "member class name=\"G\" begin=65 vis=1",
    "entry function name=\"SWAP_INT\" begin=145 vis=0",
    "member method-decl name=\"SWAP\" begin=18 vis=1 class=\"::P\"",
    "entry function name=\"RUN2\" begin=217 vis=0 params=(\"N\" \"INTEGER\", \"S\" \"STRING\")",
    "member method-decl name=\"RUN\" begin=42 vis=1 class=\"::P\" params=(\"COUNT\" \"INTEGER\", \"NAME\" \"STRING\")",
    "end",
};

// Packages, tasks and protected units open classes with their companions,
// subprograms and entries; bodies, accept statements and entry bodies name
// the class of what they complete; a child package has its parent as base;
// withed names give one include record each; body stubs write nothing;
// instances and renamings of packages are classes, of subprograms
// declarations.
TEST_F(AdaServerTest, FixtureProjectRecords) {
  std::vector<Lines> records = ServeFixture(server_, "-E");
  for (int i = 0; i < kFileCount; ++i) EXPECT_EQ(records[i], kRecords[i]) << kFiles[i];
  EXPECT_EQ(protoclient::DecodeRefFile(server_.Path("q.adb.ref.V0.31")), kQReferences);
}

// The same records and references when the withed units were parsed in the
// withing file's request.
TEST_F(AdaServerTest, FixtureProjectRecordsParsedNested) {
  std::vector<Lines> records = ServeFixture(server_, "-E", true);
  for (int i = 0; i < kFileCount; ++i) EXPECT_EQ(records[i], kRecords[i]) << kFiles[i];
  EXPECT_EQ(protoclient::DecodeRefFile(server_.Path("q.adb.ref.V0.31")), kQReferences);
}

// Under QUARNADA_NOBASE the same records without the super records, unless
// the files' options say "-b+".
TEST(AdaFixtureNoBase, SuperRecordsOnlyWithBasePlus) {
  setenv("QUARNADA_NOBASE", "", 1);
  AdaServer server;
  unsetenv("QUARNADA_NOBASE");
  for (const char* options : {"-E", "-E -b+"}) {
    SCOPED_TRACE(options);
    bool supers = std::string(options).find("-b+") != std::string::npos;
    std::vector<Lines> records = ServeFixture(server, options);
    for (int i = 0; i < kFileCount; ++i) {
      Lines expected;
      for (const std::string& l : kRecords[i]) {
        if (supers || l.rfind("super ", 0) != 0) expected.push_back(l);
      }
      EXPECT_EQ(records[i], expected) << kFiles[i];
    }
  }
  server.Stop();
}

}  // namespace
}  // namespace adatest

namespace adatest {
namespace {

// The files a description lists are prescanned for their unit names in the
// request that reads it (in every such request when the description begins
// the root anew). Their syntax errors are no part of that request's answer:
// each request answers its own file's messages only, and a listed file's
// errors come with its own request.
TEST_F(AdaServerTest, ListedFilesSyntaxErrorsStayOutOfOtherRequests) {
  // Ada 83 text that names objects with words Ada 95 reserves, listed
  // without "-8".
  std::string old = server_.WriteFile("old.ads", "package Old is\n   Tagged : Integer;\n   Protected : Boolean;\nend Old;\n");
  std::string a = server_.WriteFile("a.ads", "package A is\n   X : Integer;\nend A;\n");
  Lines project = server_.Project({"old.ads", "a.ads"});
  for (int round = 0; round < 2; ++round) {
    Exchange ex = server_.Parse(a, project);
    EXPECT_TRUE(ex.ok);
    EXPECT_TRUE(ex.messages.empty()) << round << ": " << protoclient::JoinLines(ex.messages);
    EXPECT_EQ(protoclient::RecordsOf(ex, "instvar name=\"X\"").size(), 1u) << protoclient::JoinLines(ex.lines);
  }
  Exchange own = server_.Parse(old, {});
  EXPECT_TRUE(own.complete);
  Lines errors;
  for (const std::string& m : own.messages) {
    if (m.find("Error       syntax error") != std::string::npos) errors.push_back(m);
  }
  EXPECT_EQ(errors.size(), 4u) << protoclient::JoinLines(own.messages);
  Exchange after = server_.Parse(a, {});
  EXPECT_TRUE(after.ok);
  EXPECT_TRUE(after.messages.empty()) << protoclient::JoinLines(after.messages);
}

// The registry tells versions of a listed file apart as the unit cache
// does: a file rewritten within the second to declare another unit (same
// size, other nanoseconds) is prescanned again when the description lists
// it again, and a with clause of the new unit finds the file.
TEST_F(AdaServerTest, ListedFileRewrittenWithinTheSecondIsPrescannedAgain) {
  std::string u = server_.WriteFile("u.ads", "package U1 is end U1;\n");
  SetStamp(u, 1000000000, 100);
  std::string w = server_.WriteFile("w.adb", "with U2;\nprocedure W is begin null; end W;\n");
  EXPECT_TRUE(server_.Parse(u, server_.Project({"u.ads", "w.adb"})).ok);

  server_.WriteFile("u.ads", "package U2 is end U2;\n");
  SetStamp(u, 1000000000, 200);
  // The same root and project, the files listed again: kept unless changed.
  const Lines relisted = {"R R", "G -E", "I " + server_.dir(), "F u.ads", "F w.adb", "M P R", "P P"};
  Exchange ex = server_.Parse(w, relisted);
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(protoclient::RecordsOf(ex, "include "), (Lines{"include name=\"" + u + "\" pos=5..8 std=0"}))
      << protoclient::JoinLines(ex.lines);
  Exchange again = server_.Parse(w, {});
  EXPECT_EQ(protoclient::RecordsOf(again, "include "), protoclient::RecordsOf(ex, "include "));
}

}  // namespace
}  // namespace adatest
