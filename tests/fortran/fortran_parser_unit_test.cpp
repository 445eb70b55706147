// The parser in-process: the trial parser accepts exactly the statements
// that the parser takes as assignments, and damaged files (tokens deleted,
// inserted and swapped at random) are always read to their end, with one
// "syntax error" message per error counted.

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "damaged_source.h"
#include "fortran_forms.h"
#include "fortran_parser.h"
#include "fortran_scan.h"
#include "fortran_tables.h"
#include "fortran_test_util.h"
#include "fortran_token_layer.h"
#include "kit/messages.h"
#include "parse_values.h"

namespace {

using fortrantest::Damaged;
using fortrantest::Form;
using fortrantest::Forms;
using fortrantest::Join;
using fortrantest::Pieces;
using fortrantest::TempDir;

// What one parse saw: the statements (counted by their ";") that were
// reduced as assignments, and the last token taken.
struct Seen {
  std::vector<int> assignments;
  int semicolons = 0;
  int last_token = -1;
};
Seen* gSeen = nullptr;
// A statement that is an assignment, and one of a WHERE construct.
int gAssignmentProduction = -1;
int gWhereAssignmentProduction = -1;

void Reduced(int production) {
  if (production == gAssignmentProduction || production == gWhereAssignmentProduction) {
    gSeen->assignments.push_back(gSeen->semicolons - 1);
  }
}
void Token(int code, const TokenAttribute&) {
  gSeen->last_token = code;
  if (code == T_Semicolon) ++gSeen->semicolons;
}

bool BeginFile(bool free_form, const std::string& path) {
  gFreeForm = free_form;
  gIncludes = IncludeSettings();
  gIncludes.current_file = path;
  free_form ? Free_InitScanner() : Fixed_InitScanner();
  return (free_form ? Free_BeginFile(path.c_str()) : Fixed_BeginFile(path.c_str())) == kBeginOk;
}

void EndFile(bool free_form) {
  free_form ? Free_EndScanner() : Fixed_EndScanner();
  CloseFortranParser();
}

// Parses the file; the error count, with what the parse saw.
int Parse(bool free_form, const std::string& path, Seen* seen) {
  if (gAssignmentProduction < 0) {
    for (int p = 0; p < fortran_tables::kProductionCount; ++p) {
      std::string text = fortran_tables::ProductionText(p);
      if (text == "other_statement -> assignment") gAssignmentProduction = p;
      if (text == "where_assignments -> where_assignments assignment \";\"") gWhereAssignmentProduction = p;
    }
  }
  gSeen = seen;
  static const ParseObserver observer{Reduced, Token};
  SetParseObserver(&observer);
  if (!BeginFile(free_form, path)) return -1;
  int errors = ParseFortran();
  EndFile(free_form);
  SetParseObserver(nullptr);
  return errors;
}

// The trial parser's verdict on the statement alone: true for an assignment.
bool TrialAccepts(const TempDir& dir, const std::string& statement) {
  // A parse of an empty file leaves the token layer with nothing buffered.
  std::string empty = dir.Write("empty.f90", "");
  Seen ignored;
  Parse(true, empty, &ignored);
  std::string path = dir.Write("trial.f90", statement + "\n");
  EXPECT_TRUE(BeginFile(true, path));
  Free_EnterExpressionState();
  bool accepted = ParseTrial() == 0;
  EndFile(true);
  return accepted;
}

class MessagesToFile {
 public:
  MessagesToFile() : file_(std::tmpfile()) {
    saved_stream_ = pi_message_stream;
    saved_routing_ = pi_message_routing;
    pi_message_stream = file_;
    pi_message_routing = 0;
  }
  ~MessagesToFile() {
    pi_message_stream = saved_stream_;
    pi_message_routing = saved_routing_;
    std::fclose(file_);
  }
  // The messages written since the last call.
  std::string Take() {
    std::fflush(file_);
    std::string out;
    std::rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    std::fclose(file_);
    file_ = std::tmpfile();
    pi_message_stream = file_;
    return out;
  }

 private:
  FILE* file_;
  FILE* saved_stream_;
  int saved_routing_;
};

int CountLines(const std::string& text, const std::string& part) {
  int count = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

TEST(FortranParser, TrialAcceptsExactlyTheParsersAssignments) {
  TempDir dir;
  MessagesToFile messages;
  int assignments = 0;
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.what);
    Seen seen;
    ASSERT_EQ(Parse(true, dir.Write("form.f90", form.source), &seen), 0);
    std::istringstream in(form.source);
    std::string statement;
    for (int index = 0; std::getline(in, statement); ++index) {
      bool parser = std::find(seen.assignments.begin(), seen.assignments.end(), index) != seen.assignments.end();
      EXPECT_EQ(TrialAccepts(dir, statement), parser) << statement;
      assignments += parser ? 1 : 0;
    }
  }
  EXPECT_GT(assignments, 20);
}

// Every object the actions make for a file without syntax errors reaches the
// model or is deleted by its statement: nothing is left for the end of the
// parse to delete.
TEST(FortranParser, ValidFilesLeaveNoObjectsBehind) {
  TempDir dir;
  MessagesToFile messages;
  int parsed = 0;
  for (const Form& form : Forms()) {
    for (bool free_form : {true, false}) {
      if (!free_form && form.free_only) continue;
      SCOPED_TRACE(std::string(form.what) + (free_form ? " free" : " fixed"));
      std::string source = free_form ? form.source : fortrantest::ToFixed(form.source);
      Seen seen;
      ASSERT_EQ(Parse(free_form, dir.Write(free_form ? "v.f90" : "v.f", source), &seen), 0) << messages.Take();
      EXPECT_EQ(fortran_values::ObjectsLeftAtLastClear(), 0) << source;
      ++parsed;
    }
  }
  // The model's fixtures, in free form (their includes are not followed).
  for (const char* fixture : {"module", "components", "use", "common", "implicit", "declarations", "dummy_procedure",
                              "function_results", "labels_refs", "variables", "blockdata", "before_begin"}) {
    SCOPED_TRACE(fixture);
    Seen seen;
    ASSERT_EQ(Parse(true, std::string(FIXTURE_DIR) + "/" + fixture + ".f", &seen), 0) << messages.Take();
    EXPECT_EQ(fortran_values::ObjectsLeftAtLastClear(), 0);
    ++parsed;
  }
  EXPECT_GT(parsed, 50);
  messages.Take();
}

TEST(FortranParser, DamagedFilesAreReadToTheirEnd) {
  TempDir dir;
  MessagesToFile messages;
  std::mt19937 random(15);
  const std::vector<Form>& forms = Forms();
  int fixtures = 0;
  int total_errors = 0;
  for (size_t f = 0; f < forms.size() && fixtures < 12; f += 3, ++fixtures) {
    SCOPED_TRACE(forms[f].what);
    const std::vector<std::string> pieces = Pieces(forms[f].source);
    for (int round = 0; round < 200; ++round) {
      const std::string text = Join(Damaged(pieces, random)) + "\n! last\n";
      const bool free_form = round % 2 == 0;
      // A new file each time: truncating one is slower than making one.
      const std::string path =
          dir.Write("d" + std::to_string(fixtures) + "_" + std::to_string(round) + (free_form ? ".f90" : ".f"), text);
      Seen seen;
      int errors = Parse(free_form, path, &seen);
      std::string out = messages.Take();
      ASSERT_EQ(seen.last_token, T_EndOfFile) << text;
      ASSERT_EQ(CountLines(out, "Error       syntax error"), errors) << text << out;
      total_errors += errors;
    }
  }
  EXPECT_GT(total_errors, 1000);
}

}  // namespace
