// Failure reporter of the parser programs without the class library, built
// once per program prefix (EXPECTED_PROGRAM names the program word).

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "kit/report.h"
#include "kit_bytes.h"
#include "langmodel/report_prefix.h"

namespace {

// The program word comes from the build, so these checks run once per program prefix.
const std::string kProgram = EXPECTED_PROGRAM;

// Wraps the va_list form so the tests can call ReportAtLevel with ordinary arguments.
void AtLevel(int level, const char* origin, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  ReportAtLevel(level, origin, fmt, ap);
  va_end(ap);
}

// The thresholds 1000, 2000 and 3000 choose the word: everything below 1000, negatives included,
// is a warning, and everything from 3000 up is fatal.
TEST(FailureReporter, LevelWordsFollowThresholds) {
  const struct {
    int level;
    const char* word;
  } cases[] = {{-5, "Warning"},     {0, "Warning"},     {999, "Warning"},
               {1000, "Error"},     {1999, "Error"},    {2000, "SysError"},
               {2999, "SysError"},  {3000, "Fatal"},    {100000, "Fatal"}};
  for (const auto& c : cases) {
    std::string err = kittest::CaptureStderr([&] { AtLevel(c.level, "origin", "value %d", 42); });
    EXPECT_EQ(err, kProgram + ": " + c.word + ": value 42\n") << c.level;
  }
}

TEST(FailureReporter, EntryPointsPrintTheirLevelAndNeverTheOrigin) {
  bool went_on = false;
  std::string err = kittest::CaptureStderr([&] {
    ReportWarning("OriginW", "w %s", "text");
    ReportError("OriginE", "e %d", 1);
    ReportSysError("OriginS", "s");
    ReportFatal("form", "buffer overflow");
    went_on = true;  // a Fatal report returns to its caller
  });
  EXPECT_TRUE(went_on);
  EXPECT_EQ(err, kProgram + ": Warning: w text\n" + kProgram + ": Error: e 1\n" + kProgram +
                     ": SysError: s\n" + kProgram + ": Fatal: buffer overflow\n");
  EXPECT_EQ(err.find("Origin"), std::string::npos);
}

// The reporter always adds its own newline, so a message that already ends in one leaves an empty
// line after it.
TEST(FailureReporter, MessageEndingInNewlineIsFollowedByAnEmptyLine) {
  std::string err = kittest::CaptureStderr([] { ReportError("x", "cannot start\n"); });
  EXPECT_EQ(err, kProgram + ": Error: cannot start\n\n");
}

}  // namespace
