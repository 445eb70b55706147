// The source filter end to end: a real quarn_fortran with rule files on its
// command line and in its requests, driven through the protocol test client.

#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_test_util.h"
#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

namespace {

using protoclient::Exchange;
using protoclient::JoinLines;
using protoclient::Records;
using protoclient::Request;
using protoclient::ServerProcess;

class FilterServer : public ServerProcess {
 public:
  explicit FilterServer(const std::vector<std::string>& args) : ServerProcess(QUARN_FORTRAN_PATH, "qfilt", args) {}

  // Parses the file with comment positions, messages in the list, includes
  // followed, and the rule-file list when one is given.
  Exchange Parse(const std::string& path, const std::string& rule_list = "") {
    Request request;
    request.comments = 1;
    request.include = true;
    request.options = "-E";
    if (!rule_list.empty()) request.ignore_strings.push_back(rule_list);
    request.file_name = path;
    return Run(request);
  }
};

// "line,column" of each "illegal character" message.
std::vector<std::string> IllegalCharacters(const Exchange& ex) {
  std::vector<std::string> out;
  for (const auto& m : ex.messages) {
    if (m.find("illegal character") == std::string::npos) continue;
    int line = 0, column = 0;
    if (std::sscanf(m.c_str(), "I %d, %d", &line, &column) == 2) out.push_back(std::to_string(line) + "," + std::to_string(column));
  }
  return out;
}

std::string Blanked(std::string text, const std::vector<std::string>& hidden) {
  for (const auto& h : hidden) {
    for (size_t at; (at = text.find(h)) != std::string::npos;) text.replace(at, h.size(), std::string(h.size(), ' '));
  }
  return text;
}

// A vendor directive hidden by rules gives the records, messages and tokens
// of the same file with the directive replaced by blanks by hand.
TEST(FortranFilterServer, PositionsDoNotMove) {
  struct Form {
    const char* argument;
    std::string include, main;
    std::vector<std::string> hidden;
  };
  const std::vector<Form> forms = {
      {"-fixed", "      REAL VECTOR_ALIGN W ! in the include\n",
       "@PROCESS OPT(3)\n"
       "C a comment\n"
       "      INCLUDE 'inc.h'\n"
       "      REAL VECTOR_ALIGN X ! note\n"
       "      Y = 1" + std::string(61, ' ') + "BEYOND\n"
       "      Z = 2 @ ! tail\n",
       {"@PROCESS OPT(3)", "VECTOR_ALIGN"}},
      {"-free", "real, DEVICE_ATTR :: w ! in the include\n",
       "!$acc something\n"
       "#pragma vendor\n"
       "include 'inc.h'\n"
       "real, DEVICE_ATTR :: x ! note\n"
       "y = 1, & ! after the mark\n"
       "  2 @ ! tail\n",
       {"#pragma vendor", "DEVICE_ATTR"}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.argument);
    FilterServer server({f.argument});
    const std::string rules = server.WriteFile(
        "vendor.rules", "ign lin @PROCESS beg\nign str VECTOR_ALIGN\nign lin ##pragma\nign str DEVICE_ATTR\n");
    const std::string path = server.dir() + "/main.f";
    server.WriteFile("inc.h", Blanked(f.include, f.hidden));
    server.WriteFile("main.f", Blanked(f.main, f.hidden));
    Exchange by_hand = server.Parse(path);
    std::string tokens_by_hand = fortrantest::Dump(f.argument + 1, {"-follow"}, path);
    server.WriteFile("inc.h", f.include);
    server.WriteFile("main.f", f.main);
    Exchange filtered = server.Parse(path, rules);
    EXPECT_EQ(Records(filtered), Records(by_hand)) << JoinLines(filtered.lines);
    EXPECT_EQ(filtered.messages, by_hand.messages) << JoinLines(filtered.messages);
    EXPECT_EQ(IllegalCharacters(filtered).size(), 1u) << JoinLines(filtered.messages);
    EXPECT_EQ(fortrantest::Dump(f.argument + 1, {"-follow", "-rules", rules}, path), tokens_by_hand);
    // Without the rules the directive is read as it is.
    EXPECT_NE(fortrantest::Dump(f.argument + 1, {"-follow"}, path), tokens_by_hand);
  }
}

// The command-line rule file is loaded again for every request and replaces
// the rules held; the request's list follows it. Without a command-line file
// the first file of the list replaces and the others add; the rules stay
// when no file is named; a rule file that cannot be read changes nothing.
TEST(FortranFilterServer, RuleLoadingAcrossRequests) {
  const std::string source = "x = 1 @A @B @C\n";
  const std::string a = "1,7", b = "1,10", c = "1,13";
  using Marks = std::vector<std::string>;
  {
    FilterServer server({});
    const std::string d = server.dir() + "/";
    server.WriteFile("a.rules", "ign str @A\n");
    server.WriteFile("b.rules", "ign str @B\n");
    server.WriteFile("c.rules", "ign str @C\n");
    ASSERT_EQ(mkfifo((d + "fifo.rules").c_str(), 0644), 0);
    mkdir((d + "dir.rules").c_str(), 0755);
    const std::string path = server.WriteFile("s.f90", source);
    EXPECT_EQ(IllegalCharacters(server.Parse(path)), (Marks{a, b, c}));
    EXPECT_EQ(IllegalCharacters(server.Parse(path, d + "a.rules;" + d + "b.rules")), (Marks{c}));
    EXPECT_EQ(IllegalCharacters(server.Parse(path)), (Marks{c}));
    EXPECT_EQ(IllegalCharacters(server.Parse(path, d + "missing.rules;" + d + "c.rules")), Marks{});
    EXPECT_EQ(IllegalCharacters(server.Parse(path, d + "c.rules")), (Marks{a, b}));
    server.WriteFile("c.rules", "ign str @B\n");
    EXPECT_EQ(IllegalCharacters(server.Parse(path, d + "c.rules")), (Marks{a, c}));
    server.WriteFile("c.rules", "ign str @C\n");
    EXPECT_EQ(IllegalCharacters(server.Parse(path, d + "c.rules")), (Marks{a, b}));
    EXPECT_EQ(IllegalCharacters(server.Parse(path, d + "missing.rules")), (Marks{a, b}));
    EXPECT_EQ(IllegalCharacters(server.Parse(path, d + "dir.rules")), (Marks{a, b}));
    // A FIFO without a writer is skipped, never waited for.
    EXPECT_EQ(IllegalCharacters(server.Parse(path, d + "fifo.rules")), (Marks{a, b}));
  }
  {
    fortrantest::TempDir dir;
    const std::string command_line = dir.Write("cmd.rules", "ign str @A\n");
    FilterServer server({"-free", command_line});
    const std::string b_rules = server.WriteFile("b.rules", "ign str @B\n");
    const std::string path = server.WriteFile("s.f90", source);
    EXPECT_EQ(IllegalCharacters(server.Parse(path)), (Marks{b, c}));
    EXPECT_EQ(IllegalCharacters(server.Parse(path, b_rules)), (Marks{c}));
    dir.Write("cmd.rules", "ign str @C\n");
    EXPECT_EQ(IllegalCharacters(server.Parse(path)), (Marks{a, b}));
  }
  {
    // A single argument that is no option names the rule file; the form
    // follows the program's name (fixed form here).
    fortrantest::TempDir dir;
    const std::string command_line = dir.Write("cmd.rules", "ign str @A\n");
    FilterServer server({command_line});
    const std::string path = server.WriteFile("s.f", "      X = 1 @A @B\n");
    EXPECT_EQ(IllegalCharacters(server.Parse(path)), (Marks{"1,16"}));
  }
}

// Files of one request, read one after the other, each get their own text:
// the second include file is opened under the descriptor of the first, and
// the first ends inside a comment without a final line feed. The next
// request's file is filtered from its first line on too.
TEST(FortranFilterServer, IncludeFilesOneAfterAnother) {
  struct Form {
    const char* argument;
    std::string main, one, two, next;
    std::vector<std::string> marks;
  };
  const std::vector<Form> forms = {
      {"-fixed", "      INCLUDE 'one.h'\n      INCLUDE 'two.h'\n", "      Y = 2 ! note", "@A    Z = 1 @\n",
       "@A    X = 1\n", {"1,13"}},
      {"-free", "include 'one.h'\ninclude 'two.h'\n", "y = 2 ! note", "@A z = 1 @\n", "@A x = 1\n", {"1,10"}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.argument);
    FilterServer server({f.argument});
    const std::string rules = server.WriteFile("r.rules", "ign str @A\n");
    server.WriteFile("one.h", f.one);
    server.WriteFile("two.h", f.two);
    Exchange ex = server.Parse(server.WriteFile("main.f", f.main), rules);
    EXPECT_EQ(IllegalCharacters(ex), f.marks) << JoinLines(ex.messages);
    server.WriteFile("last.f", f.one);
    server.Parse(server.dir() + "/last.f");
    ex = server.Parse(server.WriteFile("next.f", f.next));
    EXPECT_EQ(IllegalCharacters(ex), std::vector<std::string>{}) << JoinLines(ex.messages);
  }
}

// A NUL byte is an ordinary character: the text after it is filtered and
// parsed as without rules.
TEST(FortranFilterServer, NulInTheMiddleOfAFile) {
  for (const std::string form : {"-fixed", "-free"}) {
    SCOPED_TRACE(form);
    FilterServer server({form});
    const std::string rules = server.WriteFile("r.rules", "ign str @A\n");
    const std::string text = std::string("      X = 1\n") + '\0' + "\n      Y = 2 @A ! after\n";
    const std::string path = server.WriteFile("n.f", text);
    Exchange plain = server.Parse(path);
    Exchange filtered = server.Parse(path, rules);
    const std::string after = "comment pos=" + protoclient::At(text, "! after");
    EXPECT_EQ(Records(filtered), std::vector<std::string>{after}) << JoinLines(filtered.lines);
    // Unfiltered, "@A" is a syntax error whose repair may add records of its
    // own; the comment after the NUL must be there all the same.
    const std::vector<std::string> plain_records = Records(plain);
    EXPECT_NE(std::find(plain_records.begin(), plain_records.end(), after), plain_records.end())
        << JoinLines(plain.lines);
    EXPECT_EQ(IllegalCharacters(plain).size(), IllegalCharacters(filtered).size() + 1);
  }
}

}  // namespace
