// quarnada end to end: with clauses resolved through the project's files, the
// withed files parsed nested and kept in the unit cache, and withed files that
// cannot be parsed.

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "ada_server_fixture.h"

namespace adatest {
namespace {

Lines Includes(const Exchange& ex) { return protoclient::RecordsOf(ex, "include"); }

// Sets the file's modification time, so that the cache sees a change
// whatever the clock's resolution.
void SetTime(const std::string& path, time_t seconds) {
  timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

const char* const kQ = "with P, Missing.Unit;\nwith R, Q;\npackage Q is end Q;\n";

void WriteProject(AdaServer& server) {
  server.WriteFile("p.ads", "package P is end P;\n");
  server.WriteFile("r.ads", "with Q;\npackage R is end R;\n");
  server.WriteFile("q.ads", kQ);
}

// One include record per withed name: the declaring file's path when the
// project knows the unit, else the dotted name; a unit withing itself, here
// and through R, breaks the circle and the parse goes on. The request lists
// the circle its own with clause closes; R's with clause, which closes the
// circle through R, is R's to report.
TEST_F(AdaServerTest, WithClausesGiveIncludeRecords) {
  WriteProject(server_);
  Exchange ex = server_.Parse(server_.Path("q.ads"), server_.Project({"p.ads", "q.ads", "r.ads"}));
  EXPECT_EQ(Relative(server_, Includes(ex)),
            (Lines{"include name=\"$D/p.ads\" pos=5..7 std=0", "include name=\"MISSING.UNIT\" pos=8..21 std=0",
                   "include name=\"$D/r.ads\" pos=27..29 std=0", "include name=\"$D/q.ads\" pos=30..32 std=0"}));
  EXPECT_EQ(Relative(server_, ex.messages), (Lines{"I   0,  0: Error       Breaking circular dependency in $D/q.ads"}));
}

// A file's records do not depend on whether its withed units were parsed
// in the same request or came from the cache, nor on the request's order.
TEST(AdaCachedUnits, RecordsDoNotDependOnTheCache) {
  Lines reference;
  for (const Lines& order : {Lines{"q.ads"}, Lines{"p.ads", "r.ads", "q.ads"}, Lines{"r.ads", "q.ads", "q.ads"}}) {
    AdaServer server;
    WriteProject(server);
    Lines description = server.Project({"p.ads", "q.ads", "r.ads"});
    Exchange last;
    for (const std::string& file : order) {
      last = server.Parse(server.Path(file), description);
      description.clear();
    }
    Lines records = Relative(server, RecordLines(last));
    if (reference.empty()) reference = records;
    EXPECT_EQ(records, reference) << order.size();
    server.Stop();
  }
  EXPECT_EQ(reference.size(), 7u) << protoclient::JoinLines(reference);
}

// A withed file that cannot be parsed leaves its name unresolved, with an
// error; the request ends normally and the next one is served.
TEST_F(AdaServerTest, UnparsableWithedFilesStayUnresolved) {
  const std::string& d = server_.dir();
  server_.WriteFile("main.adb", "with Gone, Pipe, C0;\nprocedure Main is begin null; end Main;\n");
  server_.WriteFile("gone.ads", "package Gone is end Gone;\n");
  server_.WriteFile("pipe.ads", "package Pipe is end Pipe;\n");
  // A chain of withs deeper than the open files a parse can hold.
  Lines files = {"main.adb", "gone.ads", "pipe.ads"};
  const int kChain = 70;
  for (int i = 0; i <= kChain; ++i) {
    std::string n = std::to_string(i);
    std::string with = i < kChain ? "with C" + std::to_string(i + 1) + ";\n" : "";
    server_.WriteFile("c" + n + ".ads", with + "package C" + n + " is end C" + n + ";\n");
    files.push_back("c" + n + ".ads");
  }
  Lines description = server_.Project(files);
  // The registry learns the files, then they change under it.
  Exchange first = server_.Parse(server_.Path("c70.ads"), description);
  EXPECT_TRUE(first.ok);
  ASSERT_EQ(unlink((d + "/gone.ads").c_str()), 0);
  ASSERT_EQ(unlink((d + "/pipe.ads").c_str()), 0);
  ASSERT_EQ(mkfifo((d + "/pipe.ads").c_str(), 0600), 0);

  Exchange ex = server_.Parse(server_.Path("main.adb"), {});
  EXPECT_TRUE(ex.complete);
  EXPECT_EQ(Relative(server_, Includes(ex)),
            (Lines{"include name=\"$D/gone.ads\" pos=5..10 std=0", "include name=\"$D/pipe.ads\" pos=11..16 std=0",
                   "include name=\"$D/c0.ads\" pos=17..20 std=0"}));
  EXPECT_EQ(Relative(server_, ex.messages),
            (Lines{"I   0,  0: Error       Cannot access file $D/gone.ads",
                   "I   0,  0: Error       Cannot access file $D/pipe.ads",
                   // main.adb and C0 to C62 fill the 64 open files.
                   "I   0,  0: Error       too many nested include files: $D/c63.ads"}));

  Exchange next = server_.Parse(server_.Path("c70.ads"), {});
  EXPECT_TRUE(next.ok);
  EXPECT_TRUE(next.messages.empty());
}

// L withs X, cached with Y that it withs, and then Y, which changed on disk:
// reloading Y takes X out of the cache while L, being parsed, holds it.
// Every unit stays alive while it is referred to, and later requests see the
// same records.
TEST_F(AdaServerTest, ReloadWhileAWithingUnitIsParsed) {
  std::string l = server_.WriteFile("l.adb", "with X, Y;\nprocedure L is begin null; end L;\n");
  std::string x = server_.WriteFile("x.ads", "with Y;\npackage X is end X;\n");
  std::string y = server_.WriteFile("y.ads", "package Y is end Y;\n");
  SetTime(y, 1000000000);
  Lines description = server_.Project({"l.adb", "x.ads", "y.ads"});
  Exchange before = server_.Parse(x, description);
  SetTime(y, 1000000100);
  Exchange withing = server_.Parse(l, {});
  EXPECT_TRUE(withing.ok);
  EXPECT_EQ(Includes(withing).size(), 2u);
  EXPECT_EQ(RecordLines(server_.Parse(l, {})), RecordLines(withing));
  EXPECT_EQ(RecordLines(server_.Parse(x, {})), RecordLines(before));
}

// A withed file that ends inside open regions (a syntax error) hands none
// of them to the file that withs it: its declarations stay where they were.
TEST_F(AdaServerTest, NestedFileEndingInsideARegion) {
  server_.WriteFile("w.ads", "package W is\n   procedure X;\n   package Inner is\n");
  const std::string q = "with W;\npackage Q is\n   procedure Y;\nend Q;\n";
  std::string withing = server_.WriteFile("q.ads", q);
  Exchange ex = server_.Parse(withing, server_.Project({"w.ads", "q.ads"}));
  EXPECT_TRUE(ex.complete);
  EXPECT_EQ(Relative(server_, RecordLines(ex)),
            (Lines{"include name=\"$D/w.ads\" pos=5..7 std=0", "class-begin kind=class name=\"Q\" pos=17..17",
                   "method-decl name=\"~Q\" pos=9..15 ret=\"\" vis=public",
                   "method-decl name=\"Y\" pos=35..35 ret=\"\" vis=public", "class-end pos=9..43"}));
}

// An edited withed file shows in the next request of a file that withs it:
// the body loses its specification when the declaration goes.
TEST_F(AdaServerTest, EditedWithedFileShowsInTheNextRequest) {
  std::string spec = server_.WriteFile("e.ads", "package E is\n   procedure Run;\nend E;\n");
  std::string body = server_.WriteFile("e.adb", "package body E is\n   procedure Run is begin null; end Run;\nend E;\n");
  SetTime(spec, 1000000000);
  Lines project = server_.Project({"e.ads", "e.adb"});
  EXPECT_EQ(protoclient::RecordsOf(server_.Parse(body, project), "method-impl").size(), 1u);
  server_.WriteFile("e.ads", "package E is\n   procedure Walk;\nend E;\n");
  SetTime(spec, 1000000100);
  Exchange after = server_.Parse(body, {});
  EXPECT_TRUE(protoclient::RecordsOf(after, "method-impl").empty()) << protoclient::JoinLines(after.lines);
  EXPECT_EQ(protoclient::RecordsOf(after, "function").size(), 1u);
}

// A description that lists a file that does not exist: the project is read,
// the file's units stay unknown. That the listed file is missing is no
// message of a request for another file, whether its messages are routed
// (a listed file) or not (b.adb, which no project lists).
TEST_F(AdaServerTest, DescriptionNamingAMissingFile) {
  std::string a = server_.WriteFile("a.adb", "with Nowhere;\nprocedure A is begin null; end A;\n");
  std::string b = server_.WriteFile("b.adb", "procedure B is begin null; end B;\n");
  Lines project = server_.Project({"a.adb", "nowhere.ads"});
  Exchange ex = server_.Parse(a, project);
  EXPECT_TRUE(ex.complete);
  EXPECT_EQ(Includes(ex), (Lines{"include name=\"NOWHERE\" pos=5..13 std=0"}));
  EXPECT_TRUE(ex.messages.empty()) << protoclient::JoinLines(ex.messages);
  EXPECT_TRUE(server_.Parse(a, {}).complete);
  Exchange other = server_.Parse(b, project);
  EXPECT_TRUE(other.ok);
  EXPECT_TRUE(other.messages.empty()) << protoclient::JoinLines(other.messages);
}

// A request lists its own file's messages only. The files it parses on the
// way are other files: a child's parent (here with an Ada 2012 aspect, 16
// messages), a withed unit with a syntax error whose own with clause names a
// file that is gone, and a parent that changed since it was cached (parsed
// again before the request's file). Their messages are theirs; the
// request's own syntax error is listed at its own positions, and a with clause of
// its own that finds no file is its own as well.
TEST_F(AdaServerTest, FilesParsedOnTheWayReportNothing) {
  server_.WriteFile("p.ads", "package P with Pure is\n   X : Integer;\nend P;\n");
  server_.WriteFile("w.ads", "with Gone;\npackage W is\n   Y : Integer := ;\nend W;\n");
  std::string gone = server_.WriteFile("gone.ads", "package Gone is end Gone;\n");
  std::string c = server_.WriteFile("p-c.ads", "with W;\npackage P.C is\n   Z : Integer;\nend P.C;\n");
  std::string d = server_.WriteFile("p-d.ads", "with Gone;\npackage P.D is\n   Z : Integer := Z * ;\nend P.D;\n");
  Exchange listed = server_.Parse(gone, server_.Project({"p.ads", "w.ads", "gone.ads", "p-c.ads", "p-d.ads"}));
  EXPECT_TRUE(listed.ok);
  EXPECT_TRUE(listed.messages.empty()) << protoclient::JoinLines(listed.messages);
  ASSERT_EQ(unlink(gone.c_str()), 0);

  Exchange own = server_.Parse(d, {});
  EXPECT_TRUE(own.complete);
  EXPECT_EQ(Relative(server_, own.messages),
            (Lines{"I   0,  0: Error       Cannot access file $D/gone.ads",
                   "I   2, 15: Error       syntax error",
                   "I   2, 15: Information expected tokens: ( ABS NEW NOT NuLL char_lit identifier char_string "
                   "numeric_lit ",
                   "I   2, 15: Repair      token inserted : numeric_lit"}));

  Exchange child = server_.Parse(c, {});
  EXPECT_TRUE(child.ok);
  EXPECT_TRUE(child.messages.empty()) << protoclient::JoinLines(child.messages);
  EXPECT_EQ(Relative(server_, Includes(child)),
            (Lines{"include name=\"$D/w.ads\" pos=5..7 std=0", "include name=\"$D/p.ads\" pos=16..18 std=0"}));

  server_.WriteFile("p.ads", "package P with Preelaborate is\n   X : Integer;\nend P;\n");
  SetTime(server_.Path("p.ads"), 1000000000);
  Exchange refreshed = server_.Parse(c, {});
  EXPECT_TRUE(refreshed.ok);
  EXPECT_TRUE(refreshed.messages.empty()) << protoclient::JoinLines(refreshed.messages);
  EXPECT_EQ(Includes(refreshed), Includes(child));
}

}  // namespace
}  // namespace adatest
