// quarnada end to end: the request loop, the project description through the
// query, files that cannot be read, and the ways the server ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "ada_server_fixture.h"

namespace adatest {
namespace {

std::string QueryLine(const Exchange& ex) {
  for (const auto& l : ex.lines) {
    if (l.rfind("query ", 0) == 0) return l;
  }
  return "";
}

// The first request asks for the whole description, later ones for changes;
// the file is parsed (its comments come back) and the answer is clean.
TEST_F(AdaServerTest, ServesParsesAndQueriesTheDescription) {
  const std::string source = "-- first\npackage A is\n   -- second\nend A;\n";
  std::string a = server_.WriteFile("a.ada", source);
  Lines project = server_.Project({"a.ada"});

  Exchange first = server_.Parse(a, project, true);
  EXPECT_TRUE(first.ok) << protoclient::JoinLines(first.lines);
  EXPECT_EQ(QueryLine(first), "query full=1 answered=" + std::to_string(project.size()));
  Lines records = RecordLines(first);
  EXPECT_EQ(protoclient::RecordsOf(first, "comment").size(), 2u) << protoclient::JoinLines(records);
  EXPECT_TRUE(first.messages.empty()) << protoclient::JoinLines(first.messages);

  Exchange again = server_.Parse(a, {}, true);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(QueryLine(again), "query full=0 answered=0");
  EXPECT_EQ(RecordLines(again), records);
}

// A file that cannot be read as a regular file gets "cannot access file"
// with its path and no records; the next request is served.
TEST_F(AdaServerTest, UnreadableFilesAnswerCannotAccessFile) {
  std::string good = server_.WriteFile("good.ada", "-- c\nprocedure Good is begin null; end Good;\n");
  std::string fifo = server_.Path("fifo.ada");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string dir = server_.Path("dir.ada");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string missing = server_.Path("missing.ada");
  Lines project = server_.Project({"good.ada", "fifo.ada", "dir.ada", "missing.ada"});
  server_.Parse(good, project);

  for (const std::string& path : {fifo, dir, missing}) {
    SCOPED_TRACE(path);
    Exchange ex = server_.Parse(path, {});
    EXPECT_TRUE(ex.complete);
    EXPECT_TRUE(RecordLines(ex).empty()) << protoclient::JoinLines(ex.lines);
    EXPECT_EQ(ex.messages, (Lines{"I   0,  0: Error       cannot access file: " + path}));
    Exchange next = server_.Parse(good, {}, true);
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(protoclient::RecordsOf(next, "comment").size(), 1u) << protoclient::JoinLines(next.lines);
  }

  // No file name at all: nothing to parse, and the server goes on.
  Request nameless;
  nameless.generate_dir = server_.dir();
  protoclient::ExchangeOptions options;
  Exchange ex = protoclient::RunRequest(server_.socket(), nameless, options);
  EXPECT_TRUE(ex.complete) << protoclient::JoinLines(ex.lines);
  EXPECT_TRUE(RecordLines(ex).empty()) << protoclient::JoinLines(ex.lines);
  EXPECT_TRUE(server_.Parse(good, {}).ok);
}

// SIGTERM between requests ends the server with status 0 and removes its
// socket.
TEST_F(AdaServerTest, SigtermWhileIdleExitsCleanly) {
  std::string a = server_.WriteFile("a.ada", "package A is end A;\n");
  EXPECT_TRUE(server_.Parse(a, server_.Project({"a.ada"})).ok);
  server_.Signal(SIGTERM);
  EXPECT_EQ(server_.WaitExit(), 0);
  EXPECT_NE(access(server_.socket().c_str(), F_OK), 0);
}

// SIGTERM while a request is open: the request is answered in full first.
TEST_F(AdaServerTest, SigtermMidRequestFinishesTheRequest) {
  std::string a = server_.WriteFile("a.ada", "-- kept\npackage A is end A;\n");
  AdaServer* server = &server_;
  Exchange ex = server_.Parse(a, server_.Project({"a.ada"}), true, [server](const std::string& line) {
    if (line.rfind("query ", 0) == 0) server->Signal(SIGTERM);
  });
  EXPECT_TRUE(ex.ok) << protoclient::JoinLines(ex.lines);
  EXPECT_EQ(protoclient::RecordsOf(ex, "comment").size(), 1u) << protoclient::JoinLines(ex.lines);
  EXPECT_EQ(server_.WaitExit(), 0);
  EXPECT_NE(access(server_.socket().c_str(), F_OK), 0);
}

}  // namespace
}  // namespace adatest

namespace adatest {
namespace {

// After 10001 requests of existing files the server drops its units and
// identifiers and asks for the whole description again; requests for
// missing files do not count. Records after the cycle equal those before.
TEST_F(AdaServerTest, CycleOf10001Files) {
  std::string p = server_.WriteFile("p.ads", "package P is\n   procedure Run;\nend P;\n");
  std::string q = server_.WriteFile("q.adb", "with P;\nprocedure Q is begin null; end Q;\n");
  std::string missing = server_.Path("missing.ads");
  Exchange first = server_.Parse(q, server_.Project({"p.ads", "q.adb"}));
  Lines before = RecordLines(first);
  ASSERT_EQ(before.size(), 2u) << protoclient::JoinLines(before);
  server_.Parse(missing, {});
  for (int i = 2; i <= 10001; ++i) {
    Exchange ex = server_.Parse(i % 2 == 0 ? p : q, {});
    ASSERT_EQ(QueryLine(ex), "query full=0 answered=0") << i;
  }
  Lines project = server_.Project({"p.ads", "q.adb"});
  Exchange after = server_.Parse(q, project);
  EXPECT_EQ(QueryLine(after), "query full=1 answered=" + std::to_string(project.size()));
  EXPECT_EQ(RecordLines(after), before);
  EXPECT_EQ(QueryLine(server_.Parse(q, {})), "query full=0 answered=0");
}

}  // namespace
}  // namespace adatest

namespace adatest {
namespace {

// The project's options text for a file, end to end: "-8" makes Ada 95
// words names, "-D" chooses the conditional regions, "-E" routes the file's
// messages into the answer.
TEST_F(AdaServerTest, OptionsTextsApplyToTheirFiles) {
  const std::string source =
      "package P is\n"
      "   procedure Tagged;\n"
      "#ifdef EXTRA\n"
      "   procedure Extra;\n"
      "#endif\n"
      "end P;\n";
  struct Case {
    const char* options;
    bool tagged;  // a declaration of TAGGED
    bool extra;   // a declaration of EXTRA
    bool messages;
  } cases[] = {
      {"-8", true, false, false},
      {"-8 -DEXTRA", true, true, false},
      {"-E", false, false, true},
      {"-8 -E -DEXTRA", true, true, false},
      {"x -8", false, false, false},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // A file of its own for each case, so that no cached unit answers.
    std::string file = "p" + std::to_string(++serial) + ".ads";
    std::string path = server_.WriteFile(file, source);
    Exchange ex = server_.Parse(path, server_.Project({file}, c.options));
    Lines decls = protoclient::RecordsOf(ex, "method-decl");
    auto has = [&](const std::string& name) {
      for (const auto& l : decls) {
        if (l.find("name=\"" + name + "\"") != std::string::npos) return true;
      }
      return false;
    };
    EXPECT_EQ(has("TAGGED"), c.tagged) << protoclient::JoinLines(ex.lines);
    EXPECT_EQ(has("EXTRA"), c.extra);
    EXPECT_EQ(!ex.messages.empty(), c.messages) << protoclient::JoinLines(ex.messages);
  }
}

}  // namespace
}  // namespace adatest

namespace adatest {
namespace {

// A file rewritten within the second of the request that cached its unit is
// parsed again: the cache tells versions of a file apart by the modification
// time at full resolution and by the size. Each case gives the rewritten
// file a stamp that differs from the cached one in that alone; the request
// after it is answered from the cache as usual.
TEST_F(AdaServerTest, FileRewrittenWithinTheSecondIsParsedAgain) {
  const std::string original = "package C is\n   procedure X;\nend C;\n";
  struct Case {
    const char* name;
    const char* rewritten;
    long nanoseconds;  // of the rewritten file; the original has 100
    const char* declared;
  } cases[] = {
      {"nanoseconds", "package C is\n   procedure Y;\nend C;\n", 200, "Y"},
      {"size", "package C is\n   procedure YZ;\nend C;\n", 100, "YZ"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = "c" + std::to_string(++serial) + ".ads";
    std::string path = server_.WriteFile(file, original);
    SetStamp(path, 1000000000, 100);
    Exchange cached = server_.Parse(path, server_.Project({file}));
    EXPECT_EQ(protoclient::RecordsOf(cached, "method-decl name=\"X\"").size(), 1u) << protoclient::JoinLines(cached.lines);

    server_.WriteFile(file, c.rewritten);
    SetStamp(path, 1000000000, c.nanoseconds);
    const std::string declaration = std::string("method-decl name=\"") + c.declared + "\"";
    for (int round = 0; round < 2; ++round) {
      Exchange ex = server_.Parse(path, {});
      EXPECT_TRUE(ex.ok);
      EXPECT_TRUE(protoclient::RecordsOf(ex, "method-decl name=\"X\"").empty()) << round << protoclient::JoinLines(ex.lines);
      EXPECT_EQ(protoclient::RecordsOf(ex, declaration).size(), 1u) << round << protoclient::JoinLines(ex.lines);
    }
  }
}

// A file replaced by another version that carries the old modification
// time and the old size (as `cp -p` or `touch -r` leave it) is read again:
// prescanned again when the description lists it again, so that a with
// clause of the unit it now declares finds it, and parsed again instead of
// answered from the cache. Renamed onto the path, the new version is another
// file (inode); rewritten in place, only its change time tells.
TEST_F(AdaServerTest, ReplacedFileWithTheOldTimeAndSizeIsReadAgain) {
  enum Way { kRenamedOntoIt, kRewrittenInPlace };
  for (Way way : {kRenamedOntoIt, kRewrittenInPlace}) {
    SCOPED_TRACE(way == kRenamedOntoIt ? "renamed onto it" : "rewritten in place");
    const std::string n = std::to_string(static_cast<int>(way));
    const std::string file = "u" + n + ".ads";
    const std::string withing = "w" + n + ".adb";
    std::string u = server_.WriteFile(file, "package U" + n + "A is procedure X; end U" + n + "A;\n");
    SetStamp(u, 1000000000, 100);
    std::string w = server_.WriteFile(withing, "with U" + n + "B;\nprocedure W" + n + " is begin null; end W" + n + ";\n");
    const Lines relisted = {"R R", "G -E", "I " + server_.dir(), "F " + file, "F " + withing, "M P R", "P P"};
    Exchange before = server_.Parse(u, way == kRenamedOntoIt ? server_.Project({file, withing}) : relisted);
    EXPECT_EQ(protoclient::RecordsOf(before, "method-decl name=\"X\"").size(), 1u) << protoclient::JoinLines(before.lines);
    struct stat seen;
    ASSERT_EQ(stat(u.c_str(), &seen), 0);

    const std::string replacement = "package U" + n + "B is procedure Y; end U" + n + "B;\n";
    if (way == kRenamedOntoIt) {
      std::string next = server_.WriteFile(file + ".new", replacement);
      SetStamp(next, 1000000000, 100);
      ASSERT_EQ(std::rename(next.c_str(), u.c_str()), 0);
    } else {
      int fd = open(u.c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, replacement.data(), replacement.size()), static_cast<ssize_t>(replacement.size()));
      ASSERT_EQ(close(fd), 0);
      SetStamp(u, 1000000000, 100);
    }
    // The change time moves with every write, unless the clock that stamps
    // it has not ticked since the server looked: setting the time again
    // moves it once it has.
    struct stat now;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      ASSERT_EQ(stat(u.c_str(), &now), 0);
      if (now.st_ctim.tv_sec != seen.st_ctim.tv_sec || now.st_ctim.tv_nsec != seen.st_ctim.tv_nsec) break;
      ASSERT_LT(std::chrono::steady_clock::now(), give_up);
      SetStamp(u, 1000000000, 100);
    }
    ASSERT_EQ(now.st_size, seen.st_size);
    ASSERT_EQ(now.st_mtim.tv_sec, seen.st_mtim.tv_sec);
    ASSERT_EQ(now.st_mtim.tv_nsec, seen.st_mtim.tv_nsec);
    ASSERT_EQ(now.st_ino == seen.st_ino, way == kRewrittenInPlace);

    Exchange ex = server_.Parse(w, relisted);
    EXPECT_TRUE(ex.ok);
    EXPECT_EQ(protoclient::RecordsOf(ex, "include "), (Lines{"include name=\"" + u + "\" pos=5..9 std=0"}))
        << protoclient::JoinLines(ex.lines);
    for (int round = 0; round < 2; ++round) {
      Exchange own = server_.Parse(u, {});
      EXPECT_TRUE(own.ok);
      EXPECT_TRUE(protoclient::RecordsOf(own, "method-decl name=\"X\"").empty()) << round << protoclient::JoinLines(own.lines);
      EXPECT_EQ(protoclient::RecordsOf(own, "method-decl name=\"Y\"").size(), 1u) << round << protoclient::JoinLines(own.lines);
    }
  }
}

// The description lists the request's own file with "-E": the file is
// prescanned for its unit names in this request, then parsed. Its syntax
// error is reported once, by the parse; a request of a clean file of the
// same project answers no message.
TEST_F(AdaServerTest, SyntaxErrorOfTheRequestedFileIsReportedOnce) {
  std::string broken = server_.WriteFile("broken.adb", "procedure Broken is\nbegin\n   Broken := Broken * ;\nend Broken;\n");
  std::string clean = server_.WriteFile("clean.ads", "package Clean is\n   X : Integer;\nend Clean;\n");
  Exchange ex = server_.Parse(broken, server_.Project({"broken.adb", "clean.ads"}));
  EXPECT_TRUE(ex.complete);
  EXPECT_EQ(ex.messages, (Lines{
                             "I   2,  6: Error       syntax error",
                             "I   2,  6: Information expected tokens: ( ABS NEW NOT NuLL char_lit identifier "
                             "char_string numeric_lit ",
                             "I   2,  6: Repair      token inserted : numeric_lit",
                         }));
  Exchange next = server_.Parse(clean, {});
  EXPECT_TRUE(next.ok);
  EXPECT_TRUE(next.messages.empty()) << protoclient::JoinLines(next.messages);
  EXPECT_EQ(protoclient::RecordsOf(next, "instvar name=\"X\"").size(), 1u) << protoclient::JoinLines(next.lines);
}

// A file first parsed on the way for another request (a declaration for its
// body, a parent for its child, a unit for a file that withs it) is answered
// from the cache when it is requested itself. Each of its requests lists the
// messages that a server without a cache lists for it, however often it is
// asked, and the request that parsed it on the way lists none of them. A
// unit parsed while its file did not route its messages kept none: a
// request that routes them has it parsed again.
TEST(AdaServerCachedMessagesTest, AreListedByEveryRequestOfTheirFile) {
  const std::vector<std::pair<std::string, std::string>> files = {
      // An aspect: syntax errors for an Ada 95 parser.
      {"q.ads", "package Q with Pure is\n   X : Integer := 1;\n   procedure Run;\nend Q;\n"},
      {"q.adb", "package body Q is\n   procedure Run is\n   begin\n      X := X + 1;\n   end Run;\nend Q;\n"},
      {"p.ads", "package P is\n   Y : Integer := ;\nend P;\n"},
      {"p-c.ads", "package P.C is\n   Z : Integer := Y;\nend P.C;\n"},
      {"w.adb", "with Q;\nprocedure W is\nbegin\n   Q.Run;\nend W;\n"},
  };
  struct Case {
    const char* name;
    const char* first;  // requested first: it parses `file` on the way
    const char* file;
    // The options of the project's files at the first request; the file's
    // own requests route messages (-E).
    const char* first_options;
  };
  const Case cases[] = {
      {"declaration of a body", "q.adb", "q.ads", "-E"},
      {"parent of a child", "p-c.ads", "p.ads", "-E"},
      {"withed unit", "w.adb", "q.ads", "-E"},
      {"parsed without -E", "q.adb", "q.ads", ""},
  };
  Lines names;
  for (const auto& f : files) names.push_back(f.first);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdaServer uncached([] { setenv("QUARNADA_CACHE", "0", 1); });
    AdaServer cached;
    for (const auto& f : files) {
      uncached.WriteFile(f.first, f.second);
      cached.WriteFile(f.first, f.second);
    }
    // The lists of a server that parses every request's files anew.
    const Lines first_alone = uncached.Parse(uncached.Path(c.first), uncached.Project(names)).messages;
    const Lines file_alone = uncached.Parse(uncached.Path(c.file), {}).messages;
    ASSERT_FALSE(file_alone.empty()) << "the file has no syntax error";

    Exchange first = cached.Parse(cached.Path(c.first), cached.Project(names, c.first_options));
    if (std::string(c.first_options) == "-E") {
      EXPECT_EQ(first.messages, first_alone);
    }
    // Relisted with -E: the same root and project, the files listed again.
    Lines relisted = {"R R", "G -E", "I " + cached.dir()};
    for (const auto& n : names) relisted.push_back("F " + n);
    relisted.push_back("M P R");
    relisted.push_back("P P");
    for (int round = 0; round < 2; ++round) {
      Exchange ex = cached.Parse(cached.Path(c.file), round == 0 ? relisted : Lines{});
      EXPECT_EQ(ex.messages, file_alone) << "request " << round + 1 << " of " << c.file;
    }
    EXPECT_EQ(cached.Parse(cached.Path(c.first), {}).messages, first_alone);
    uncached.Stop();
    cached.Stop();
  }
}

}  // namespace
}  // namespace adatest
