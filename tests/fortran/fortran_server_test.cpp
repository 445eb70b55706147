// End-to-end tests of quarn_fortran: the real program under a unique base
// name, driven through the protocol test client: the records the scanners
// send (comments, includes, macros), the options and the messages.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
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
using fortrantest::ParseMessages;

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
  EXPECT_EQ(server.ParsePath(path, "-L1234").messages,
            std::vector<std::string>{"EFixed line length may consist of 0-3 digits!"});
  // The request's own -E, wherever it stands among the options, decides
  // where its first message goes (the request before had none); the other
  // options are read after it, so that their complaints follow it.
  EXPECT_EQ(server.ParsePath(path, "-L1234 -E").messages,
            (std::vector<std::string>{Msg("0,  0: Information parsing: " + path),
                                      "EFixed line length may consist of 0-3 digits!",
                                      Msg("1, 73: Warning     line too long!")}));
  EXPECT_EQ(server.ParsePath(path, "-E -T123 -L").messages,
            (std::vector<std::string>{Msg("0,  0: Information parsing: " + path),
                                      "EFixed tabulator size may consist of 0-2 digits!",
                                      "EFixed line length may consist of 0-3 digits!",
                                      Msg("1, 73: Warning     line too long!")}));
  // A file that cannot be accessed gets its message alone: its options are
  // never read. And -E behind an option that ends the options routes nothing.
  const std::string missing = server.dir() + "/missing.f";
  EXPECT_EQ(server.ParsePath(missing, "-E -L1234").messages,
            std::vector<std::string>{Msg("0,  0: Error       cannot access file: " + missing)});
  EXPECT_EQ(server.ParsePath(path, "-Q -E -L1234").messages, std::vector<std::string>{});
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
                             Msg("4,  1: Error       cannot access include file: none.h")}));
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
                         Msg((form == "-fixed" ? "2,  7" : "1,  1") +
                             std::string(": Error       cannot access include file: self.h"))),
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

// A file open on the chain of includes around an INCLUDE line (the
// request's file or an include file, by whatever path the line names it)
// is not begun again. A file that included itself was opened again at each
// of its include lines down to the nesting limit: k lines made k to the
// 15th openings (three lines took half a minute of the server, four a day),
// and every client behind waited. Each such line gets a message naming the
// file as written, and the server answers the next request. A header
// included twice, not from itself, is read twice.
TEST(FortranServer, AFileOnTheIncludeChainIsNotIncludedAgain) {
  for (const std::string form : {"-fixed", "-free"}) {
    SCOPED_TRACE(form);
    const bool fixed = form == "-fixed";
    FortranServer server(form);
    auto line = [fixed](const std::string& text) { return (fixed ? "      " : "") + text + "\n"; };
    const std::string at = fixed ? ",  7: " : ",  1: ";
    const std::string d = server.dir();

    std::string self;
    for (int i = 0; i < 8; ++i) self += line("include 'self.f'");
    const std::string self_path = server.WriteFile("self.f", self + line("x = 1") + line("end"));
    std::vector<std::string> expected{Msg("0,  0: Information parsing: " + self_path)};
    for (int i = 1; i <= 8; ++i) {
      expected.push_back(Msg(std::to_string(i) + at + "Error       cannot access include file: self.f"));
    }
    EXPECT_EQ(server.ParsePath(self_path).messages, expected);

    // m.f includes a.h, which includes b.h by another path, which includes
    // a.h and m.f again: both refused.
    server.WriteFile("a.h", line("include './b.h'"));
    server.WriteFile("b.h", line("include 'a.h'") + line("include 'M.F'"));
    const std::string m = server.WriteFile("m.f", line("include 'a.h'") + line("end"));
    EXPECT_EQ(server.ParsePath(m).messages,
              (std::vector<std::string>{Msg("0,  0: Information parsing: " + m),
                                        Msg("0,  0: Information parsing included file: " + d + "/a.h"),
                                        Msg("0,  0: Information parsing included file: " + d + "/./b.h"),
                                        Msg("1" + at + "Error       cannot access include file: a.h"),
                                        Msg("2" + at + "Error       cannot access include file: M.F")}));

    // A diamond: c.inc twice from the request's file and once through d.inc.
    server.WriteFile("c.inc", line("integer c"));
    server.WriteFile("d.inc", line("include 'c.inc'"));
    const std::string diamond =
        server.WriteFile("diamond.f", line("subroutine s") + line("include 'c.inc'") + line("include 'd.inc'") +
                                          line("include 'c.inc'") + line("end"));
    EXPECT_EQ(server.ParsePath(diamond).messages,
              (std::vector<std::string>{Msg("0,  0: Information parsing: " + diamond),
                                        Msg("0,  0: Information parsing included file: " + d + "/c.inc"),
                                        Msg("0,  0: Information parsing included file: " + d + "/d.inc"),
                                        Msg("0,  0: Information parsing included file: " + d + "/c.inc"),
                                        Msg("0,  0: Information parsing included file: " + d + "/c.inc")}));

    Exchange ex = server.Parse("normal.f", line("subroutine q(a)") + line("end"));
    EXPECT_EQ(protoclient::RecordsOf(ex, "function ").size(), 1u) << JoinLines(ex.lines);
    EXPECT_TRUE(server.Running());
  }
}

// The include files of one request are bounded, in number (10,000), in text
// (32 MiB) and in the names read from them (4 Mi, each a reference or a
// declaration the parse keeps to the end): headers that include each other
// legally, several times each, many levels deep, multiply their openings
// with every level, and a small header of assignments included 9,000 times
// took minutes and gigabytes. The INCLUDE line past a bound gets one message,
// and the request's remaining INCLUDE lines are not followed (here the
// common block of the last header is not seen: MARKER stays a local
// variable), while the parse goes on; the next request follows its own.
TEST(FortranServer, IncludeFilesOfARequestAreBounded) {
  // Statements from column 7 read alike in both source forms.
  auto line = [](const std::string& statement) { return "      " + statement + "\n"; };
  auto includes = [&line](const std::string& header, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line("include '" + header + "'");
    return text;
  };
  // 4 MiB of comment lines; 65,536 names.
  std::string text;
  for (int i = 0; i < 65536; ++i) text += "!" + std::string(62, 'c') + "\n";
  std::string names;
  for (int i = 0; i < 4681; ++i) names += line("save a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3");
  names += line("save c0, c1");
  const std::string body = includes("common.h", 1) + line("marker = 1") + line("end");
  struct Case {
    const char* what;
    std::string includes;  // before the body, after "subroutine s"
    const char* member;    // MARKER's member
    int limit_line;        // the line of the one limit message, 0: none
  };
  const std::vector<Case> cases = {
      // Its message comes after 10,000 "parsing included file" messages: it
      // takes the full list's room for failure texts.
      {"10,000 include files", includes("e.h", 10000), "lv MARKER", 10002},
      {"32 MiB of included text", includes("text.h", 8), "lv MARKER", 10},
      {"4 Mi names in included text", includes("names.h", 64), "lv MARKER", 66},
      {"within the bounds", "", "BLK:MARKER", 0},
  };
  for (const std::string form : {"-free", "-fixed"}) {
    FortranServer server(form);
    server.WriteFile("e.h", "");
    server.WriteFile("text.h", text);
    server.WriteFile("names.h", names);
    server.WriteFile("common.h", line("integer marker") + line("common /blk/ marker"));
    for (const Case& c : cases) {
      SCOPED_TRACE(form + ": " + c.what);
      const std::string file = "bounded.f";
      Request request;
      request.generate_dir = server.dir();
      request.include = true;
      request.options = "-E";
      request.file_name = server.WriteFile(file, line("subroutine s") + c.includes + body);
      // Millions of names take a while under the sanitizers: the wait bounds a hang.
      protoclient::ExchangeOptions options;
      options.timeout_ms = 300000;
      Exchange ex = protoclient::RunRequest(server.socket(), request, options);
      EXPECT_TRUE(ex.ok && ex.complete) << JoinLines(ex.lines);
      std::vector<std::string> limits;
      for (const std::string& m : ex.messages) {
        if (m.find("include limit reached") != std::string::npos) limits.push_back(m);
      }
      if (c.limit_line == 0) {
        EXPECT_EQ(limits, std::vector<std::string>{});
      } else {
        std::string at = std::to_string(c.limit_line);  // "%4d"
        EXPECT_EQ(limits, std::vector<std::string>{"I" + std::string(at.size() < 4 ? 4 - at.size() : 0, ' ') + at +
                                                   ",  7: Restriction include limit reached: common.h"});
      }
      std::vector<std::string> members;
      for (const std::string& l : protoclient::DecodeRefFile(protoclient::RefFilePath(server.dir(), file))) {
        if (l.rfind("member variable ", 0) == 0) members.push_back(l.substr(0, l.find(" begin=")));
      }
      EXPECT_EQ(members, std::vector<std::string>{"member variable name=\"" + std::string(c.member) + "\""});
    }
  }
}

// With messages routed, a request whose include files fill the message list
// ("parsing included file" for each) still tells its client that the bound
// stopped its includes and that its cross-reference file could not be
// written (its generate directory is a regular file): those texts take the
// places of the last ordinary ones, before "Too much errors.", and the list
// keeps its 1,000 texts.
TEST(FortranServer, FailureMessagesArriveBehindAFullMessageList) {
  FortranServer server("-free");
  server.WriteFile("e.h", "");
  std::string many;
  for (int i = 0; i < 10001; ++i) many += "include 'e.h'\n";
  std::string regular = server.WriteFile("regular", "text");
  Request request;
  request.generate_dir = regular;
  request.include = true;
  request.options = "-E";
  request.file_name = server.WriteFile("over.f90", "subroutine s\n" + many + "end\n");
  protoclient::ExchangeOptions options;
  options.timeout_ms = 120000;
  Exchange ex = protoclient::RunRequest(server.socket(), request, options);
  ASSERT_TRUE(ex.ok) << JoinLines(ex.lines);
  ASSERT_EQ(ex.messages.size(), 1000u);
  EXPECT_EQ(ex.messages[0], Msg("0,  0: Information parsing: " + *request.file_name));
  EXPECT_EQ(ex.messages[996], Msg("0,  0: Information parsing included file: " + server.dir() + "/e.h"));
  EXPECT_EQ(ex.messages[997], "I10002,  1: Restriction include limit reached: e.h");
  EXPECT_EQ(ex.messages[998],
            Msg("0,  0: Error       cannot write file: " + protoclient::RefFilePath(regular, *request.file_name)));
  EXPECT_EQ(ex.messages[999], "Too much errors.");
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

// Nesting the parse follows as deep as the source goes, in both forms:
// subroutines each containing the next (the model's walks and the deletion of
// its units once went one call deeper per unit: some 50,000 units, 20,000 in
// the sanitizer build, ended the server with a stack overflow), and
// parentheses (each level once copied the text of all inside it: 50,000
// levels took gigabytes and ended the server with std::bad_alloc; the server
// here may hold 1 GB). Each is answered, and so is a normal request after it.
TEST(FortranServer, DeepNestingIsAnswered) {
#if defined(__SANITIZE_ADDRESS__)
  const int units = 20000;
#else
  const int units = 60000;
#endif
  const int parentheses = 50000;
  for (const std::string form : {"-fixed", "-free"}) {
    SCOPED_TRACE(form);
    const bool fixed = form == "-fixed";
#if defined(__SANITIZE_ADDRESS__)
    // The address space is the sanitizer's: it bounds the memory held itself.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string options = inherited != nullptr ? inherited : "";
    setenv("ASAN_OPTIONS", (options + ":hard_rss_limit_mb=1024").c_str(), 1);
    FortranServer server(form);
    if (inherited != nullptr) {
      setenv("ASAN_OPTIONS", options.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
#else
    FortranServer server(form);
    struct rlimit limit = {1u << 30, 1u << 30};
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_AS, &limit, nullptr), 0);
#endif
    // X = ((...(-N)...)) over continuation lines; the length of a CHARACTER
    // declaration, whose text is written out, the same.
    const std::string inner = std::string(parentheses, '(') + "-N" + std::string(parentheses, ')');
    std::string text;
    for (const std::string& statement : {"X = " + inner, "CHARACTER*" + inner + " C"}) {
      if (!fixed) {
        text += statement + "\n";
        continue;
      }
      text += "      " + statement.substr(0, 60) + "\n";
      for (size_t at = 60; at < statement.size(); at += 60) text += "     &" + statement.substr(at, 60) + "\n";
    }
    Exchange ex = server.Parse("parentheses.f", "      SUBROUTINE P\n" + text + "      END\n");
    EXPECT_TRUE(ParseMessages(ex).empty()) << JoinLines(ParseMessages(ex));

    std::string nested;
    for (int i = 0; i < units; ++i) {
      nested += (fixed ? "      SUBROUTINE S" : "subroutine s") + std::to_string(i) + "\n";
      nested += fixed ? "      CONTAINS\n" : "contains\n";
    }
    for (int i = 0; i < units; ++i) nested += fixed ? "      END\n" : "end\n";
    ex = server.Parse("units.f", nested);
    std::vector<std::string> functions = protoclient::RecordsOf(ex, "function ");
    ASSERT_FALSE(functions.empty());
    EXPECT_EQ(functions[0].rfind("function name=\"S0\"", 0), 0u) << functions[0];

    ex = server.Parse("normal.f", fixed ? "      SUBROUTINE Q(A)\n      END\n" : "subroutine q(a)\nend\n");
    EXPECT_EQ(protoclient::RecordsOf(ex, "function ").size(), 1u) << JoinLines(ex.lines);
    EXPECT_TRUE(server.Running());
  }
}

// The CPU time, user and system, that the process has used so far.
double CpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) {
    ADD_FAILURE() << "no CPU clock of process " << pid;
    return 0;
  }
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The looking up of every CALL's procedure costs no more in a file of many
// units than in a file of few: the server's CPU time for a file of 8 times
// the units stays below 20 times that for the smaller file. Linear work
// gives 5 to 9; a search of all the file's units per call gave some 50, and
// a search through every module that a module uses, directly or not, with
// one search of all units per module, some 500. The units are external
// subroutines that call each other, and modules each of which uses the one
// before, whose procedure calls that of the one before; every unit also
// calls a name that no unit declares and an intrinsic. The two sizes are
// measured three times each; the least time of each counts.
TEST(FortranServer, CallLookupsDoNotGrowWithTheUnitsOfTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  const int scale = 4;
#else
  const int scale = 1;
#endif
  struct Shape {
    const char* what;
    int units;  // of the smaller file
    std::function<std::vector<std::string>(int)> unit;
    const char* record;  // the record that each unit sends once
  };
  const std::vector<Shape> shapes = {
      {"external subroutines", 1000 / scale,
       [](int i) {
         const std::string n = std::to_string(i);
         return std::vector<std::string>{"subroutine e" + n + "(a)", "  call e" + std::to_string(i + 1) + "(a)",
                                         "  call e" + std::to_string(i > 1 ? i - 1 : 1) + "(a)",
                                         "  call t" + n + "(a)", "  call random_seed()", "end subroutine e" + n};
       },
       "function "},
      {"modules using each other", 150 / scale,
       [](int i) {
         const std::string n = std::to_string(i);
         std::vector<std::string> lines = {"module m" + n};
         if (i > 1) lines.push_back("  use m" + std::to_string(i - 1));
         lines.insert(lines.end(), {"contains", "  subroutine s" + n + "(a)"});
         if (i > 1) lines.push_back("    call s" + std::to_string(i - 1) + "(a)");
         lines.insert(lines.end(), {"    call t" + n + "(a)", "    call random_seed()", "  end subroutine s" + n,
                                    "end module m" + n});
         return lines;
       },
       "method-impl "},
  };
  for (const std::string form : {"-fixed", "-free"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.what);
      auto file_of = [&](int units) {
        std::string text;
        for (int i = 1; i <= units; ++i) {
          for (const std::string& line : shape.unit(i)) {
            text += form == "-fixed" ? "      " + line.substr(line.find_first_not_of(' ')) : line;
            text += "\n";
          }
        }
        return server.WriteFile("units" + std::to_string(units) + ".f", text);
      };
      auto cpu_of = [&](const std::string& path, int units) {
        const double before = CpuSeconds(server.pid());
        Exchange ex = server.ParsePath(path);
        const double used = CpuSeconds(server.pid()) - before;
        EXPECT_EQ(protoclient::RecordsOf(ex, shape.record).size(), static_cast<size_t>(units));
        EXPECT_TRUE(ParseMessages(ex).empty()) << JoinLines(ParseMessages(ex));
        return used;
      };
      // The two sizes take turns, so that a change of the machine's load
      // weighs on both.
      const std::string small = file_of(shape.units), large = file_of(8 * shape.units);
      double few = std::numeric_limits<double>::infinity(), many = few;
      for (int round = 0; round < 3; ++round) {
        few = std::min(few, cpu_of(small, shape.units));
        many = std::min(many, cpu_of(large, 8 * shape.units));
      }
      EXPECT_LT(many, 20 * few) << shape.units << " units: " << few << " s, " << 8 * shape.units
                                << " units: " << many << " s of CPU";
    }
  }
}

// A source that grows while the server reads it is parsed as it was when the
// server opened it. Once the server has read from the file, the test appends
// a unit and 1 MB of blank lines to it; the answer is the one the file gave
// before. The file begins with a long token (a comment line, or a name over
// continuation lines), which a server that read in blocks was still reading
// when the lines came. And a file of the process file system, whose size is
// 0 whatever it holds, is parsed as an empty file. (The server once read on as
// long as a file gave more.)
TEST(FortranServer, ASourceIsParsedAsItWasWhenOpened) {
  for (const std::string form : {"-fixed", "-free"}) {
    SCOPED_TRACE(form);
    const bool fixed = form == "-fixed";
    FortranServer server(form);
    auto unit = [fixed](const std::string& name) {
      return fixed ? "      SUBROUTINE " + name + "\n      END\n" : "subroutine " + name + "\nend\n";
    };
    std::string text = unit("FIRST");
    if (fixed) {
      text += "      X = N\n";
      for (int i = 0; i < 16000; ++i) text += "     &" + std::string(66, 'N') + "\n";
    } else {
      text += "! " + std::string(1 << 20, 'c') + "\n";
    }
    const std::string path = server.WriteFile("grows.f", text + unit("LAST"));
    const Exchange before = server.ParsePath(path);
    ASSERT_EQ(protoclient::RecordsOf(before, "function ").size(), 2u) << JoinLines(before.lines);

    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_ACCESS), 0);
    Exchange grown;
    std::thread request([&] { grown = server.ParsePath(path); });
    pollfd read_event{watch, POLLIN, 0};
    ASSERT_EQ(poll(&read_event, 1, protoclient::kServerWaitMs), 1) << "the server did not read the file";
    close(watch);
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string more = unit("GROWN") + std::string(1 << 20, '\n');
    for (size_t at = 0; at < more.size();) {
      ssize_t n = write(fd, more.data() + at, std::min<size_t>(more.size() - at, 1 << 16));
      ASSERT_GT(n, 0);
      at += static_cast<size_t>(n);
    }
    close(fd);
    request.join();
    EXPECT_EQ(Records(grown), Records(before));
    EXPECT_EQ(grown.messages, before.messages);

    // Parsed again, the file is read as it is now.
    Exchange after = server.ParsePath(path);
    EXPECT_EQ(protoclient::RecordsOf(after, "function ").size(), 3u) << JoinLines(after.lines);

    Exchange process = server.ParsePath("/proc/" + std::to_string(server.pid()) + "/status");
    Exchange empty = server.Parse("empty.f", "");
    EXPECT_EQ(Records(process), Records(empty));
    EXPECT_EQ(ParseMessages(process), ParseMessages(empty));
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
    clients.push_back(protoclient::Connection::Open(server.socket(), protoclient::kServerWaitMs, &error));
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
