// quarnada end to end: with clauses resolved through the project's files, the
// withed files parsed nested and kept in the unit cache, and withed files that
// cannot be parsed.

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "ada_server_fixture.h"
#include "files_dir.h"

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
// both circles: the one its own with clause closes, and the one that R's
// with clause closes, since the request's parse began where it did.
TEST_F(AdaServerTest, WithClausesGiveIncludeRecords) {
  WriteProject(server_);
  Exchange ex = server_.Parse(server_.Path("q.ads"), server_.Project({"p.ads", "q.ads", "r.ads"}));
  EXPECT_EQ(Relative(server_, Includes(ex)),
            (Lines{"include name=\"$D/p.ads\" pos=5..7 std=0", "include name=\"MISSING.UNIT\" pos=8..21 std=0",
                   "include name=\"$D/r.ads\" pos=27..29 std=0", "include name=\"$D/q.ads\" pos=30..32 std=0"}));
  EXPECT_EQ(Relative(server_, ex.messages), (Lines(2, "I   0,  0: Error       Breaking circular dependency in $D/q.ads")));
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

// A request's records, messages and cross-reference file, with the
// directory of the project's files written as $D.
struct Answer {
  Lines records;
  Lines messages;
  Lines references;
  bool operator==(const Answer& o) const {
    return records == o.records && messages == o.messages && references == o.references;
  }
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << protoclient::JoinLines(a.records) << "\nmessages:\n"
             << protoclient::JoinLines(a.messages) << "\nreferences:\n"
             << protoclient::JoinLines(a.references);
}

Answer AnswerOf(AdaServer& server, const std::string& files_dir, const std::string& path, const Lines& description) {
  const std::string ref = protoclient::RefFilePath(server.dir(), path);
  std::remove(ref.c_str());
  Exchange ex = server.Parse(path, description);
  auto relative = [&](Lines lines) {
    for (std::string& l : lines) {
      for (size_t at; (at = l.find(files_dir)) != std::string::npos;) l.replace(at, files_dir.size(), "$D");
    }
    return lines;
  };
  return Answer{relative(RecordLines(ex)), relative(ex.messages), relative(protoclient::DecodeRefFile(ref))};
}

// Every request of a file answers what a server without a cache answers for
// that file alone, whatever the server was asked before and however often,
// for three shapes where a parse depends on more than its file:
// - a chain of withs one past the files a parse can hold open: the parse
//   that the bound cut keeps no unit of the chain;
// - a withed file missing or unreadable while the file that withs it is
//   parsed: the unit that withs it is parsed again once the file can be
//   read, or once the project names a file for the unit again;
// - a circle of withs through two files: where it is broken depends on where
//   the parse began, and the request that meets it lists it.
// Steps: a file's name is a request of it ("?" before the name: not
// compared); "gone F", "fifo F" and "back F" move F away, put a FIFO in its
// place and bring it back. A project described at the first request only
// keeps a file that went away (its registry), so requests made meanwhile
// are not compared; described at every request, everything is.
TEST(AdaCachedAnswers, EqualWhatAServerWithoutACacheAnswersForTheFileAlone) {
  std::vector<std::pair<std::string, std::string>> chain;
  const int kChain = 66;
  for (int i = 1; i <= kChain; ++i) {
    const std::string n = std::to_string(i);
    const std::string with = i < kChain ? "with C" + std::to_string(i + 1) + ";\n" : "";
    chain.push_back({"c" + n + ".ads", with + "package C" + n + " is\n   X" + n + " : Integer := 1;\n   procedure P" + n +
                                           ";\nend C" + n + ";\n"});
  }
  chain.push_back({"c65.adb", "package body C65 is\n   procedure P65 is begin X65 := 2; end P65;\nend C65;\n"});
  Lines reversed;
  for (int i = kChain; i >= 1; --i) reversed.push_back((i == 66 || i == 65 || i == 64 || i <= 2 ? "" : "?") + std::string("c") + std::to_string(i) + ".ads");
  reversed.push_back("c1.ads");
  reversed.push_back("c65.adb");

  const std::vector<std::pair<std::string, std::string>> withed = {
      {"x.ads", "with W;\npackage X is\n   A : Integer := W.B;\n   procedure Run;\nend X;\n"},
      {"x.adb", "package body X is\n   procedure Run is\n   begin\n      A := W.B + W.C;\n   end Run;\nend X;\n"},
      {"w.ads", "package W is\n   B : Integer := 1;\n   C : Integer := 2;\nend W;\n"},
      {"y.ads", "package Y is\nend Y;\n"},
  };
  const std::vector<std::pair<std::string, std::string>> circle = {
      {"q.ads", "with R;\npackage Q is\n   X : Integer := R.Y;\nend Q;\n"},
      {"r.ads", "with Q;\npackage R is\n   Y : Integer := 1;\n   procedure Z;\nend R;\n"},
      {"r.adb", "package body R is\n   procedure Z is begin Q.X := Y; end Z;\nend R;\n"},
  };
  struct Case {
    const char* name;
    const std::vector<std::pair<std::string, std::string>>* files;
    bool describe_every_time;
    Lines steps;
  };
  const Case cases[] = {
      {"chain, deepest first asked", &chain, false, {"c1.ads", "c65.ads", "c65.adb", "c1.ads", "c2.ads"}},
      {"chain, each file before the one that withs it", &chain, false, reversed},
      {"missing withed file", &withed, false,
       {"y.ads", "gone w.ads", "?x.ads", "?x.adb", "back w.ads", "x.ads", "x.adb", "x.ads"}},
      {"unreadable withed file", &withed, false,
       {"y.ads", "fifo w.ads", "?x.adb", "back w.ads", "x.adb", "x.ads", "x.adb"}},
      {"withed file missing at a description", &withed, true,
       {"gone w.ads", "x.ads", "x.adb", "back w.ads", "x.ads", "x.adb", "fifo w.ads", "x.adb", "back w.ads", "x.adb"}},
      {"circle, one end first", &circle, false, {"q.ads", "r.ads", "r.adb", "q.ads", "r.ads"}},
      {"circle, other end first", &circle, false, {"r.ads", "q.ads", "r.ads", "r.adb", "q.ads"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdaServer cached;
    const std::string& dir = cached.dir();
    Lines description = {"S R", "G -E", "I " + dir};
    for (const auto& f : *c.files) {
      cached.WriteFile(f.first, f.second);
      description.push_back("F " + f.first);
    }
    description.push_back("M P R");
    description.push_back("P P");
    bool described = false;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const std::string& step = c.steps[i];
      const size_t blank = step.find(' ');
      if (blank != std::string::npos) {
        const std::string action = step.substr(0, blank);
        const std::string path = cached.Path(step.substr(blank + 1));
        const std::string away = path + ".away";
        if (action == "gone") {
          ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0) << step;
        } else if (action == "fifo") {
          ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0) << step;
          ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << step;
        } else {
          std::remove(path.c_str());
          ASSERT_EQ(std::rename(away.c_str(), path.c_str()), 0) << step;
        }
        continue;
      }
      const bool compared = step[0] != '?';
      const std::string path = cached.Path(compared ? step : step.substr(1));
      Answer got = AnswerOf(cached, dir, path, described && !c.describe_every_time ? Lines{} : description);
      described = true;
      if (!compared) continue;
      AdaServer alone([] { setenv("QUARNADA_CACHE", "0", 1); });
      EXPECT_EQ(got, AnswerOf(alone, dir, path, description)) << "step " << i + 1 << ": " << step;
      alone.Stop();
    }
    EXPECT_TRUE(cached.Running());
    cached.Stop();
  }
}

void SetQuarnadaCache0() { setenv("QUARNADA_CACHE", "0", 1); }

size_t StartingWith(const Lines& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Circles of withs through 2, 3 and 7 files, each file with a syntax error
// of its own, and a file that withs its own unit and a unit that withs it
// back: every request of a file lists what a server without a cache lists
// for that file alone (its own error once, and the circle its parse meets),
// however often and in whichever order the files are asked, whether the
// server keeps units or not. Whatever a server does before a request's own
// parse adds nothing to the request's list.
TEST(AdaCachedAnswers, FilesOfACircleListTheirOwnMessagesOnce) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  std::vector<Files> cases;
  for (int n : {2, 3, 7}) {
    Files circle;
    for (int i = 1; i <= n; ++i) {
      const std::string k = "K" + std::to_string(i);
      circle.push_back({"k" + std::to_string(i) + ".ads", "with K" + std::to_string(i % n + 1) + ";\npackage " + k +
                                                            " is\n   V : Integer := ;\nend " + k + ";\n"});
    }
    cases.push_back(circle);
  }
  cases.push_back({{"q.ads", "with Q, R;\npackage Q is\n   V : Integer := ;\nend Q;\n"},
                   {"r.ads", "with Q;\npackage R is end R;\n"}});
  for (const Files& files : cases) {
    SCOPED_TRACE(std::to_string(files.size()) + " files, the first " + files[0].first);
    FilesDir dir;
    Lines description = {"S R", "G -E", "I " + dir.path()};
    for (const auto& f : files) {
      dir.Write(f.first, f.second);
      description.push_back("F " + f.first);
    }
    description.push_back("M P R");
    description.push_back("P P");
    std::map<std::string, Answer> alone;
    for (const auto& f : files) {
      AdaServer fresh(SetQuarnadaCache0);
      alone[f.first] = AnswerOf(fresh, dir.path(), dir.path() + "/" + f.first, description);
      fresh.Stop();
      // The file's own syntax error, once.
      const Lines& listed = alone[f.first].messages;
      EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                              [](const std::string& m) { return m.find("Error       syntax error") != m.npos; }),
                f.first == "r.ads" ? 0 : 1)
          << alone[f.first];
    }
    for (bool keeps_units : {true, false}) {
      for (bool backwards : {false, true}) {
        SCOPED_TRACE(std::string(keeps_units ? "with the cache" : "QUARNADA_CACHE=0") +
                     (backwards ? ", backwards" : ", forwards"));
        AdaServer server(keeps_units ? std::function<void()>() : SetQuarnadaCache0);
        Files order = files;
        if (backwards) std::reverse(order.begin(), order.end());
        bool described = false;
        for (int round = 1; round <= 3; ++round) {
          for (const auto& f : order) {
            Answer got = AnswerOf(server, dir.path(), dir.path() + "/" + f.first, described ? Lines{} : description);
            described = true;
            EXPECT_EQ(got, alone[f.first]) << "round " << round << ": " << f.first;
          }
        }
        server.Stop();
      }
    }
  }
}

// A with clause naming a unit that no file of the current project's root
// declares finds it once a request selects a project of another root whose
// files declare it, as a server without a cache finds it there.
TEST(AdaCachedAnswers, AnUnknownUnitIsFoundFromAProjectOfAnotherRoot) {
  FilesDir dir;
  const std::string x = dir.Write("x.ads", "with W;\npackage X is\n   A : Integer := W.B;\nend X;\n");
  dir.Write("w.ads", "package W is\n   B : Integer := 1;\nend W;\n");
  const Lines description = {"S R1", "G -E", "I " + dir.path(), "F x.ads", "M P1 R1",
                             "S R2", "G -E", "I " + dir.path(), "F x.ads", "F w.ads", "M P2 R2", "R R1", "P P1"};
  const Lines other_root = {"R R2", "P P2"};
  AdaServer cached;
  Answer first = AnswerOf(cached, dir.path(), x, description);
  EXPECT_EQ(StartingWith(first.records, "include name=\"W\" "), 1u) << first;
  Answer there = AnswerOf(cached, dir.path(), x, other_root);
  EXPECT_EQ(StartingWith(there.records, "include name=\"$D/w.ads\" "), 1u) << there;

  AdaServer alone(SetQuarnadaCache0);
  EXPECT_EQ(AnswerOf(alone, dir.path(), x, description), first);
  EXPECT_EQ(AnswerOf(alone, dir.path(), x, other_root), there);
  cached.Stop();
  alone.Stop();
}

}  // namespace
}  // namespace adatest
