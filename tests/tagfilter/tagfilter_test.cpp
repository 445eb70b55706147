// Tests of the tag-line filter. The table of lines runs through the real
// program over standard input and output; the stream tests also drive the
// library's loop with tiny read blocks to hit every line-boundary split.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tagfilter/tagfilter.h"

using namespace std::string_literals;

namespace {

// One input line (without line end) and what the filter prints for it
// (without line end); nullopt when the line is dropped.
struct LineCase {
  std::string label;
  std::string input;
  std::optional<std::string> output;
};

const std::optional<std::string> kDropped = std::nullopt;

std::vector<LineCase> LineTable() {
  std::vector<LineCase> t = {
      // The worked example.
      {"magic branch rewritten", "REL_1: 1.2.0.4", "QUARN_BRANCH_REL_1: 1.2.4.1"},
      {"three-part dropped", "REL_2: 1.2.4", kDropped},
      {"one dot copied", "REL_3: 1.5", "REL_3: 1.5"},
      {"branch line copied", "QUARN_BRANCH_REL_1: 1.2.4.1", "QUARN_BRANCH_REL_1: 1.2.4.1"},
      {"blank before colon", "Symbolic names:", "Symbolic names:"},

      // What makes a tag line.
      {"no colon", "REL 1.2.3", "REL 1.2.3"},
      {"no blank at all", "REL:1.2.3", "REL:1.2.3"},
      {"tab is not a blank", "REL:\t1.2.3", "REL:\t1.2.3"},
      {"blank only at the end", "REL:1.2.3 ", kDropped},
      {"blank inside the name", "my tag: 1.2.3", "my tag: 1.2.3"},
      {"leading blank", " REL: 1.2.3", " REL: 1.2.3"},
      {"empty tag name", ": 1.2.3", kDropped},
      {"first colon starts the revision", "A:1.: 2.3", kDropped},
      {"dots of the name not counted", "a.b.c: 1", "a.b.c: 1"},
      {"dotted name copied", "v1.2: 1.5", "v1.2: 1.5"},
      {"dotted name rewritten", "v1.0: 1.2.0.4", "QUARN_BRANCH_v1.0: 1.2.4.1"},

      // Exempt prefixes.
      {"branch prefix not dropped", "QUARN_BRANCH_X: 1.2.3", "QUARN_BRANCH_X: 1.2.3"},
      {"branch prefix not rewritten", "QUARN_BRANCH_X: 1.2.0.4", "QUARN_BRANCH_X: 1.2.0.4"},
      {"changeset prefix not dropped", "QUARN_CHANGESET_X: 1.2.3", "QUARN_CHANGESET_X: 1.2.3"},
      {"changeset prefix not rewritten", "QUARN_CHANGESET_X: 1.2.0.4", "QUARN_CHANGESET_X: 1.2.0.4"},
      {"branch prefix without underscore", "QUARN_BRANCHX: 1.2.3", kDropped},
      {"changeset prefix without underscore", "QUARN_CHANGESET: 1.2.3", kDropped},
      {"prefix not at the start", "X_QUARN_BRANCH_Y: 1.2.3", kDropped},
      {"prefix in lower case", "quarn_branch_x: 1.2.0.4", "QUARN_BRANCH_quarn_branch_x: 1.2.4.1"},

      // Dot counts.
      {"empty revision", "REL: ", "REL: "},
      {"no dot", "REL: 1", "REL: 1"},
      {"three dots, no zero", "REL: 1.2.3.4", "REL: 1.2.3.4"},
      {"two dots with zero still dropped", "REL: 1.0.4", kDropped},
      {"four dots with zero", "REL: 1.2.3.0.6", "QUARN_BRANCH_REL: 1.2.3.6.1"},
      {"zero not next-to-last", "REL: 1.0.2.4", "REL: 1.0.2.4"},
      {"zero last", "REL: 1.2.4.0", "REL: 1.2.4.0"},
      {"dots only", "REL: ...", "QUARN_BRANCH_REL: ...1"},
      {"empty last component", "REL: 1.2.0.", "QUARN_BRANCH_REL: 1.2..1"},
      {"text after the last dot kept", "REL: 1.2.0.4 x", "QUARN_BRANCH_REL: 1.2.4 x.1"},

      // How the next-to-last component reads as a number.
      {"letter reads as zero", "REL: 1.2.a.4", "QUARN_BRANCH_REL: 1.2.4.1"},
      {"digits after a letter read as zero", "REL: 1.2.a1.4", "QUARN_BRANCH_REL: 1.2.4.1"},
      {"empty component reads as zero", "REL: 1.2..4", "QUARN_BRANCH_REL: 1.2.4.1"},
      {"leading blank then zero", "REL: 1.2. 0.4", "QUARN_BRANCH_REL: 1.2.4.1"},
      {"leading tab then five", "REL: 1.2.\t5.4", "REL: 1.2.\t5.4"},
      {"minus zero", "REL: 1.2.-0.4", "QUARN_BRANCH_REL: 1.2.4.1"},
      {"plus zero", "REL: 1.2.+0.4", "QUARN_BRANCH_REL: 1.2.4.1"},
      {"double zero", "REL: 1.2.00.4", "QUARN_BRANCH_REL: 1.2.4.1"},
      {"zero then junk", "REL: 1.2.0x7.4", "QUARN_BRANCH_REL: 1.2.4.1"},
      {"ten", "REL: 1.2.10.4", "REL: 1.2.10.4"},
      {"leading zero then one", "REL: 1.2.01.4", "REL: 1.2.01.4"},
      {"minus three", "REL: 1.2.-3.4", "REL: 1.2.-3.4"},
      {"two to the 32", "REL: 1.2.4294967296.4", "REL: 1.2.4294967296.4"},
      {"many digits", "REL: 1.2." + std::string(40, '9') + ".4",
       "REL: 1.2." + std::string(40, '9') + ".4"},

      // Bytes.
      {"empty line", "", ""},
      {"carriage return in dropped line", "REL: 1.2.3\r", kDropped},
      {"carriage return kept in rewrite", "REL: 1.2.0.4\r", "QUARN_BRANCH_REL: 1.2.4\r.1"},
      {"NUL and high bytes copied", "a\0b\xff\x80 :c"s, "a\0b\xff\x80 :c"s},
      {"NUL kept in rewrite", "T: 1.2.0.4\0z"s, "QUARN_BRANCH_T: 1.2.4\0z.1"s},
      {"NUL in the name", "T\0X: 1.2.3"s, kDropped},
      {"high bytes in the name", "T\xc3\xa9: 1.2.0.4", "QUARN_BRANCH_T\xc3\xa9: 1.2.4.1"},
  };

  // Long lines: none is split, cut or changed beyond the rules.
  for (std::size_t n : {1022u, 1023u, 1024u, 1025u, 2047u, 2048u, 5000u}) {
    std::string line(n, 'x');
    t.push_back({"copied line of " + std::to_string(n), line, line});
  }
  {
    std::string line = std::string(1500, 'T') + ": 1.2.3";
    t.push_back({"long line dropped whole", line, kDropped});
    std::string copied = std::string(1500, 'T') + ": 1.2.3.4";
    t.push_back({"long tag line copied whole", copied, copied});
  }
  for (std::size_t n : {996u, 997u, 998u, 1500u}) {
    // Lines of 1009..1011 and more characters: the rewrite grows past 1023.
    std::string name(n, 'N');
    t.push_back({"rewrite of a " + std::to_string(n + 13) + "-character line",
                 name + ": 1.2.0.4", "QUARN_BRANCH_" + name + ": 1.2.4.1"});
  }
  for (std::size_t n : {511u, 512u, 600u}) {
    std::string last(n, '9');
    t.push_back({"last component of " + std::to_string(n), "T: 1.2.0." + last,
                 "QUARN_BRANCH_T: 1.2." + last + ".1"});
  }
  {
    std::string big(3 << 20, 'b');
    t.push_back({"copied 3 MB line", big, big});
    t.push_back({"rewritten 3 MB line", "T: 1." + big + ".0." + big,
                 "QUARN_BRANCH_T: 1." + big + "." + big + ".1"});
  }
  return t;
}

// Every printed line ends with a line end, also when its input line had none.
std::string Expected(const LineCase& c) {
  if (!c.output) return "";
  return *c.output + "\n";
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    tmpl += "/tagfilter_test.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) std::abort();
    path_ = buf.data();
  }
  ~TempDir() {
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(path_.c_str());
  }
  std::string File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  std::string data(static_cast<std::size_t>(f.tellg()), '\0');
  f.seekg(0);
  f.read(&data[0], static_cast<std::streamsize>(data.size()));
  return data;
}

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Starts the built program with stdin on in_fd and stdout and stderr on the
// given paths; a nonzero address_space_limit bounds its memory.
pid_t StartProgram(int in_fd, const std::string& out_path,
                   const std::string& err_path,
                   rlim_t address_space_limit = 0) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out < 0 || err < 0) ::_exit(126);
    if (address_space_limit != 0) {
      struct rlimit limit = {address_space_limit, address_space_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    ::dup2(in_fd, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execl(TAGFILTER_BIN, "tagfilter", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Waits for the program and collects its status and standard error.
RunResult Finish(pid_t pid, const std::string& err_path) {
  RunResult r;
  int wstatus = 0;
  if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid) return r;
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.err = ReadFile(err_path);
  return r;
}

// Runs the built program with stdin and stdout on the given paths.
RunResult RunProgramOn(const std::string& in_path, const std::string& out_path,
                       TempDir& dir) {
  std::string err_path = dir.File("stderr");
  int in = ::open(in_path.c_str(), O_RDONLY);
  RunResult r = Finish(StartProgram(in, out_path, err_path), err_path);
  if (in >= 0) ::close(in);
  return r;
}

RunResult RunProgram(const std::string& input) {
  TempDir dir;
  std::string in_path = dir.File("in");
  std::string out_path = dir.File("out");
  WriteFile(in_path, input);
  RunResult r = RunProgramOn(in_path, out_path, dir);
  r.out = ReadFile(out_path);
  return r;
}

// Runs the library loop in-process with the given read size.
std::string RunLibrary(const std::string& input, std::size_t block_size) {
  TempDir dir;
  std::string in_path = dir.File("in");
  std::string out_path = dir.File("out");
  WriteFile(in_path, input);
  int in = ::open(in_path.c_str(), O_RDONLY);
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_EQ(tagfilter::RunFilter(in, out, block_size), 0);
  ::close(in);
  ::close(out);
  return ReadFile(out_path);
}

// Compares without printing megabytes when they differ.
void ExpectSameBytes(const std::string& actual, const std::string& expected,
                     const std::string& what) {
  if (actual == expected) return;
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  ADD_FAILURE() << what << ": output differs at byte " << i << " (got "
                << actual.size() << " bytes, want " << expected.size()
                << "); got \"" << actual.substr(i, 40) << "\", want \""
                << expected.substr(i, 40) << "\"";
}

TEST(TagFilterProgram, EachLineOfTheTable) {
  for (const LineCase& c : LineTable()) {
    SCOPED_TRACE(c.label);
    RunResult with_newline = RunProgram(c.input + "\n");
    EXPECT_EQ(with_newline.status, 0);
    ExpectSameBytes(with_newline.out, Expected(c), c.label + " (line end)");

    if (c.input.empty()) continue;  // without its line end it is no input
    RunResult last_line = RunProgram(c.input);
    EXPECT_EQ(last_line.status, 0);
    ExpectSameBytes(last_line.out, Expected(c), c.label + " (no line end)");
  }
}

// All lines of the table in a mixed order as one stream: runs of copied
// lines, drops and rewrites next to each other and across read blocks.
std::vector<std::size_t> MixedOrder(std::size_t count, std::size_t rounds) {
  std::vector<std::size_t> order;
  for (std::size_t r = 0; r < rounds; ++r)
    for (std::size_t i = 0; i < count; ++i) order.push_back(i);
  std::mt19937 rng(12345);
  std::shuffle(order.begin(), order.end(), rng);
  return order;
}

void BuildStream(const std::vector<LineCase>& table,
                 const std::vector<std::size_t>& order, bool last_newline,
                 std::string* input, std::string* expected) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    const LineCase& c = table[order[k]];
    bool newline = last_newline || k + 1 < order.size();
    *input += c.input + (newline ? "\n" : "");
    *expected += Expected(c);
  }
}

TEST(TagFilterProgram, WholeTableAsOneStream) {
  std::vector<LineCase> table = LineTable();
  for (bool last_newline : {true, false}) {
    std::string input, expected;
    BuildStream(table, MixedOrder(table.size(), 3), last_newline, &input, &expected);
    RunResult r = RunProgram(input);
    EXPECT_EQ(r.status, 0);
    ExpectSameBytes(r.out, expected, last_newline ? "ends with line end" : "no final line end");
  }
}

TEST(TagFilterLibrary, StreamSplitAtEveryReadSize) {
  std::vector<LineCase> table;
  for (LineCase& c : LineTable())
    if (c.input.size() < 3000) table.push_back(std::move(c));
  std::vector<std::size_t> order = MixedOrder(table.size(), 2);
  // A final line that is dropped, copied or rewritten without a line end.
  for (const char* last : {"REL_2: 1.2.4", "REL_3: 1.5", "REL_1: 1.2.0.4"}) {
    std::string input, expected;
    BuildStream(table, order, true, &input, &expected);
    LineCase tail{"tail", last, {}};
    for (const LineCase& c : table)
      if (c.input == last) tail = c;
    input += tail.input;
    expected += Expected(tail);
    for (std::size_t block : {1u, 2u, 3u, 5u, 7u, 13u, 64u, 1000u, 1024u, 4096u}) {
      ExpectSameBytes(RunLibrary(input, block), expected,
                      std::string("last line ") + last + ", read size " +
                          std::to_string(block));
    }
  }
}

TEST(TagFilterProgram, EmptyAndBlankInputs) {
  struct {
    std::string input, output;
  } cases[] = {
      {"", ""},
      {"\n", "\n"},
      {"\n\n\n", "\n\n\n"},
      {"REL_2: 1.2.4\n", ""},
      {"REL_2: 1.2.4\nREL_2: 1.2.4", ""},
      {"\nREL_3: 1.5", "\nREL_3: 1.5\n"},
      {"REL_3: 1.5\n\r", "REL_3: 1.5\n\r\n"},
  };
  for (const auto& c : cases) {
    RunResult r = RunProgram(c.input);
    EXPECT_EQ(r.status, 0) << '"' << c.input << '"';
    EXPECT_EQ(r.out, c.output) << '"' << c.input << '"';
    EXPECT_EQ(r.err, "") << '"' << c.input << '"';
  }
}

// A failed write or read is not reported as success.
TEST(TagFilterProgram, ReadAndWriteErrorsFail) {
  TempDir dir;
  std::string in_path = dir.File("in");
  WriteFile(in_path, "REL_3: 1.5\n");
  RunResult full = RunProgramOn(in_path, "/dev/full", dir);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("tagfilter: write error"), std::string::npos) << full.err;

  std::string out_path = dir.File("out");
  RunResult from_dir = RunProgramOn("/", out_path, dir);
  EXPECT_EQ(from_dir.status, 1);
  EXPECT_NE(from_dir.err.find("tagfilter: read error"), std::string::npos) << from_dir.err;
}

#if defined(__SANITIZE_ADDRESS__)
#define TAGFILTER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAGFILTER_ASAN 1
#endif
#endif

// A line that never ends, fed through a pipe to the program under a small
// address-space limit: the lines before it come out, the program says why it
// stopped in one line and ends with status 1 instead of aborting.
TEST(TagFilterProgram, EndlessLineFlushesWhatIsDone) {
#ifdef TAGFILTER_ASAN
  GTEST_SKIP() << "AddressSanitizer's allocator ends the process on exhaustion "
                  "instead of throwing, and it cannot run under an address-space limit";
#else
  TempDir dir;
  std::string out_path = dir.File("out");
  std::string err_path = dir.File("stderr");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  constexpr rlim_t kLimit = 64u << 20;
  pid_t pid = StartProgram(pipe_fds[0], out_path, err_path, kLimit);
  ::close(pipe_fds[0]);

  // The writes fail once the program has ended; that must not end the test.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  std::string head = "REL_1: 1.2.0.4\nREL_2: 1.2.4\nREL_3: 1.5\n";
  std::string chunk(1 << 20, 'x');
  bool ended = ::write(pipe_fds[1], head.data(), head.size()) ==
               static_cast<ssize_t>(head.size());
  // Far more than the limit, so a program that never runs out fails here.
  for (int i = 0; ended && i < 16 * static_cast<int>(kLimit >> 20); ++i) {
    if (::write(pipe_fds[1], chunk.data(), chunk.size()) < 0) ended = false;
  }
  ::close(pipe_fds[1]);
  ::sigaction(SIGPIPE, &old, nullptr);
  EXPECT_FALSE(ended) << "the program read the whole input";

  RunResult r = Finish(pid, err_path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tagfilter: line too long for memory\n");
  EXPECT_EQ(ReadFile(out_path), "QUARN_BRANCH_REL_1: 1.2.4.1\nREL_3: 1.5\n");
#endif
}

TEST(TagFilterLibrary, RevisionTests) {
  struct {
    const char* revision;
    bool three_part;
    bool magic;
  } cases[] = {
      {" 1.2.4", true, false},     {"1.0.4", true, true},
      {" 1.2.0.4", false, true},   {" 1.2.3.4", false, false},
      {" 1.5", false, false},      {"", false, false},
      {"..", true, true},          {"1.2.3.0.5", false, true},
      {"1.2. +0.5", false, true},  {"1.2.7.5", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tagfilter::IsBranchRevision(c.revision), c.three_part) << c.revision;
    EXPECT_EQ(tagfilter::IsMagicBranchRevision(c.revision), c.magic) << c.revision;
  }
  // The line tests see only the text after the first colon, and only on
  // tag lines.
  EXPECT_TRUE(tagfilter::IsBranchLine("a.b: 1.2.4"));
  EXPECT_FALSE(tagfilter::IsBranchLine("a b: 1.2.4"));
  EXPECT_TRUE(tagfilter::IsMagicBranchLine("X: 1.2.0.4"));
  EXPECT_FALSE(tagfilter::IsMagicBranchLine("QUARN_CHANGESET_X: 1.2.0.4"));

  std::string out = "keep:";
  tagfilter::PrintBranchTag("REL_1: 1.2.0.4", out);
  EXPECT_EQ(out, "keep:QUARN_BRANCH_REL_1: 1.2.4.1");
}

}  // namespace
