// End-to-end tests of quarn_fortran: the real program under a unique base
// name, driven through the protocol test client: the records the scanners
// send (comments, includes, macros), the options and the messages.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_server_fixture.h"
#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

namespace {

using protoclient::Exchange;
using protoclient::JoinLines;
using protoclient::Off;
using protoclient::Records;
using protoclient::Request;
using protoclient::ServerProcess;
using fortrantest::FortranServer;

std::string Comment(int first, int last) {
  return "comment pos=" + std::to_string(first) + ".." + std::to_string(last);
}

// "comment pos=a..b" for the text from the nth occurrence of `from` to the
// end of the line it is on (carriage returns left out).
std::string CommentToLineEnd(const std::string& source, const std::string& from, int nth = 1) {
  int first = Off(source, from, nth);
  size_t at = 0;
  for (int i = 0; i < nth; ++i) at = source.find(from, i == 0 ? 0 : at + 1);
  size_t end = source.find('\n', at);
  int last = first + static_cast<int>(end - at) - 1;
  if (source[end - 1] == '\r') --last;
  return Comment(first, last);
}

std::string Msg(const std::string& text) { return "I   " + text; }

TEST(FortranServer, FixedFormComments) {
  FortranServer server("-fixed");
  const std::string s =
      "C first\n"
      "* second\n"
      "      X = 1 ! inline\n"
      "   ! bang\n"
      "      Y = 'a!b' ! after a string\n"
      "      Z = 2" + std::string(61, ' ') + "BEYOND\n"
      "      W = 3" + std::string(70, ' ') + "\n"
      "      END\n";
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    std::string text = s;
    if (crlf) {
      text.clear();
      for (char c : s) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    Exchange ex = server.Parse("c.f", text);
    EXPECT_EQ(Records(ex), (std::vector<std::string>{
                               CommentToLineEnd(text, "C first"), CommentToLineEnd(text, "* second"),
                               CommentToLineEnd(text, "! inline"), CommentToLineEnd(text, "! bang"),
                               CommentToLineEnd(text, "! after"), CommentToLineEnd(text, "BEYOND")}))
        << JoinLines(ex.lines);
    EXPECT_EQ(ex.messages, (std::vector<std::string>{Msg("0,  0: Information parsing: " + server.dir() + "/c.f"),
                                                      Msg("6, 73: Warning     line too long!")}));
  }
}

TEST(FortranServer, FreeFormComments) {
  FortranServer server("-free");
  const std::string s =
      "! first\n"
      "x = 1 ! inline\n"
      "call f(a, & ! after mark\n"
      "  ! inside\n"
      "       b)\n"
      "s = 'a!b'\n"
      "end\n";
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    std::string text = s;
    if (crlf) {
      text.clear();
      for (char c : s) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    Exchange ex = server.Parse("c.f90", text);
    EXPECT_EQ(Records(ex), (std::vector<std::string>{CommentToLineEnd(text, "! first"), CommentToLineEnd(text, "! inline"),
                                                     CommentToLineEnd(text, "! after"),
                                                     CommentToLineEnd(text, "! inside")}))
        << JoinLines(ex.lines);
    EXPECT_EQ(ex.messages, std::vector<std::string>{Msg("0,  0: Information parsing: " + server.dir() + "/c.f90")});
  }
}

// Include and macro records come for the request's file only; other "#"
// lines are comments.
TEST(FortranServer, IncludeAndMacroRecordsOfTheRequestsFileOnly) {
  for (const std::string form : {"-fixed", "-free"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    server.WriteFile("inner.h", "#define INNER 1\n#include \"deeper.h\"\n#if INNER\n");
    server.WriteFile("deeper.h", "");
    const std::string body = form == "-fixed" ? "      INCLUDE 'inner.h' ! why\n" : "include 'inner.h' ! why\n";
    const std::string s = "#define MAX 10\n#include \"inner.h\"\n#ifdef MAX\n" + body;
    Exchange ex = server.Parse("m.f", s);
    int quote = Off(s, "\"inner.h\"");
    int apos = Off(s, "'inner.h'");
    // The fixed-form reader reads a statement ahead of the scanner, so its
    // comments may come before those of directive lines: order aside.
    std::vector<std::string> records = Records(ex);
    std::sort(records.begin(), records.end());
    std::vector<std::string> expected = {
        "macro name=\"MAX\" pos=" + protoclient::At(s, "MAX"),
        "include name=\"inner.h\" pos=" + protoclient::Span(quote, quote + 8) + " std=0",
        "include name=\"inner.h\" pos=" + protoclient::Span(apos, apos + 8) + " std=0",
        Comment(Off(s, "ifdef"), Off(s, "ifdef") + 8), CommentToLineEnd(s, "! why")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected) << JoinLines(ex.lines);
  }
}

TEST(FortranServer, DialectOptions) {
  FortranServer server("-fixed");
  const std::string path = server.WriteFile(
      "o.f", "      X = 1" + std::string(70, ' ') + "+ 1\n10\tY = 2\n      END\n");
  // Without -E the messages go to the server's message stream, not the list.
  EXPECT_TRUE(server.ParsePath(path, "").messages.empty());
  // -L132: no warning; the line length message of -L1234 is sent whatever
  // the routing, and the length stays 72.
  EXPECT_EQ(server.ParsePath(path, "-CL -E -L132 -T8").messages,
            std::vector<std::string>{Msg("0,  0: Information parsing: " + path)});
  // The options are read before the request's first message, so that its
  // own -E decides where that message goes.
  EXPECT_EQ(server.ParsePath(path, "-E -L1234").messages,
            (std::vector<std::string>{"EFixed line length may consist of 0-3 digits!",
                                      Msg("0,  0: Information parsing: " + path),
                                      Msg("1, 73: Warning     line too long!")}));
  EXPECT_EQ(server.ParsePath(path, "-E -T123").messages,
            (std::vector<std::string>{"EFixed tabulator size may consist of 0-2 digits!",
                                      Msg("0,  0: Information parsing: " + path),
                                      Msg("1, 73: Warning     line too long!")}));
  // Tab size 0 acts as 1: the tab after the label writes no blanks (and
  // what is left of the line is no statement).
  std::vector<std::string> t0 = server.ParsePath(path, "-E -T0 -L132").messages;
  ASSERT_GE(t0.size(), 2u);
  EXPECT_EQ(t0[0], Msg("0,  0: Information parsing: " + path));
  EXPECT_EQ(std::count(t0.begin(), t0.end(), Msg("2,  1: Error       illegal label")), 1) << JoinLines(t0);
}

// The form: free under the base name quarn_fortran (less an extension),
// fixed under any other; a first argument -free or -FREE selects free form,
// any other word beginning with '-' fixed form.
TEST(FortranServer, FormByProgramNameAndFirstArgument) {
  // In free form the line is an assignment; in fixed form "x = 1" begins
  // in column 1, the label field.
  const std::string source = "x = 1\nend\n";
  struct Case {
    std::string argument, suffix;
    bool free;
  };
  for (const Case& c : {Case{"", "", false}, Case{"", ".quarn_fortran", false}, Case{"-free", "", true},
                        Case{"-FREE", "", true}, Case{"-f77", "", false}}) {
    SCOPED_TRACE(c.argument + c.suffix);
    FortranServer server(c.argument, c.suffix);
    Exchange ex = server.Parse("form.f", source);
    bool label_error = std::any_of(ex.messages.begin(), ex.messages.end(), [](const std::string& m) {
      return m.find("illegal label") != std::string::npos;
    });
    EXPECT_EQ(label_error, !c.free) << JoinLines(ex.messages);
  }
}

TEST(FortranServer, ProgramNamedQuarnFortranReadsFreeForm) {
  // "quarn_fortran" followed by an extension of its own: unique, and still
  // quarn_fortran once the extension is cut.
  protoclient::ServerProcess server(QUARN_FORTRAN_PATH, "quarn_fortran.", {}, "");
  Request request;
  request.options = "-E";
  request.file_name = server.WriteFile("form.f", "x = 1\nend\n");
  EXPECT_EQ(server.Run(request).messages.size(), 1u);
}

TEST(FortranServer, IncludeLookupOrder) {
  FortranServer server("-free");
  mkdir((server.dir() + "/inc").c_str(), 0755);
  server.WriteFile("inc/rel.h", "");
  server.WriteFile("lower.h", "");
  server.WriteFile("inc/UPPER.H", "");
  Exchange ex = server.Parse("l.f90", "include 'rel.h'\ninclude 'LOWER.h'\ninclude 'upper.h'\ninclude 'none.h'\nend\n", "-E",
                             true, "-Iinc");
  const std::string d = server.dir();
  EXPECT_EQ(ex.messages, (std::vector<std::string>{
                             Msg("0,  0: Information parsing: " + d + "/l.f90"),
                             Msg("0,  0: Information parsing included file: " + d + "/inc/rel.h"),
                             Msg("0,  0: Information parsing included file: " + d + "/lower.h"),
                             Msg("0,  0: Information parsing included file: " + d + "/inc/UPPER.H"),
                             Msg("4,  1: Error       cannot access include file: " + d + "/inc/NONE.H")}));
  // Without the include flag nothing is looked up.
  EXPECT_EQ(server.Parse("l.f90", "include 'rel.h'\nend\n", "-E", false).messages.size(), 1u);
}

// Faults that used to end the server: a header that includes itself, a
// request file that is not a regular file, tab size 0, an include name
// longer than any path buffer. The server answers each and serves on.
TEST(FortranServer, FaultsThatUsedToEndTheServer) {
  for (const std::string form : {"-fixed", "-free"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    server.WriteFile("self.h", form == "-fixed" ? "#ifndef SELF\n      INCLUDE 'self.h'\n" : "include 'self.h'\n");
    Exchange ex = server.Parse("s.f", "#include \"self.h\"\n");
    EXPECT_EQ(std::count(ex.messages.begin(), ex.messages.end(),
                         Msg((form == "-fixed" ? "2,  7" : "1,  1") + std::string(": Error       too many nested include files: ") +
                             server.dir() + "/self.h")),
              1)
        << JoinLines(ex.messages);

    mkdir((server.dir() + "/adir.f").c_str(), 0755);
    ex = server.ParsePath(server.dir() + "/adir.f");
    EXPECT_EQ(ex.messages, std::vector<std::string>{Msg("0,  0: Error       cannot access file: " + server.dir() + "/adir.f")});
    EXPECT_TRUE(Records(ex).empty());

    ex = server.Parse("t.f", "10\tX = 1\n\t\tY = 2\n", "-E -T0");
    EXPECT_TRUE(ex.ok);

    ex = server.Parse("n.f90", "      include '" + std::string(980, 'n') + "'\n", "-E -L999");
    EXPECT_EQ(std::count_if(ex.messages.begin(), ex.messages.end(),
                            [](const std::string& m) { return m.find("cannot access include file") != std::string::npos; }),
              1)
        << JoinLines(ex.messages);
    EXPECT_TRUE(server.Running());
  }
  // Texts longer than string memory holds are cut, never refused.
  FortranServer free_server("-free");
  Exchange ex = free_server.Parse("long.f90", "x = '" + std::string(70000, 's') + "' // " + std::string(70000, 'n') + "\nend\n");
  EXPECT_EQ(ex.messages.size(), 2u);  // "parsing" and "name too long"
  EXPECT_TRUE(free_server.Running());
}

TEST(FortranServer, MissingOrUnreadableFileGetsItsMessageOnly) {
  FortranServer server("-fixed");
  const std::string missing = server.dir() + "/missing.f";
  Exchange ex = server.ParsePath(missing);
  EXPECT_TRUE(Records(ex).empty());
  EXPECT_EQ(ex.messages, std::vector<std::string>{Msg("0,  0: Error       cannot access file: " + missing)});
  const std::string fifo = server.dir() + "/fifo.f";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ex = server.ParsePath(fifo);
  EXPECT_EQ(ex.messages, std::vector<std::string>{Msg("0,  0: Error       cannot access file: " + fifo)});
  if (geteuid() != 0) {
    const std::string closed = server.WriteFile("closed.f", "      X = 1\n");
    chmod(closed.c_str(), 0);
    ex = server.ParsePath(closed);
    EXPECT_EQ(ex.messages, std::vector<std::string>{Msg("0,  0: Error       cannot access file: " + closed)});
  }
}

// A file that ends inside a continued statement, a string or an include
// leaves nothing behind: the next request gives what a fresh server gives.
TEST(FortranServer, NothingCarriesOverBetweenRequests) {
  for (const std::string form : {"-fixed", "-free"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    const std::string good = form == "-fixed" ? "C note\n      X = 'a' ! c\n      CHARACTER*4 H\n"
                                              : "! note\nx = 'a' ! c\ncharacter*4 h\n";
    Exchange reference = server.Parse("good.f", good);
    server.WriteFile("open.h", form == "-fixed" ? "      X = 'open\n     &" : "x = 'open&\n");
    for (const std::string& broken :
         {std::string("      CHARACTER*"), std::string("x = a &\n"), std::string("s = 'abc&\n"),
          std::string("#define A \\\n"), std::string("      INCLUDE 'open.h'\n"), std::string("include 'open.h'\n")}) {
      server.Parse("bad.f", broken);
      Exchange again = server.Parse("good.f", good);
      EXPECT_EQ(Records(again), Records(reference)) << broken;
      EXPECT_EQ(again.messages, reference.messages) << broken;
    }
  }
}

// SIGHUP, SIGQUIT, SIGPIPE, SIGINT and SIGTERM end the server cleanly:
// exit status 0 and its socket file removed.
TEST(FortranServer, SignalsEndTheServerCleanly) {
  for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    FortranServer server("-free");
    server.Parse("a.f90", "x = 1\n");
    server.Signal(sig);
    EXPECT_EQ(server.WaitExit(), 0);
    struct stat st {};
    EXPECT_NE(lstat(server.socket().c_str(), &st), 0);
  }
}

TEST(FortranServer, EndsWithStatusZeroAfterTheFiftiethParsedFile) {
  FortranServer server("-free");
  const std::string path = server.WriteFile("f.f90", "x = 1\n");
  // Files that cannot be accessed do not count.
  server.ParsePath(server.dir() + "/missing.f90");
  for (int i = 1; i < 50; ++i) server.ParsePath(path);
  EXPECT_TRUE(server.Running());
  Exchange last = server.ParsePath(path);
  EXPECT_TRUE(last.complete);
  EXPECT_EQ(server.WaitExit(), 0);
  EXPECT_FALSE(protoclient::IsListening(server.socket()));
}

// The clients that are waiting when the 50th file is done are all answered:
// the server first takes no new client (its socket file goes, so that the
// next client starts a new server), then serves the queue and ends. Its
// queue holds an indexer's burst.
TEST(FortranServer, AnswersEveryQueuedClientAfterTheFiftiethFile) {
  FortranServer server("-free");
  const std::string path = server.WriteFile("f.f90", "x = 1\n");
  for (int i = 1; i < 50; ++i) server.ParsePath(path);
  // The 50th request and twenty more behind it, all sent before the 50th is
  // answered.
  std::vector<std::unique_ptr<protoclient::Connection>> clients;
  for (int i = 0; i <= 20; ++i) {
    std::string error;
    clients.push_back(protoclient::Connection::Open(server.socket(), 20000, &error));
    ASSERT_TRUE(clients.back()) << error;
    Request request;
    request.generate_dir = server.dir();
    request.file_name = path;
    ASSERT_TRUE(clients.back()->Send(protoclient::EncodeRequest(request)));
  }
  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(i);
    protoclient::StreamStatus status =
        protoclient::DecodeStream(clients[i]->Source(), protoclient::StreamOptions(), [](const std::string&) {});
    EXPECT_TRUE(status.complete);
    EXPECT_TRUE(clients[i]->Send(protoclient::EncodeAck()));
    if (i == 1) {
      // The first client after the 50th has its answer: no new client gets in.
      struct stat st {};
      EXPECT_NE(lstat(server.socket().c_str(), &st), 0);
      std::string error;
      EXPECT_FALSE(protoclient::Connection::Open(server.socket(), 1000, &error));
    }
  }
  EXPECT_EQ(server.WaitExit(), 0);
}

}  // namespace
