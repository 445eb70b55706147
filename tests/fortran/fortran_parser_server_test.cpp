// The parse end to end, through a real quarn_fortran with -E and the
// protocol test client: syntax-error messages and their repair, the
// expected tokens, the messages of keywords that arrive as names, and the
// user objects of named constructs.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_server_fixture.h"
#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

namespace {

using fortrantest::FortranServer;
using fortrantest::ParseMessages;
using protoclient::Exchange;
using protoclient::JoinLines;
using protoclient::Records;

std::string Msg(const std::string& text) { return "I   " + text; }

const std::string kExpected = "Information expected tokens: ";

TEST(FortranParse, EmptyFileGetsOneErrorAndAnEmptyMainProgram) {
  FortranServer server("-free");
  Exchange ex = server.Parse("e.f90", "");
  std::vector<std::string> m = ParseMessages(ex);
  ASSERT_EQ(m.size(), 4u) << JoinLines(ex.messages);
  EXPECT_EQ(m[0], Msg("0,  0: Error       syntax error"));
  EXPECT_EQ(m[2], Msg("0,  0: Repair      token inserted : END"));
  EXPECT_EQ(m[3], Msg("0,  0: Repair      token inserted : ;"));
  // The list of a unit's first tokens is longer than 255 characters: it
  // holds the names that fit whole, each followed by one blank.
  size_t at = m[1].find(kExpected);
  ASSERT_NE(at, std::string::npos) << m[1];
  std::string list = m[1].substr(at + kExpected.size());
  EXPECT_LE(list.size(), 255u);
  EXPECT_EQ(list.substr(0, 19), "name int_constant C");
  EXPECT_EQ(list.substr(list.size() - 5), "CALL ");
  EXPECT_GT(list.size() + std::string("CLOSE ").size(), 255u);
}

// A statement that ends before its ")": one error at ";", the ")" inserted,
// and the statement goes on (no restart point: ";" is where it resumes).
TEST(FortranParse, MessagesOfARepairedStatement) {
  for (const std::string form : {"-free", "-fixed"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    const std::string pad = form == "-free" ? "" : "      ";
    Exchange ex = server.Parse("c.f", pad + "call f(x\n" + pad + "end\n");
    const std::string at = form == "-free" ? "1,  9" : "1, 15";
    EXPECT_EQ(ParseMessages(ex),
              (std::vector<std::string>{
                  Msg(at + ": Error       syntax error"),
                  Msg(at + ": " + kExpected +
                      "defined_operator : ( , ) :: // _ = + - * / ** .AND. .OR. .EQV. .NEQV. .LT. .LE. .EQ. .NE. .GT. .GE. % "),
                  Msg(at + ": Repair      token inserted : )")}));
  }
}

// The repair of an implied DO that lacks its DO control completes it (it
// once added items without end).
TEST(FortranParse, RepairOfAnImpliedDoEnds) {
  FortranServer server("-free");
  Exchange ex = server.Parse("i.f90", "print *, (/ (i, i, 4) /)\nprint *, (a(i), i, 4)\nend\n");
  EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
  EXPECT_EQ(std::count(ex.messages.begin(), ex.messages.end(), Msg("1, 21: Error       syntax error")), 1)
      << JoinLines(ex.messages);
}

TEST(FortranParse, SkippedTokensEndAtARestartPoint) {
  FortranServer server("-free");
  // ")" does not fit after the expression, nor anywhere on the way to the
  // end of the statement: the tokens up to ";" are skipped.
  Exchange ex = server.Parse("s.f90", "x = 1 ) )\nend\n");
  std::vector<std::string> m = ParseMessages(ex);
  ASSERT_EQ(m.size(), 3u) << JoinLines(ex.messages);
  EXPECT_EQ(m[0], Msg("1,  7: Error       syntax error"));
  EXPECT_EQ(m[2], Msg("1, 10: Information restart point"));
}

// Every token of an expected-token list, put in place of the bad token, is
// taken there: no syntax error at its place.
TEST(FortranParse, EveryExpectedTokenFitsInPlaceOfTheBadOne) {
  // A text that scans as the token where the bad token stood.
  const std::map<std::string, std::string> text = {
      {"name", "q"}, {"defined_operator", ".op."}, {"logical_constant", ".true."}, {"int_constant", "7"},
      {"real_constant", "1.5"}, {"dp_constant", "1d0"}, {"char_constant", "'c'"}, {":", ":"}, {";", ";"},
      {"(", "("}, {",", ","}, {")", ")"}, {"::", "::"}, {"(/", "(/"}, {"/)", "/)"}, {"//", "//"}, {"_", "_8"},
      {"=", "="}, {"+", "+"}, {"-", "-"}, {".NOT.", ".not."}, {"*", "*"}, {"/", "/ "}, {"**", "**"},
      {".AND.", ".and."}, {".OR.", ".or."}, {".EQV.", ".eqv."}, {".NEQV.", ".neqv."}, {".LT.", ".lt."},
      {".LE.", ".le."}, {".EQ.", ".eq."}, {".NE.", ".ne."}, {".GT.", ".gt."}, {".GE.", ".ge."}, {"%", "%"},
      {"=>", "=>"}};
  struct Case {
    std::string before, bad, after;
  };
  const std::vector<Case> cases = {
      {"call f(x ", "", "\nend\n"},          // ";" inside a call
      {"x = 1 + ", ")", "\nend\n"},          // where an operand is due
      {"subroutine s(a ", "b", " c)\nend\n"},  // a name after a dummy
      {"y = a(1 ", "2", ")\nend\n"},         // a constant after a subscript
      {"integer :: i ", "j", "\nend\n"},     // a name after an entity
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // A server ends after its 50th file: one per case.
    FortranServer server("-free");
    Exchange bad = server.Parse("b.f90", c.before + c.bad + c.after);
    std::vector<std::string> m = ParseMessages(bad);
    auto list_line = std::find_if(m.begin(), m.end(), [](const std::string& s) { return s.find(kExpected) != std::string::npos; });
    ASSERT_NE(list_line, m.end()) << JoinLines(bad.messages);
    std::string list = list_line->substr(list_line->find(kExpected) + kExpected.size());
    size_t start = 0;
    int tried = 0;
    while (start < list.size()) {
      size_t blank = list.find(' ', start);
      std::string name = list.substr(start, blank - start);
      start = blank + 1;
      auto t = text.find(name);
      if (t == text.end()) continue;
      ++tried;
      std::string source = c.before + t->second + c.after;
      Exchange ex = server.Parse("g.f90", source);
      const std::string at = "1," + std::string(c.before.size() + 1 < 10 ? "  " : " ") + std::to_string(c.before.size() + 1) +
                             ": Error       syntax error";
      EXPECT_EQ(std::count(ex.messages.begin(), ex.messages.end(), Msg(at)), 0) << name << "\n" << source << JoinLines(ex.messages);
    }
    EXPECT_GT(tried, 0);
  }
}

// Keywords that arrive as names: each misspelling gets its message and the
// parse goes on as if the keyword were there.
TEST(FortranParse, KeywordChecks) {
  struct Case {
    std::string source, at, message;
  };
  const std::vector<Case> cases = {
      {"function f(x) res(y)\nend\n", "1, 15", "RESULT expected"},
      {"if (a) then\nelse iff (b) then\nend if\nend\n", "2,  6", "IF expected"},
      {"select cas (i)\ncase (1)\nend select\nend\n", "1,  8", "CASE expected"},
      {"select case (i)\ncase defaul\nend select\nend\n", "2,  6", "DEFAULT expected"},
      {"do until (x)\nend do\nend\n", "1,  4", "WHILE expected"},
      {"allocate (a(2), stot = i)\nend\n", "1, 17", "STAT expected"},
      {"use m, onl: a\nend\n", "1,  8", "ONLY expected"},
      {"module m\ninterface g\nmodule proc a\nend interface\nend\n", "3,  8", "PROCEDURE expected"},
      {"module m\npublic :: oper(+)\nend\n", "2, 11", "OPERATOR expected"},
      {"module m\npublic :: assign(=)\nend\n", "2, 11", "ASSIGNMENT expected"},
      {"integer f(x) result(y)\nend\n", "1,  9", "[RECURSIVE] FUNCTION name expected"},
      {"recursive integer f(x)\nend\n", "1, 19", "FUNCTION name expected"},
      {"integer func f(x)\nend\n", "1,  9", "FUNCTION expected"},
      {"integer recurs function f(x)\nend\n", "1,  9", "RECURSIVE expected"},
      {"module m\ntype, publik :: t\ninteger i\nend type\nend\n", "2,  7", "PUBLIC or PRIVATE expected"},
      {"module m\ntype t\ninteger, pointr :: p\nend type\nend\n", "3, 10", "POINTER expected"},
      {"module m\ntype t\ninteger, dimensio(3) :: p\nend type\nend\n", "3, 10", "DIMENSION expected"},
      {"module m\ntype t\ninteger, allocatable :: p(:)\nend type\nend\n", "3, 10", "POINTER expected"},
      {"subroutine s(a)\ninteger, intent(on) :: a\nend\n", "2, 17", "IN, OUT, or INOUT expected"},
      {"subroutine s(a)\ninteger, intent(in ot) :: a\nend\n", "2, 20", "IN OUT expected"},
      {"character(ln=2, kind=1) c\nend\n", "1, 11", "LEN, KIND or KIND, LEN expected"},
      {"character(lan=*) c\nend\n", "1, 11", "LEN expected"},
      {"character(2, kond=1) c\nend\n", "1, 14", "KIND expected"},
      {"character(lem=2) c\nend\n", "1, 11", "LEN or KIND expected"},
  };
  FortranServer server("-free");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Exchange ex = server.Parse("k.f90", c.source);
    EXPECT_EQ(ParseMessages(ex), std::vector<std::string>{Msg(c.at + ": Error       " + c.message)}) << JoinLines(ex.messages);
  }
  // The keywords themselves, in any letter case, pass.
  Exchange ok = server.Parse("ok.f90",
                             "function f(x) Result(y)\nselect Case (i)\ncase Default\nend select\n"
                             "allocate (a(2), Stat = i)\nend\n");
  EXPECT_TRUE(ParseMessages(ok).empty()) << JoinLines(ok.messages);
}

// Named DO, IF and SELECT CASE constructs send user objects with their kind
// and the extent of the name, at once; from an include file nothing.
TEST(FortranParse, NamedConstructsAreUserObjects) {
  for (const std::string form : {"-free", "-fixed"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    const std::string pad = form == "-free" ? "" : "      ";
    server.WriteFile("inc.h", pad + "INNER: DO I = 1, N\n" + pad + "END DO INNER\n");
    const std::string s = pad + "OUTER: DO I = 1, N\n" + pad + "CHK: IF (I > 2) THEN\n" + pad + "END IF CHK\n" + pad +
                          "SEL: SELECT CASE (I)\n" + pad + "END SELECT SEL\n" + pad + "END DO OUTER\n" + pad +
                          "INCLUDE 'inc.h'\n" + pad + "END\n";
    Exchange ex = server.Parse("n.f", s);
    EXPECT_TRUE(ParseMessages(ex).empty()) << JoinLines(ex.messages);
    std::vector<std::string> objects;
    for (const std::string& r : Records(ex)) {
      if (r.rfind("user-object", 0) == 0) objects.push_back(r);
    }
    EXPECT_EQ(objects, (std::vector<std::string>{
                           "user-object name=\"OUTER\" pos=" + protoclient::At(s, "OUTER") + " type=\"named DO statement\"",
                           "user-object name=\"CHK\" pos=" + protoclient::At(s, "CHK") + " type=\"named IF statement\"",
                           "user-object name=\"SEL\" pos=" + protoclient::At(s, "SEL") + " type=\"named CASE statement\""}))
        << JoinLines(ex.lines);
  }
}

// A server whose standard error goes to a file: it is started while the
// test's own standard error is redirected there.
struct ServerWithStderr {
  explicit ServerWithStderr(const std::string& form) : path(MakePath()) {
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int saved = dup(2);
    dup2(file, 2);
    server = std::make_unique<FortranServer>(form);
    dup2(saved, 2);
    close(saved);
    close(file);
  }
  ~ServerWithStderr() {
    server.reset();
    unlink(path.c_str());
  }
  static std::string MakePath() {
    char name[] = "/tmp/qfortstderrXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
  }
  // What the server wrote since the last call.
  std::string NewStderr() {
    std::string all = protoclient::ReadWholeFile(path);
    std::string added = all.substr(std::min(seen, all.size()));
    seen = all.size();
    return added;
  }

  std::string path;
  size_t seen = 0;
  std::unique_ptr<FortranServer> server;
};

// States that a parse reaches, a repaired one too, are no failures: the
// server reports nothing on standard error. A function with dummies after
// CONTAINS in a unit that calls (the calls have no access to ask),
// an INTERFACE in BLOCK DATA (which holds no interfaces, so that its END
// ends nothing and the BLOCK DATA is sent), an END of units never begun.
TEST(FortranParse, NoFailureReportsOnStandardError) {
  struct Case {
    const char* what;
    std::string source;  // free form; fixed form indents each line
    std::vector<std::string> records;
    bool repaired;
  };
  const std::vector<Case> cases = {
      {"a function with dummies contained in a unit that calls",
       "SUBROUTINE S\nCALL P\nCONTAINS\nFUNCTION F(I)\nF = I\nEND FUNCTION\nEND\n",
       {"function name=\"S\"", "function name=\"F\""},
       false},
      {"an interface in BLOCK DATA",
       "BLOCK DATA B\nCOMMON /C/ X\nINTERFACE\nEND INTERFACE\nEND BLOCK DATA\n",
       {"user-object name=\"B\"", "user-object name=\"C\"", "variable name=\"C:X\""},
       false},
      {"ENDs of units never begun", "BLOCK\nINTERFACE\nEND INTERFACE\nEND BLOCK\nEND\n", {}, true},
  };
  for (const std::string form : {"-free", "-fixed"}) {
    SCOPED_TRACE(form);
    ServerWithStderr server(form);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string source = c.source;
      if (form == "-fixed") {
        source.clear();
        for (size_t start = 0, end; (end = c.source.find('\n', start)) != std::string::npos; start = end + 1)
          source += "      " + c.source.substr(start, end - start + 1);
      }
      Exchange ex = server.server->Parse("r.f", source);
      std::vector<std::string> records;
      for (const std::string& line : Records(ex)) records.push_back(line.substr(0, line.find("\" ") + 1));
      EXPECT_EQ(records, c.records) << JoinLines(Records(ex));
      if (!c.repaired) {
        EXPECT_TRUE(ParseMessages(ex).empty()) << JoinLines(ex.messages);
      }
      EXPECT_EQ(server.NewStderr(), "");
    }
  }
}

}  // namespace
