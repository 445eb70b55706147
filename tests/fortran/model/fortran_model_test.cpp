// The Fortran symbol model end to end: fortran_model_server runs one fixture
// per request (the model calls of a small Fortran file, then resolution and
// sending), the protocol client decodes the records, and each record is
// compared with the fixture's data file (fixtures/NAME.records); the
// request's cross-reference file, decoded, is compared with NAME.refs (a
// fixture without one makes no references: its file holds no members).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_server.h"
#include "protoclient/protoclient.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Ends a server with the stop code: it must exit with status 0 and, under the
// sanitizers, report no leak or bad free on its standard error.
// The client reads the server's answer to the stop code before it closes, so
// that the server leaves through its main function (where the leak check
// runs) and not through a broken pipe.
// Line by line, so that a difference names its line.
void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& want, const char* what) {
  for (size_t i = 0; i < want.size() || i < got.size(); i++) {
    EXPECT_EQ(i < got.size() ? got[i] : "(missing)", i < want.size() ? want[i] : "(extra)") << what << " " << i;
  }
}

void StopAndCheck(kittest::FixtureServer* server, const std::string& program, const std::string& stderr_path) {
  EXPECT_TRUE(protoclient::RunStop(protoclient::SocketPathFor(program), protoclient::ExchangeOptions()).complete);
  EXPECT_EQ(server->Wait(), 0);
  std::string err = ReadFile(stderr_path);
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

// One server for the whole suite, its standard error in a fresh temporary
// directory that also serves as the generate directory.
class FortranModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/fmodel_XXXXXX";
    dir_ = new std::string(mkdtemp(tmpl));
    program_ = new std::string(kittest::UniqueProgramName("fmodel"));
    server_ = new kittest::FixtureServer(*program_, FORTRAN_MODEL_SERVER, *dir_ + "/stderr");
  }
  static void TearDownTestSuite() {
    StopAndCheck(server_, *program_, *dir_ + "/stderr");
    delete server_;
    std::string cmd = "rm -rf '" + *dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << *dir_;
    delete dir_;
    delete program_;
  }

  struct Result {
    std::vector<std::string> records;  // decoded lines before the end code
    std::vector<std::string> messages;
    std::string stderr_text;           // what the server wrote meanwhile
    std::vector<std::string> refs;     // the decoded cross-reference file
    bool ok = false;
  };

  static Result Run(const std::string& fixture) { return Run(fixture, *program_, *dir_); }

  static Result Run(const std::string& fixture, const std::string& program, const std::string& dir) {
    Result result;
    std::string before = ReadFile(dir + "/stderr");
    protoclient::Request request;
    request.generate_dir = dir;
    request.file_name = std::string(FIXTURE_DIR) + "/" + fixture + ".f";
    protoclient::Exchange ex = protoclient::RunRequest(
        protoclient::SocketPathFor(program), request, protoclient::ExchangeOptions());
    result.ok = ex.ok;
    for (const auto& line : ex.lines) {
      if (line == "end") break;
      result.records.push_back(line);
    }
    result.messages = ex.messages;
    result.stderr_text = ReadFile(dir + "/stderr").substr(before.size());
    result.refs = protoclient::DecodeRefFile(protoclient::RefFilePath(dir, *request.file_name));
    return result;
  }

  static std::string* dir_;
  static std::string* program_;
  static kittest::FixtureServer* server_;
};

std::string* FortranModel::dir_ = nullptr;
std::string* FortranModel::program_ = nullptr;
kittest::FixtureServer* FortranModel::server_ = nullptr;

struct Case {
  const char* fixture;
  // What the model reports on standard error: lines that must all appear.
  std::vector<std::string> stderr_lines;
  std::vector<std::string> messages;  // the request's message list
};

const std::vector<Case> kCases = {
    {"subroutine_params", {}, {}},
    {"function_results", {}, {}},
    {"implicit", {}, {}},
    {"module", {}, {}},
    {"common", {}, {}},
    {"blockdata", {}, {}},
    {"program", {}, {}},
    {"unnamed", {}, {}},
    {"labels", {}, {}},
    {"included", {}, {}},
    {"open_end", {}, {}},
    // A module procedure with an internal procedure: every unit is sent, and
    // no assertion is reported.
    {"nested_module", {}, {}},
    {"duplicates", {}, {}},
    // Names over 99 characters are cut, as the name buffers hold them.
    {"long_names", {}, {}},
    {"declarations", {}, {}},
    {"dummy_procedure", {}, {}},
    {"module_open_procedure", {}, {}},
    // References: variables by where they are declared, USE, labels,
    // statement functions, name(...) resolved, calls, component chains.
    {"variables", {}, {}},
    {"use", {}, {}},
    {"labels_refs", {}, {}},
    {"resolve", {}, {}},
    {"calls", {}, {}},
    {"user_sqrt", {}, {}},
    {"components", {}, {}},
    // A typed FUNCTION statement's selector, first in the file and after an
    // ended unit, belongs to the function (offset 0).
    {"before_begin", {}, {}},
    // Modules of another file; modules that use themselves or each other.
    // A name that no module of the file declares is a local, however many
    // of them the unit uses.
    {"use_external", {}, {}},
    // An END of a unit that is not open (a repaired parse gets there) ends
    // nothing and reports nothing.
    {"end_module_alone", {}, {}},
    {"stray_ends", {}, {}},
    {"stray_members",
     {},
     {"eFSymbolTable: No Derived Type Def. for DerTypedef. component",
      "eFSymbolTable: No Common Block for Common Variable"}},
};

TEST_F(FortranModel, FixturesSendTheirRecords) {
  ASSERT_TRUE(server_->listening());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fixture);
    Result r = Run(c.fixture);
    ASSERT_TRUE(r.ok);
    std::vector<std::string> want = Lines(ReadFile(std::string(FIXTURE_DIR) + "/" + c.fixture + ".records"));
    ASSERT_FALSE(want.empty()) << "no expected records";
    if (want.size() == 1 && want[0] == "(none)") want.clear();
    ExpectLines(r.records, want, "record");
    std::string refs = ReadFile(std::string(FIXTURE_DIR) + "/" + c.fixture + ".refs");
    ExpectLines(r.refs, refs.empty() ? std::vector<std::string>{"ref-header version=\"V0.31\"", "end"} : Lines(refs),
                "cross-reference line");
    EXPECT_EQ(r.messages, c.messages);
    size_t lines = 0;
    for (const std::string& line : c.stderr_lines) {
      EXPECT_NE(r.stderr_text.find(line), std::string::npos) << line << " in " << r.stderr_text;
      lines++;
    }
    // Nothing else: one line per expected report.
    EXPECT_EQ(size_t(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n')), lines) << r.stderr_text;
  }
}

// The table forgets everything between files: the same request twice gives
// the same records.
TEST_F(FortranModel, RepeatedRequestsGiveIdenticalRecords) {
  for (const char* fixture : {"module", "common", "duplicates", "use", "components"}) {
    SCOPED_TRACE(fixture);
    Result first = Run(fixture);
    Result second = Run(fixture);
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_FALSE(first.records.empty());
    EXPECT_EQ(first.records, second.records);
    EXPECT_EQ(first.refs, second.refs);
  }
}

// Each fixture alone in a server of its own, so that what one request leaves
// behind cannot hide among the objects of the next: the server ends cleanly
// (the sanitizer build checks for leaks and double frees at its exit).
TEST_F(FortranModel, EachFixtureLeavesNothingBehind) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fixture);
    std::string program = kittest::UniqueProgramName("fmodel");
    std::string err = *dir_ + "/stderr." + c.fixture;
    kittest::FixtureServer server(program, FORTRAN_MODEL_SERVER, err);
    ASSERT_TRUE(server.listening());
    EXPECT_TRUE(Run(c.fixture, program, *dir_).ok);
    StopAndCheck(&server, program, err);
  }
}

}  // namespace
