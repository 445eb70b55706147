// quarnada end to end against inputs that nest or grow without bound: each
// is answered, and the server answers a normal request after it. The inputs
// are made here, as deep as the ones that once overflowed the server's stack.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ada_server_fixture.h"

namespace adatest {
namespace {

using protoclient::JoinLines;
using protoclient::RecordsOf;

// A file of its own, so that no cached unit answers; its first record.
void ExpectNormalRequestServed(AdaServer& server) {
  static int serial = 0;
  std::string file = "after" + std::to_string(++serial) + ".adb";
  std::string path = server.WriteFile(file, "procedure After is\n   X : Integer;\nbegin\n   X := 1;\nend After;\n");
  Exchange ex = server.Parse(path, server.Project({file}));
  EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
  Lines functions = RecordsOf(ex, "function ");
  ASSERT_EQ(functions.size(), 1u) << JoinLines(ex.lines);
  EXPECT_NE(functions[0].find("name=\"AFTER\""), std::string::npos) << functions[0];
}

std::string Repeat(const char* format, int from, int to, int step) {
  std::string text;
  char line[64];
  for (int i = from; i != to; i += step) {
    std::snprintf(line, sizeof line, format, i);
    text += line;
  }
  return text;
}

// Declarations nested far deeper than any real file: the file is read up to
// the nesting bound (1000), reported once, and what lies within it answers
// as for any file; the prescanner of the project description stops there
// too, silently.
TEST_F(AdaServerTest, NestingDeeperThanTheBoundEndsTheFileThere) {
  struct Case {
    const char* name;
    int depth;
    const char* open;
    const char* close;
    const char* record;  // of the declaration named P<n> (with its number)
  } cases[] = {
      {"subprograms", 12000, "procedure P%d is\n", "begin null; end P%d;\n", "function name=\"P"},
      {"packages", 16000, "package P%d is\n", "end P%d;\n", "class-begin kind=class name=\"P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = std::string(c.name) + ".adb";
    std::string source = Repeat(c.open, 0, c.depth, 1) + Repeat(c.close, c.depth - 1, -1, -1);
    Exchange ex = server_.Parse(server_.WriteFile(file, source), server_.Project({file}));
    EXPECT_TRUE(ex.ok) << JoinLines(ex.messages);
    // Every declaration within the bound, none beyond it (the repair that
    // ends the file may add one more, named as the last).
    for (int n : {0, 500, 999}) EXPECT_GE(RecordsOf(ex, c.record + std::to_string(n) + "\"").size(), 1u) << n;
    EXPECT_EQ(RecordsOf(ex, c.record + std::to_string(1000) + "\"").size(), 0u);
    EXPECT_LE(RecordsOf(ex, c.record).size(), 1001u);
    ASSERT_EQ(ex.messages.size(), 1u) << JoinLines(ex.messages);
    EXPECT_NE(ex.messages[0].find("Error       nesting too deep"), std::string::npos) << ex.messages[0];
    ExpectNormalRequestServed(server_);
  }
}

// Tokens of a megabyte (a comment, a string, a number) are read whole, and
// what follows them stands at its offset.
TEST_F(AdaServerTest, TokensOfAMegabyte) {
  const std::string mega(1 << 20, 'c');
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"comment", "-- " + mega + "\npackage P is\n   Y : Integer;\nend P;\n"},
      {"string", "package P is\n   S : constant String := \"" + mega + "\";\n   Y : Integer;\nend P;\n"},
      {"number", "package P is\n   N : constant := 1" + std::string(1 << 20, '0') + ";\n   Y : Integer;\nend P;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = std::string(c.name) + ".ads";
    Exchange ex = server_.Parse(server_.WriteFile(file, c.source), server_.Project({file}));
    EXPECT_TRUE(ex.ok) << JoinLines(ex.messages);
    Lines y = RecordsOf(ex, "instvar name=\"Y\"");
    ASSERT_EQ(y.size(), 1u) << JoinLines(ex.lines);
    int offset = protoclient::Off(c.source, "Y :");
    EXPECT_NE(y[0].find("pos=" + protoclient::Span(offset, offset)), std::string::npos) << y[0];
  }
  ExpectNormalRequestServed(server_);
}

// A project description that nests each project in the one before, as deep
// as it is long: read in linear time, and the tree goes as a whole when the
// next description replaces it.
TEST_F(AdaServerTest, ProjectsNestedAsDeepAsTheDescriptionIsLong) {
  const int depth = 40000;
  std::string path = server_.WriteFile("deep.ads", "package Deep is\n   procedure Run;\nend Deep;\n");
  Lines description = {"S R", "M P0 R"};
  for (int i = 1; i < depth - 1; ++i) description.push_back("M P" + std::to_string(i) + " P" + std::to_string(i - 1));
  // The innermost project lists the file.
  description.push_back("G -E");
  description.push_back("I " + server_.dir());
  description.push_back("F deep.ads");
  description.push_back("M P" + std::to_string(depth - 1) + " P" + std::to_string(depth - 2));
  description.push_back("P P" + std::to_string(depth - 1));
  Exchange ex = server_.Parse(path, description);
  EXPECT_TRUE(ex.ok) << JoinLines(ex.messages);
  EXPECT_EQ(RecordsOf(ex, "class-begin kind=class name=\"DEEP\"").size(), 1u) << JoinLines(ex.lines);
  // A unit name is found from the innermost project outwards.
  std::string user = server_.WriteFile("user.adb", "with Deep;\nprocedure User is begin Deep.Run; end User;\n");
  description.insert(description.end() - 2, "F user.adb");
  Exchange with = server_.Parse(user, description);
  EXPECT_TRUE(with.ok) << JoinLines(with.messages);
  EXPECT_EQ(RecordsOf(with, "include name=\"" + path + "\"").size(), 1u) << JoinLines(with.lines);
  ExpectNormalRequestServed(server_);
}

// Files each withing the next, as many as a cache configured that large
// keeps, built from the chain's end over several requests. Each later
// request of the chain's first file walks the whole chain to see whether a
// withed file changed, and parses as deep as the 64 files a parse can hold
// open (a cached unit whose chain does not fit is parsed again). The server
// runs on a small stack here (256 KB, 512 KB in the sanitizer build whose
// frames are larger: room for the nested parses), which a walk that recurses
// once per file overflows long before the chain ends, as a chain of 100,000
// files overflows the usual stack.
TEST(AdaServerLimitsTest, WithChainLongerThanTheStackAllows) {
  const int length = 4000;
  const int per_request = 40;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  rlimit small = saved;
#if defined(__SANITIZE_ADDRESS__)
  small.rlim_cur = 512 * 1024;
#else
  small.rlim_cur = 256 * 1024;
#endif
  ASSERT_EQ(setenv("QUARNADA_CACHE", "1000000", 1), 0);
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
  AdaServer server;
  setrlimit(RLIMIT_STACK, &saved);
  unsetenv("QUARNADA_CACHE");

  Lines description = {"S R", "I " + server.dir()};
  for (int i = 0; i < length; ++i) {
    std::string file = "u" + std::to_string(i) + ".ads";
    std::string with = i + 1 < length ? "with U" + std::to_string(i + 1) + ";\n" : "";
    server.WriteFile(file, with + "package U" + std::to_string(i) + " is X : Integer; end U" + std::to_string(i) + ";\n");
    description.push_back("F " + file);
  }
  description.push_back("M P R");
  description.push_back("P P");
  const Lines selection = {"R R", "P P"};
  bool first = true;
  for (int i = length - 1;; i = i > per_request ? i - per_request : 0) {
    Exchange ex = server.Parse(server.Path("u" + std::to_string(i) + ".ads"), first ? description : selection);
    first = false;
    ASSERT_TRUE(ex.ok) << i;
    if (i == 0) break;
  }
  Exchange again = server.Parse(server.Path("u0.ads"), selection);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(RecordsOf(again, "include name=\"" + server.Path("u1.ads") + "\"").size(), 1u) << JoinLines(again.lines);
  ExpectNormalRequestServed(server);
}

// The opens of the Ada sources of a directory, as inotify reports them: each
// parse of a file opens it once, so that they count a server's parses.
class SourceOpens {
 public:
  explicit SourceOpens(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    // Closes come between two opens of one file, so that no two events of
    // the queue are alike and merged.
    EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
  }
  ~SourceOpens() { close(fd_); }
  SourceOpens(const SourceOpens&) = delete;
  SourceOpens& operator=(const SourceOpens&) = delete;

  // The opens since the last call; INT_MAX when there were more than the
  // queue holds.
  int Take() {
    int opens = 0;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return opens;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) opens = INT_MAX;
        if ((event->mask & IN_OPEN) == 0 || event->len == 0 || opens == INT_MAX) continue;
        std::string name = event->name;
        if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".ads") == 0)) ++opens;
      }
    }
  }

 private:
  int fd_;
};

// A with chain far longer than the 64 files a parse can hold open: the files
// above the cut keep no unit (their parse was cut). A parse of C(i) alone
// opens the 64 files from C(i) on, or the files to the chain's end where
// they are fewer. Every request, in a first and a second pass over the
// chain, parses no more files than that, with the cache and without it
// (QUARNADA_CACHE=0, a server that has served other requests before).
TEST(AdaServerLimitsTest, ChainPastTheDepthBoundCostsNoMoreThanWithoutACache) {
  const int kLength = 100;
  std::unique_ptr<AdaServer> first(new AdaServer([] { setenv("QUARNADA_CACHE", "0", 1); }));
  const std::string dir = first->dir();
  Lines description = {"S R", "I " + dir};
  for (int i = 1; i <= kLength; ++i) {
    const std::string n = std::to_string(i);
    const std::string with = i < kLength ? "with C" + std::to_string(i + 1) + ";\n" : "";
    first->WriteFile("c" + n + ".ads", with + "package C" + n + " is X : Integer; end C" + n + ";\n");
    description.push_back("F c" + n + ".ads");
  }
  description.push_back("M P R");
  description.push_back("P P");
  const Lines selection = {"R R", "P P"};
  auto path = [&](int i) { return dir + "/c" + std::to_string(i) + ".ads"; };
  auto alone = [&](int i) { return std::min(64, kLength + 1 - i); };
  SourceOpens opens(dir);

  // What a server without a cache, asked nothing but the last file (whose
  // description's prescan opens every file), opens for a file.
  for (int i : {1, 36, 37, 38, kLength}) {
    AdaServer fresh([] { setenv("QUARNADA_CACHE", "0", 1); });
    ASSERT_TRUE(fresh.Parse(path(kLength), description).ok);
    opens.Take();
    ASSERT_TRUE(fresh.Parse(path(i), selection).ok);
    EXPECT_EQ(opens.Take(), alone(i)) << "c" << i << ".ads";
    fresh.Stop();
  }

  // The cache-less server last: the files live in its directory.
  for (bool keeps_units : {true, false}) {
    SCOPED_TRACE(keeps_units ? "with the cache" : "QUARNADA_CACHE=0");
    std::unique_ptr<AdaServer> server = keeps_units ? std::unique_ptr<AdaServer>(new AdaServer) : std::move(first);
    ASSERT_TRUE(server->Parse(path(kLength), description).ok);
    opens.Take();
    for (int pass = 1; pass <= 2; ++pass) {
      for (int i = 1; i <= kLength; ++i) {
        ASSERT_TRUE(server->Parse(path(i), selection).ok);
        EXPECT_LE(opens.Take(), alone(i)) << "pass " << pass << ", c" << i << ".ads";
      }
    }
    server->Stop();
  }
}

// A chain of withs exactly as long as a parse can hold open is kept whole,
// and a change of its last file reaches the request of its first: the
// request parses the chain again (opens each file once); unchanged, it
// parses nothing.
TEST(AdaServerLimitsTest, AChangeAtTheFarEndOfAChainThatFitsIsSeen) {
  const int kLength = 64;
  AdaServer server;
  Lines description = {"S R", "I " + server.dir()};
  for (int i = 1; i <= kLength; ++i) {
    const std::string n = std::to_string(i);
    const std::string with = i < kLength ? "with C" + std::to_string(i + 1) + ";\n" : "";
    server.WriteFile("c" + n + ".ads", with + "package C" + n + " is X : Integer; end C" + n + ";\n");
    description.push_back("F c" + n + ".ads");
  }
  description.push_back("M P R");
  description.push_back("P P");
  const std::string top = server.Path("c1.ads");
  const std::string last = server.Path("c" + std::to_string(kLength) + ".ads");
  SourceOpens opens(server.dir());
  ASSERT_TRUE(server.Parse(top, description).ok);
  opens.Take();
  for (int edit = 1; edit <= 2; ++edit) {
    ASSERT_TRUE(server.Parse(top, {}).ok);
    EXPECT_EQ(opens.Take(), 0) << edit;
    SetStamp(last, 1000000000 + edit, 0);
    ASSERT_TRUE(server.Parse(top, {}).messages.empty());
    EXPECT_EQ(opens.Take(), kLength) << edit;
  }
  server.Stop();
}

// A byte no rule takes (NUL) is skipped, not copied to standard output: a
// server whose standard output is a pipe nobody reads goes on serving. The
// NULs take no offset.
TEST(AdaServerLimitsTest, NulBytesAreSkippedNotWrittenToStandardOutput) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  std::fflush(stdout);
  int saved = dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(out[1], 1), 1);  // the server inherits it as its standard output
  AdaServer server;
  dup2(saved, 1);
  close(saved);
  close(out[1]);

  const std::string before = "package P is\n   X : Integer;\n";
  const std::string after = "\n   Y : Integer;\nend P;\n";
  std::string path = server.WriteFile("nul.ads", before + std::string(100000, '\0') + after);
  Exchange ex = server.Parse(path, server.Project({"nul.ads"}));
  EXPECT_TRUE(ex.ok) << JoinLines(ex.messages);
  Lines y = RecordsOf(ex, "instvar name=\"Y\"");
  ASSERT_EQ(y.size(), 1u) << JoinLines(ex.lines);
  int offset = protoclient::Off(before + after, "Y");
  EXPECT_NE(y[0].find("pos=" + protoclient::Span(offset, offset)), std::string::npos) << y[0];
  ExpectNormalRequestServed(server);

  ASSERT_EQ(fcntl(out[0], F_SETFL, O_NONBLOCK), 0);
  char byte;
  EXPECT_EQ(read(out[0], &byte, 1), -1) << "the server wrote to its standard output";
  close(out[0]);
}

// A line with every run of one character longer than 20 written as
// {c*N}, so that records of very long names can be read and compared.
std::string Squeezed(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    size_t j = i;
    while (j < line.size() && line[j] == line[i]) ++j;
    out += j - i > 20 ? "{" + std::string(1, line[i]) + "*" + std::to_string(j - i) + "}" : line.substr(i, j - i);
    i = j;
  }
  return out;
}

Lines Squeezed(const Lines& lines) {
  Lines out;
  for (const std::string& l : lines) out.push_back(Squeezed(l));
  return out;
}

// Names longer than the identifier table holds (65,535 bytes) are recorded
// cut to that length. The first one of a request is reported, once, as a
// Restriction at its own line and column; nothing goes to standard error.
// The next request with such a name reports it again.
TEST(AdaServerLimitsTest, NamesLongerThanTheIdentifierTableHoldsAreCut) {
  std::unique_ptr<AdaServer> started;
  protoclient::StderrFile errors([&] { started = std::make_unique<AdaServer>(); });
  AdaServer& server = *started;

  const std::string a(70000, 'a');
  const std::string b(70000, 'b');
  const std::string op = "\"" + std::string(69998, '+') + "\"";
  const std::string source = "package P is\n   " + a + " : Integer;\n   procedure " + b +
                             ";\n   function " + op + " (L : Integer) return Integer;\nend P;\n";
  std::string path = server.WriteFile("long.ads", source);
  Exchange ex = server.Parse(path, server.Project({"long.ads"}));
  EXPECT_TRUE(ex.complete);
  EXPECT_EQ(Squeezed(RecordLines(ex)),
            (Lines{
                "class-begin kind=class name=\"P\" pos=9..9",
                "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
                "instvar name=\"{A*65535}\" pos=17..70016 type=\"INTEGER\" vis=public",
                "method-decl name=\"{B*65535}\" pos=70042..140041 ret=\"\" vis=public",
                "method-decl name=\"\\\"{+*65534}\" pos=140056..210055 params=(\"L\" \"INTEGER\") ret=\"INTEGER\" "
                "vis=public",
                "class-end pos=1..210092",
            }));
  EXPECT_EQ(ex.messages, (Lines{"I   2,  4: Restriction name cut to 65535 characters"}));

  std::string other = server.WriteFile("other.adb", "procedure Other is\n   " + b + " : Integer;\nbegin\n   null;\nend Other;\n");
  Exchange next = server.Parse(other, server.Project({"long.ads", "other.adb"}));
  EXPECT_TRUE(next.ok);
  EXPECT_EQ(next.messages, (Lines{"I   2,  4: Restriction name cut to 65535 characters"}));
  ExpectNormalRequestServed(server);
  server.Stop();
  EXPECT_EQ(errors.Text(), "");
}

}  // namespace
}  // namespace adatest
