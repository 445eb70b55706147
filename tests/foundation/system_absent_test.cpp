// A program that never calls ETInit: no system object, and everything that
// would ask it answers as before.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Directory.h"
#include "StreamConnection.h"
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

// Without a system object a request still waits for its reply on the
// connection itself: a reply that is there is taken, and one that never
// comes times out. Run in a child that an alarm ends should a wait never
// end.
TEST(SystemAbsent, RequestsTakeRepliesAndTimeOut) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(120);
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) _exit(2);
        auto* connection = new ET_StreamConnection(fds[0]);
        SetReplyTimeout(100);
        std::string header = "1 2 3 " + std::to_string(-connection->NextSerial());
        header.resize(kMessageHeaderSize, '\0');
        std::string reply = header + std::string("Ok\0", 3);
        if (::write(fds[1], reply.data(), reply.size()) != ssize_t(reply.size())) _exit(3);
        char* answer = nullptr;
        int length = 0;
        if (connection->Request(2, "ask", nullptr, 0, &answer, &length) != 1) _exit(4);
        if (answer == nullptr || std::strcmp(answer, "Ok") != 0 || length != 3) _exit(5);
        std::free(answer);
        answer = nullptr;
        if (connection->Request(2, "again", nullptr, 0, &answer, &length) != 1 || answer != nullptr) _exit(6);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
