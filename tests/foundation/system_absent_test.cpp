// A program that never calls ETInit: no system object, and everything that
// would ask it answers as before.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "Directory.h"
#include "SystemSeam.h"
#include "System.h"
#include "report_capture.h"

TEST(SystemAbsent, NothingIsStarted) {
    EXPECT_EQ(gSystem, nullptr);
    EXPECT_FALSE(SystemStarted());
    EXPECT_FALSE(SystemObjectExists());
    EXPECT_STREQ(ProgramName(), "???");
    EXPECT_EQ(ProgramPath(), nullptr);
    EXPECT_EQ(InstallDirectory(), nullptr);
    DirectoryHandle handle;
    handle.Open("/");
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(handle.Next(), nullptr);
}

TEST(SystemAbsent, CheckEnvironmentReportsAndReturns) {
    ReportCapture capture;
    char* argv[] = {const_cast<char*>("prog"), nullptr};
    CheckEnvironment(1, argv);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "ASSERTION failed: gSystem   [Libs/Foundation/impl/body/System, 64]");
    EXPECT_EQ(gSystem, nullptr);
}

TEST(SystemAbsent, InitSystemBeforeETInitEnds) {
    std::fflush(nullptr);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 2);
        InitSystem("prog");
        _exit(0);
    }
    ::close(fds[1]);
    char buffer[128] = {};
    ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(std::string(buffer, n > 0 ? size_t(n) : 0), "--- InitSystem called before ETInit\n");
}
