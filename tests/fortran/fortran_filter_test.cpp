// The source filter through its test tool: rule files, inputs and the text
// the readers receive; and the filter in-process: with its stream slots used
// up, and over many requests.

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_scan.h"
#include "fortran_server.h"
#include "fortran_test_util.h"
#include "source_filter.h"
#include "kit/messages.h"

namespace {

using fortrantest::RunCommand;
using fortrantest::ShellQuote;
using fortrantest::TempDir;

// The tool's output for the files, read in blocks or one character at a time.
std::string Filtered(const std::vector<std::string>& args, bool by_char) {
  // Each argument is shell-quoted, and stderr is merged into the captured text, so any message
  // from the tool would make the comparison fail.
  std::string command = ShellQuote(FORTRAN_FILTER_PATH);
  if (by_char) command += " -char";
  for (const auto& a : args) command += " " + ShellQuote(a);
  return RunCommand(command + " 2>&1");
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

// The form defaults to free form; expected is the tool's exact output, where removed text becomes
// blanks of the same length so columns stay in place.
struct Case {
  const char* what;
  std::string rules;
  std::string input;
  std::string expected;
  const char* form = "-free";
};

TEST(FortranFilter, RulesInputsAndOutputs) {
  // The 300-character word is longer than a rule text can be: only the first 256 L's are blanked
  // and 44 remain, still 300 characters in all. In the long replacement, the expected 255 L's, one
  // blank and "AAAA" likewise keep the input's 260 characters.
  const std::string long_text(300, 'L');
  const std::vector<Case> cases = {
      // String rules and word boundaries.
      {"string rule", "ign str FOO\n", "x = FOO + 1\ny = FOOD\n", "x =     + 1\ny = FOOD\n"},
      {"string rule, any", "ign str FOO any\n", "y = FOOD\n", "y =    D\n"},
      {"replacement", "rep str ABC by X\n", "s = ABC\n", "s = X  \n"},
      {"replacement longer than the match", "rep str AB by XYZ\n", "s = AB\n", "s = XY\n"},
      {"boundaries at the start and end of the text", "ign str FOO\n", "FOO+FOO", "   +   "},
      {"lea: only the boundary before", "ign str FOO lea\n", "FOOD xFOO\n", "   D xFOO\n"},
      {"tra: only the boundary after", "ign str FOO tra\n", "FOOD xFOO\n", "FOOD x   \n"},
      {"a match beginning with another character skips the boundaries", "ign str $X\n", "a$Xb\n", "a  b\n"},
      {"who: the whole identifier", "ign str OO any who\n", "x = FOO_BAR1 + 1\n", "x = " + Blanks(8) + " + 1\n"},
      {"who with a replacement", "rep str OO any who by Z\n", "x = FOOBAR+y\n", "x = Z     +y\n"},
      {"the longest rule first", "ign str FO any\nrep str FOOBAR any by Z\n", "FOOBAR FOX\n", "Z" + Blanks(8) + "X\n"},
      // Line rules.
      {"line rule", "ign lin CDIR$\n", "      A = 1\n  CDIR$ IVDEP\n      B = 2\n",
       "      A = 1\n" + Blanks(13) + "\n      B = 2\n", "-free"},
      {"line rule, beg", "ign lin DIR beg\n", "DIR one\n  DIR two\n", "       \n  DIR two\n"},
      // Range rules.
      {"range over several lines", "ign fro /* to */\n", "a /* x\ny */ b\n", "a " + Blanks(9) + " b\n"},
      {"range, exc", "ign fro /* to */ exc\n", "a /* x\ny */ b\n", "a " + Blanks(7) + "*/ b\n"},
      {"one replacement through from text, body and to text", "rep fro << to >> by ABCDEFGHI\n", "<<x\ny>>.\n",
       "ABCDEFG.\n"},
      {"a range still open at the end", "ign fro BEGIN to END\n", "a BEGIN b\nc", "a       b\nc"},
      {"no other rule inside an open range", "ign fro [ to ]\nign str FOO\n", "[FOO] FOO\n", Blanks(9) + "\n"},
      // Strings and comments.
      {"not inside strings or comments", "ign str FOO\n", "x = \"FOO\" ! FOO\n", "x = \"FOO\" ! FOO\n"},
      {"ins", "ign str FOO ins\n", "x = \"FOO\" ! FOO\n", "x = \"   \" ! FOO\n"},
      {"inc", "ign str FOO inc\n", "x = \"FOO\" ! FOO\n", "x = \"FOO\" !    \n"},
      {"apostrophe strings do not block", "ign str FOO\n", "x = 'FOO'\n", "x = '   '\n"},
      {"a comment ends at the line end", "ign str FOO\n", "! FOO\nFOO\n", "! FOO\n   \n"},
      {"a '!' inside a string begins no comment", "ign str FOO\n", "s = 'a!b' FOO\n", "s = 'a!b'    \n"},
      {"fixed form: C in column 1 is a comment line", "ign str FOO\n", "C FOO\nX FOO\n      FOO\n",
       "C FOO\nX FOO\n         \n", "-fixed"},
      {"free form: C in column 1 is text", "ign str FOO\n", "call f(FOO)\n", "call f(   )\n"},
      // Rule files.
      {"escapes: octal and \\n", "ign str A\\040B any\nign str END\\nGO any\n", "x A B y END\nGO\n",
       "x     y" + Blanks(7) + "\n"},
      {"a backslash before another character", "ign str \\F\\O\\O\n", "FOO\n", "   \n"},
      {"##abc is the text #abc", "ign str ##abc\n", "x #abc\n", "x     \n"},
      {"comments", "# ign str AAA\nign str BBB # rep str CCC by D\n\n# ign str DDD\nign str EEE#x\n",
       "AAA BBB CCC DDD EEE\n", "AAA     CCC DDD    \n"},
      {"a '#' after further blanks is a character", "ign str  #x\n", "a #x\n", "a   \n"},
      {"CR LF in a rule file", "ign str AAA\r\n# ign str BBB\r\nign str CCC\r\n", "AAA BBB CCC\n",
       "    BBB    \n"},
      {"a rule cut short by the end of the file", "ign str FOO\nrep str BAR by", "FOO BAR\n", "       \n"},
      {"a rule without its text", "ign str FOO\nign str", "FOO BAR\n", "    BAR\n"},
      {"an unknown kind word leaves an empty rule", "ign xyz ign str FOO\n", "FOO xyz\n", "    xyz\n"},
      {"a missing 'to' ends the file's rules", "ign str AAA\nign fro BEGIN xx\nign str FOO\n", "AAA BEGIN FOO\n",
       "    BEGIN FOO\n"},
      {"words longer than the texts are cut", "ign str " + long_text + " any\n", long_text + "\n",
       Blanks(256) + std::string(44, 'L') + "\n"},
      {"a long replacement is cut", "rep str " + std::string(260, 'A') + " any by " + long_text + "\n",
       std::string(260, 'A') + "\n", std::string(255, 'L') + " AAAA\n"},
      {"rules without any text: read unfiltered", "ign xyz\n", "a\r\nb\n", "a\r\nb\n"},
      // Line ends and NUL.
      {"CR LF input", "ign str FOO\n", "a\r\nFOO\r\n", "a\n   \n"},
      {"lone CR input", "ign str FOO\n", "a\rFOO\rb", "a\n   \nb"},
      {"NUL is an ordinary character", "ign str FOO\n", std::string("x = FOO\0 FOO\ny\n", 15),
       std::string("x =    \0    \ny\n", 15)},
  };
  // One directory serves every case; the rules and input files are rewritten under the same names
  // for each case.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rules = dir.Write("rules", c.rules);
    std::string input = dir.Write("input", c.input);
    // Reading in blocks and reading one character at a time must give the same text for every
    // case.
    for (bool by_char : {false, true}) {
      EXPECT_EQ(Filtered({c.form, "-rules", rules, input}, by_char), c.expected) << (by_char ? "by character" : "");
    }
  }
}

// Several rule files are loaded in turn, and the files of one request are
// each filtered from their own beginning: a file that ends inside a comment
// or a string does not carry that into the next, and a file opened under the
// descriptor of one closed before gets its own text.
TEST(FortranFilter, FilesOneAfterAnother) {
  // Both rule files apply, so a second -rules adds rules. The expected text is built like this:
  // "AAA BBB " becomes 8 blanks before "! note" with no line feed; the second file also gives 8
  // blanks before its open string; the third is filtered anyway and gives 7 blanks and "\n".
  TempDir dir;
  std::string a = dir.Write("a.rules", "ign str AAA\n");
  std::string b = dir.Write("b.rules", "ign str BBB\n");
  std::string one = dir.Write("one", "AAA BBB ! note");
  std::string two = dir.Write("two", "AAA BBB = \"open");
  std::string three = dir.Write("three", "AAA BBB\n");
  EXPECT_EQ(Filtered({"-rules", a, "-rules", b, one, two, three}, false),
            Blanks(8) + "! note" + Blanks(8) + "= \"open" + Blanks(7) + "\n");
}

// The 7-byte buffer needs two reads for the 9-byte file, so text is handed out across reads; the
// loop stops at 0 or at a negative result.
std::string ReadAll(FilterContext* context, int fd) {
  std::string out;
  char buffer[7];
  for (ssize_t n; (n = ReadFilteredBlock(context, fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  return out;
}

// With every stream slot taken, a file is read as it is, to its end.
TEST(FortranFilter, WithoutAFreeStreamAFileIsReadUnfiltered) {
  TempDir dir;
  const std::string path = dir.Write("f", "x = FOO\r\n");
  std::unique_ptr<FilterContext> context = InitFilterContext();
  AddFilterRules(context.get(), "ign str FOO\n", true);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // When filtered, FOO is blanked and the CR LF becomes LF.
  EXPECT_EQ(ReadAll(context.get(), fd), "x =    \n");
  DropFilterStream(context.get(), fd);
  // Descriptors that are not open make empty streams that take the slots.
  char c;
  // Each read on a descriptor that is not open returns 0 but takes a slot, so kMaxFilterStreams of
  // them fill every slot.
  for (int i = 0; i < kMaxFilterStreams; ++i) EXPECT_EQ(ReadFilteredBlock(context.get(), 100000 + i, &c, 1), 0);
  lseek(fd, 0, SEEK_SET);
  // The file was dropped above, and with no free slot it comes back raw, CR included.
  EXPECT_EQ(ReadAll(context.get(), fd), "x = FOO\r\n");
  // Dropping every stream frees the slots, so after rewinding the file is filtered again.
  DropFilterStreams(context.get());
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(ReadAll(context.get(), fd), "x =    \n");
  close(fd);
}

// Counts the entries of /proc/self/fd, including "." and ".." and the descriptor of the listing
// itself; these are the same on each call, so they cancel when two counts are compared. If the
// directory cannot be opened, the result is 0.
size_t OpenDescriptors() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Requests with rules, in-process: rules loaded, the file and an include
// file scanned through the filter, the streams dropped. Neither descriptors
// nor memory grow.
TEST(FortranFilter, ManyRequestsKeepDescriptorsAndMemory) {
  TempDir dir;
  std::string rules = dir.Write("r.rules", "ign str FOO\nign lin DIR\nign fro /* to */\n");
  // Each request loads a good file and then a missing one, separated by ';', so each request also
  // goes through a failed load.
  std::string list = rules + ";" + dir.path() + "/missing.rules";
  dir.Write("inc.h", "y = FOO ! c\n");
  std::string main = dir.Write("main.f90", "x = FOO /* a\n b */ + 1\ninclude 'inc.h'\nDIR x\n");
  // Scanner messages go to /dev/null so that 1020 requests print nothing.
  FILE* null_stream = std::fopen("/dev/null", "w");
  ASSERT_NE(null_stream, nullptr);
  pi_message_stream = null_stream;
  // These globals must be set before the first request: free form, includes followed, and main as
  // the current file.
  gFreeForm = true;
  gIncludes = IncludeSettings();
  gIncludes.follow = true;
  gIncludes.current_file = main;
  // The order matters: rules are loaded before the scanner starts, and the per-request filter
  // streams are dropped after the scanner ends.
  auto request = [&]() {
    LoadRequestRules(list.c_str());
    Free_InitScanner();
    ASSERT_EQ(Free_BeginFile(main.c_str()), kBeginOk);
    ReadSourceFile();
    Free_EndScanner();
    DropRequestFilterStreams();
  };
  // The baselines are taken after 20 requests, so allocations made once at the start are not
  // counted as growth.
  for (int i = 0; i < 20; ++i) request();
  ASSERT_TRUE(FilterHasRules());
  size_t descriptors = OpenDescriptors();
  size_t memory = mallinfo2().uordblks;
  for (int i = 0; i < 1000; ++i) request();
  EXPECT_EQ(OpenDescriptors(), descriptors);
  // uordblks is glibc's count of bytes in use; 4096 bytes of slack are allowed over 1000 requests.
  EXPECT_LE(mallinfo2().uordblks, memory + 4096);
  // The message stream is reset before the file it points to is closed.
  pi_message_stream = nullptr;
  std::fclose(null_stream);
}

}  // namespace
