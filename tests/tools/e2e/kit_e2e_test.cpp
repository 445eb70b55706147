// The kit end to end: kit_test_server listens on a real socket in the server
// directory and the protocol client drives it.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_server.h"
#include "protoclient/protoclient.h"

using namespace protoclient;
using e2etest::Exists;
using e2etest::ReadFile;
using e2etest::Server;

namespace {

ExchangeOptions Options() { return ExchangeOptions(); }

std::vector<std::string> Echo(const std::string& file, const std::string& gen, const std::string& opt,
                              const std::string& inc = "(none)", const std::string& dir = "(none)",
                              const std::string& ign = "(none)", const std::string& flags = "000") {
  return {"Ifile=" + file, "Igen=" + gen, "Iopt=" + opt, "Iinc=" + inc, "Idir=" + dir, "Iign=" + ign,
          "Iflags=" + flags};
}

std::vector<std::string> MessageLines(const std::vector<std::string>& texts) {
  std::vector<std::string> lines = {"end", "messages count=" + std::to_string(texts.size())};
  for (const auto& t : texts) lines.push_back("message " + Quote(t));
  return lines;
}

TEST(KitE2E, VersionQueryThenStop) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();

  Request version;
  version.version_query = true;
  Exchange ex = RunRequest(server.path(), version, Options());
  std::vector<std::string> want = {"version \"V0.30\""};
  for (const auto& l : MessageLines(Echo("(none)", "invalid_generate_dir", "(none)"))) want.push_back(l);
  EXPECT_EQ(ex.lines, want);
  EXPECT_TRUE(ex.ok);

  Exchange stop = RunStop(server.path(), Options());
  EXPECT_EQ(stop.lines, MessageLines({}));
  EXPECT_TRUE(stop.ok);
  int status = server.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(Exists(server.path()));
  EXPECT_EQ(server.Stderr(), "PARSER: terminated.\n");
}

TEST(KitE2E, RequestCoveringEveryWriter) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string gen = server.dir() + "/gen";
  ASSERT_EQ(mkdir(gen.c_str(), 0700), 0);
  std::string file = server.dir() + "/src/shapes.cc";

  Request r;
  r.version_query = true;
  r.ignore_strings = {"first", "$KIT_E2E_DIR/rules"};
  r.generate_dir = "$KIT_E2E_DIR/gen";  // expanded by the server
  r.include = true;
  r.include_options = "-I /inc";
  r.file_dir = "/files";
  r.generation_disabled = true;
  r.lexer_dump = true;
  r.comments = 1;
  r.file_name = file;
  Exchange ex = RunRequest(server.path(), r, Options());
  std::vector<std::string> want = {
      "version \"V0.30\"",
      "include name=\"stdio.h\" pos=5..11 std=1 text=\"<stdio.h>\"",
      "macro name=\"MAX\" pos=20..22 value=\"100\"",
      "user-object name=\"outer\" pos=30..34 type=\"DO\"",
      "function name=\"helper\" pos=40..45 params=(\"a\" \"int\", \"b\" \"char\" default) ret=\"int\" static "
      "second=40..90 inline",
      "class-begin kind=class name=\"Shape\" pos=50..54 class-text=\"Outer\" template-text=\"<T>\" templated "
      "mod108 abstract",
      "super name=\"Base\" scope=\"Geo\" vis=public class-text=\"X\" template-text=\"<U>\"",
      "instvar name=\"width\" pos=60..64 static type=\"double\" const mod108 mod110 mod107 vis=protected",
      "enum name=\"Color\" pos=70..74 vis=private",
      "enum-item name=\"RED\" pos=76..78",
      "typedef name=\"Size\" pos=80..83 type=\"long\" vis=public",
      "method-decl name=\"area\" pos=85..88 ret=\"double\" second=200..220 virtual const mod106 vis=public",
      "class-end pos=50..230 mod108",
      "method-impl class=\"Shape\" name=\"area\" pos=240..243 params=(\"\" \"int\") ret=\"double\" "
      "second=85..88 const mod109",
      "variable name=\"counter\" pos=100..106 type=\"int\"",
      "typedef name=\"Index\" pos=110..114 type=\"unsigned\"",
      "enum name=\"Mode\" pos=120..123 static",
      "function name=\"last\" pos=300..303 ret=\"\" second=-1..-1",
      "comment pos=0..3",
  };
  for (const auto& l : MessageLines(Echo(file, gen, "(none)", "-I /inc", "/files", server.dir() + "/rules", "111")))
    want.push_back(l);
  EXPECT_EQ(ex.lines, want);
  EXPECT_TRUE(ex.ok);

  std::string ref = RefFilePath(gen, file);
  EXPECT_EQ(ref, gen + "/shapes.cc.ref.V0.31");
  EXPECT_EQ(DecodeRefFile(ref),
            (std::vector<std::string>{
                "ref-header version=\"V0.31\"",
                "index count=11",
                "index-name \"helper\"",
                "index-name \"counter\"",
                "index-name \"Shape\"",
                "index-name \"Shape\"",
                "index-name \"_CTOR_Shape\"",
                "index-name \"area\"",
                "index-name \"Shape\"",
                "index-name \"width\"",
                "index-name \"A::B\"",
                "index-name \"Tpl\"",
                "index-name \"Outer\"",
                "entry function name=\"helper\" begin=40 vis=0 params=(\"a\" \"int\", \"b\" \"char\") ret=\"int\"",
                "member variable name=\"counter\" begin=100 vis=1",
                "member class name=\"Shape\" begin=60 vis=0",
                "entry method-impl name=\"area\" begin=240 vis=0 class=\"Shape\" params=(\"\" \"int\") ret=\"double\"",
                "member instvar name=\"width\" begin=250 vis=2 class=\"A::B\"",
                "member class name=\"Tpl\" begin=260 vis=0 form=7 class=\"Outer\" template-text=\"<T>\"",
                "end",
            }));
  EXPECT_EQ(server.Stderr(), "");
}

// Per-request state does not leak into the next request on the same server:
// ids, class depth, comment reporting, messages, member references.
TEST(KitE2E, RequestsAreIndependent) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string gen = server.dir();
  struct Case {
    const char* options;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      // The kit ends a class the program left open.
      {"open-class", {"class-begin kind=struct name=\"Open\" pos=1..4", "class-end pos=0..0"}},
      // A depth left over from the open class would make this an instvar.
      {"plain", {"macro name=\"ONLY\" pos=1..4"}},
  };
  for (const auto& c : cases) {
    Request r;
    r.generate_dir = gen;
    r.options = c.options;
    r.file_name = "/src/" + std::string(c.options) + ".py";
    Exchange ex = RunRequest(server.path(), r, Options());
    std::vector<std::string> want = c.records;
    for (const auto& l : MessageLines(Echo(*r.file_name, gen, c.options))) want.push_back(l);
    EXPECT_EQ(ex.lines, want) << c.options;
    EXPECT_TRUE(ex.ok) << c.options;
    // No member reference was made: the cross-reference file is its header.
    std::string bytes = ReadFile(RefFilePath(gen, *r.file_name));
    EXPECT_EQ(bytes, std::string("\x65V0.31\x6f", 7)) << c.options;
  }
  // The full request without comment reporting sends no comment positions.
  Request r;
  r.generate_dir = gen;
  r.file_name = "/src/full.cc";
  Exchange ex = RunRequest(server.path(), r, Options());
  ASSERT_TRUE(ex.ok);
  for (const auto& l : ex.lines) EXPECT_NE(l.rfind("comment", 0), 0u) << l;
}

TEST(KitE2E, ProjectDescriptionQuery) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  Request r;
  r.options = "query";
  r.file_name = "/src/a.adb";
  ExchangeOptions o = Options();
  o.query_answer = {"P proj /p", "F a.adb"};
  Exchange ex = RunRequest(server.path(), r, o);
  std::vector<std::string> want = {"query full=1 answered=2"};
  std::vector<std::string> texts = Echo("/src/a.adb", "invalid_generate_dir", "query");
  texts.push_back("Iquery=P proj /p\nF a.adb\n");
  for (const auto& l : MessageLines(texts)) want.push_back(l);
  EXPECT_EQ(ex.lines, want);
  EXPECT_TRUE(ex.ok);
}

// Every terminating signal runs the clean exit: status 0, socket file gone,
// the debug line only when QUaRN_PARSER_DEBUG is set.
TEST(KitE2E, CleanExitOnSignals) {
  struct Case {
    int sig;
    bool debug;
  };
  const Case cases[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGINT, true}, {SIGHUP, true}, {SIGQUIT, true}};
  for (const auto& c : cases) {
    Server server(c.debug);
    ASSERT_TRUE(server.WaitReady()) << server.Stderr();
    ASSERT_EQ(kill(server.pid(), c.sig), 0);
    int status = server.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << c.sig << " status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << c.sig;
    EXPECT_FALSE(Exists(server.path())) << "signal " << c.sig;
    EXPECT_EQ(server.Stderr(), c.debug ? "PARSER: terminated.\n" : "") << "signal " << c.sig;
  }
}

// A client that vanishes before its answer costs only its own request: the
// server's write fails without a signal and the next client is served.
TEST(KitE2E, VanishedClientCostsOnlyItsRequest) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string error;
  {
    std::unique_ptr<Connection> conn = Connection::Open(server.path(), kServerWaitMs, &error);
    ASSERT_TRUE(conn) << error;
    // Closing our reading side first makes the server's first write fail,
    // however the two processes are scheduled.
    ASSERT_EQ(shutdown(conn->fd(), SHUT_RD), 0);
    Request r;
    r.file_name = "/src/gone.cc";
    ASSERT_TRUE(conn->Send(EncodeRequest(r)));
  }
  Request r;
  r.generate_dir = server.dir();
  r.options = "plain";
  r.file_name = "/src/next.py";
  Exchange ex = RunRequest(server.path(), r, Options());
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(ex.lines.front(), "macro name=\"ONLY\" pos=1..4");
  EXPECT_TRUE(Exists(server.path()));
  EXPECT_EQ(server.Stderr(), "");
}

// The command-line client as the README and other tests use it: records on
// standard output, errors on standard error.
struct ClientRun {
  int status;
  std::string out;
  std::string err;
};
// Runs the client in `dir` (the test's own directory when empty).
ClientRun RunClient(const std::string& args, const std::string& err_file, const std::string& dir = "") {
  std::string cmd = std::string(QUARNCLIENT) + " " + args + " 2>'" + err_file + "'";
  if (!dir.empty()) cmd = "cd '" + dir + "' && " + cmd;
  FILE* p = popen(cmd.c_str(), "r");
  ClientRun r{-1, "", ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = ReadFile(err_file);
  return r;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

TEST(KitE2E, CommandLineClient) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  const std::string& d = server.dir();
  const std::string err = d + "/client.err";
  std::string echo_plain = "macro name=\"ONLY\" pos=1..4\nend\nmessages count=7\n";
  struct Case {
    std::string args;
    int status;
    std::string out;
    std::string err;  // its first line
  };
  const Case cases[] = {
      // Without FILE the version alone: the rest answers the parse of no
      // file that the version query starts.
      {"--socket " + server.path() + " --version", 0, "version \"V0.30\"\n", ""},
      {"--program " + server.name() + " --options plain --include --ignore a --ignore b --gen " + d + " " + d + "/p.py",
       0,
       echo_plain + "message \"Ifile=" + d + "/p.py\"\nmessage \"Igen=" + d +
           "\"\nmessage \"Iopt=plain\"\nmessage \"Iinc=(none)\"\nmessage \"Idir=(none)\"\n"
           "message \"Iign=" + d + "/b\"\nmessage \"Iflags=100\"\n",
       ""},
      // Values after '='; a relative file, generate directory and rule file
      // are sent as absolute paths from the client's directory, not the
      // server's.
      {"--socket=" + server.path() + " --options=plain --gen=out --include-options=-Iinc --ignore== src/r.f", 0,
       echo_plain + "message \"Ifile=" + d + "/src/r.f\"\nmessage \"Igen=" + d +
           "/out\"\nmessage \"Iopt=plain\"\nmessage \"Iinc=-Iinc\"\nmessage \"Idir=(none)\"\n"
           "message \"Iign=" + d + "/=\"\nmessage \"Iflags=000\"\n",
       ""},
      {"--ref " + d + "/p.py.ref.V0.31", 0, "ref-header version=\"V0.31\"\nend\n", ""},
      {"--ref " + d + "/missing.ref.V0.31", 1, "",
       "quarnclient: error: cannot read " + d + "/missing.ref.V0.31: No such file or directory\n"},
      {"--socket " + d + "/nothing-here /x.py", 1, "",
       "quarnclient: error: cannot connect to " + d + "/nothing-here: No such file or directory\n"},
      {"--socket " + server.path() + " --options 9x /x.py", 1, "",
       "quarnclient: option text \"9x\" begins with a digit, which the server would read as part of its "
       "length\n"},
      {"--bogus", 2, "", "quarnclient: unknown option --bogus\n"},
      {"--include=yes /x.py", 2, "", "quarnclient: --include takes no value\n"},
      {"--socket " + server.path() + " --stop", 0, "", ""},
  };
  for (const auto& c : cases) {
    ClientRun r = RunClient(c.args, err, d);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(FirstLine(r.err), c.err) << c.args;
  }
  int status = server.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An empty file name goes out with a byte after its length 0, as every other
// text has one: the server need not wait for more digits. A request that made
// it wait would be dropped, unanswered, once the server's bound on that wait
// ran out.
TEST(KitE2E, CommandLineClientSendsAnEmptyFileNameWhole) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  const std::string err = server.dir() + "/client.err";
  ClientRun r = RunClient("--socket " + server.path() + " --options query ''", err);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The byte after the length is the first (empty) line of the reply to the
  // query of the same request.
  EXPECT_EQ(r.out,
            "query full=1 answered=0\nend\nmessages count=8\nmessage \"Ifile=\"\n"
            "message \"Igen=invalid_generate_dir\"\nmessage \"Iopt=query\"\nmessage \"Iinc=(none)\"\n"
            "message \"Idir=(none)\"\nmessage \"Iign=(none)\"\nmessage \"Iflags=000\"\n"
            "message \"Iquery=\\n\"\n");
  // The next client is served as usual.
  r = RunClient("--socket " + server.path() + " --options plain /x.py", err);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FirstLine(r.out), "macro name=\"ONLY\" pos=1..4\n");
}

}  // namespace
