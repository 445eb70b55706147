// Failure reporting: level words, the ignore and abort levels with default
// preferences, the re-entry guard, the system-error text and the abort path
// without a system object.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Error.h"
#include "SystemSeam.h"
#include "report_capture.h"

// Levels fall into bands: below 1000 is Warning, 1000-1999 Error, 2000-2999 SysError, and 3000 and
// above Fatal. The abort flag is set from 2000 up. errno is cleared before each dispatch.
TEST(ErrorReport, LevelWordsAndAbortFlagFollowTheLevelBands) {
    struct Case {
        int level;
        const char* word;
        bool abortFlag;
    } cases[] = {
        {0, "Warning", false},    {999, "Warning", false}, {1000, "Error", false},  {1999, "Error", false},
        {2000, "SysError", true}, {2999, "SysError", true}, {3000, "Fatal", true}, {5000, "Fatal", true},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        errno = 0;
        // A variadic lambda builds the va_list that DispatchError takes.
        auto dispatch = [](int level, const char* fmt, ...) {
            va_list ap;
            va_start(ap, fmt);
            DispatchError(level, "Origin", fmt, ap);
            va_end(ap);
        };
        dispatch(c.level, "value %d", 7);
        ASSERT_EQ(capture.size(), 1u) << c.level;
        EXPECT_STREQ(ErrorLevelWord(c.level), c.word) << c.level;
        EXPECT_EQ(capture.last().abortFlag, c.abortFlag) << c.level;
        EXPECT_EQ(capture.last().origin, "Origin");
        // SysError messages have the system text appended in parentheses, so only the "value 7 ("
        // prefix is checked, using rfind at position 0.
        if (c.level >= 2000 && c.level < 3000)
            EXPECT_EQ(capture.last().message.rfind("value 7 (", 0), 0u) << capture.last().message;
        else
            EXPECT_EQ(capture.last().message, "value 7");
    }
}

// The default handler prints nothing for the warning and prints the error as "Error in <origin>:
// message" on stderr.
TEST(ErrorReport, DefaultHandlerIsSilentForWarningsAndPrintsErrors) {
    testing::internal::CaptureStderr();
    ReportWarning("Quiet", "not shown %d", 1);
    ReportError("ConnectUnix", "cannot connect to %s", "/tmp/sock");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error in <ConnectUnix>: cannot connect to /tmp/sock\n");
}

// A fatal report prints the message, then "aborting", and exits with status 1.
TEST(ErrorReport, FatalPrintsAbortingAndExitsWithStatusOne) {
    EXPECT_EXIT(ReportFatal("form", "buffer overflow"), testing::ExitedWithCode(1),
                "Fatal in <form>: buffer overflow\naborting\n");
}

TEST(ErrorReport, SysErrorAppendsTheCLibraryTextAndAborts) {
    EXPECT_EXIT(
        {
            int fd = open("/nonexistent-dir-for-test/x", O_RDONLY);
            (void)fd;
            ReportSysError("Open", "cannot open %s", "x");
        },
        testing::ExitedWithCode(1), "SysError in <Open>: cannot open x \\(No such file or directory\\)\naborting\n");
}

// In-range codes give the C library text, while negative or too-large codes give "errno out of
// range" followed by the code.
TEST(ErrorReport, SystemErrorTextOutsideTheTable) {
    EXPECT_STREQ(SystemLastErrorText(2), "No such file or directory");
    EXPECT_STREQ(SystemLastErrorText(-3), "errno out of range -3");
    EXPECT_STREQ(SystemLastErrorText(100000), "errno out of range 100000");
}

namespace {
int gInnerCalls = 0;
// Reports again from inside the handler, to exercise the re-entry guard; gInnerCalls counts how
// many times the handler is entered.
void ReportingHandler(int, bool, const char*, const char*) {
    gInnerCalls++;
    ReportError("Inner", "raised inside the handler");
}
}  // namespace

// Each outer report enters the handler once and the nested report is dropped, so the count is 2.
// SetErrorHandler returns the handler it replaces, which restores the old one.
TEST(ErrorReport, ReportFromInsideAHandlerIsDropped) {
    gInnerCalls = 0;
    ErrorHandlerFunc old = SetErrorHandler(ReportingHandler);
    ReportError("Outer", "first");
    ReportError("Outer", "second");   // the guard is cleared after each report
    EXPECT_EQ(SetErrorHandler(old), &ReportingHandler);
    EXPECT_EQ(gInnerCalls, 2);
    EXPECT_EQ(GetErrorHandler(), old);
}

// A 20000-character message is cut to 8191 characters, and a SysError message stays at 8191 even
// with its appended text.
TEST(ErrorReport, LongMessagesAreCutToTheBuffer) {
    ReportCapture capture;
    std::string longText(20000, 'x');
    ReportError("Long", "%s", longText.c_str());
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message.size(), 8191u);

    errno = ENOENT;
    ReportSysError("Long", "%s", longText.c_str());
    EXPECT_EQ(capture.last().message.size(), 8191u);
}

// Both reports are at level 0, the warning band. ReportMayNotUse takes its argument as the origin.
TEST(ErrorReport, AbstractAndMayNotUseAreWarnings) {
    ReportCapture capture;
    ReportAbstractMethod("Thing::Draw");
    ReportMayNotUse("Thing::Copy");
    ASSERT_EQ(capture.size(), 2u);
    EXPECT_EQ(capture.all()[0].level, 0);
    EXPECT_EQ(capture.all()[0].message, "abstract method called");
    EXPECT_EQ(capture.all()[1].message, "may not use");
    EXPECT_EQ(capture.all()[1].origin, "Thing::Copy");
}

namespace {
bool gAbortHookRan = false;
// Exits with status 3 through _exit, so the flag is set only in the death test's child process.
void AbortHook() {
    gAbortHookRan = true;
    std::fputs("system abort\n", stderr);
    _exit(3);
}
// Supplies text only for code 2 and returns nullptr otherwise, so other codes fall back to the C
// library text.
const char* ErrorTextHook(int err) { return err == 2 ? "from the system object" : nullptr; }
}  // namespace

// Before installation there is no system object and the debug level is -1. After installation, the
// hook's text wins for code 2, code 13 falls back, the debug level reads 0, and a fatal report
// ends through the hook with status 3. A second installation is refused.
TEST(ErrorReport, InstalledSystemObjectProvidesTextAbortAndDebugLevel) {
    EXPECT_FALSE(SystemObjectExists());
    int before = DebugLevel();
    EXPECT_EQ(before, -1);   // no system object: stays unset

    SystemSeamHooks hooks;
    hooks.lastErrorText = ErrorTextHook;
    hooks.abort = AbortHook;
    ASSERT_TRUE(InstallSystemSeam(hooks));
    EXPECT_STREQ(SystemLastErrorText(2), "from the system object");
    EXPECT_STREQ(SystemLastErrorText(13), "Permission denied");   // hook declined
    EXPECT_EQ(DebugLevel(), 0);
    EXPECT_EXIT(ReportFatal("X", "y"), testing::ExitedWithCode(3), "system abort");

    EXPECT_FALSE(InstallSystemSeam(SystemSeamHooks{}));
    // SetDebugLevel returns the previous level, 0.
    EXPECT_EQ(SetDebugLevel(-1), 0);
    EXPECT_FALSE(gAbortHookRan);   // only in the child
}
