// Children on pseudo-terminals.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "UnixSystem.h"
#include "report_capture.h"
#include "system_test_util.h"

namespace {

// What the child writes until `text` appears in it, or, without text, until
// it closes the terminal; or what it wrote in two minutes, which only bound a
// hang: a busy machine may take long to start a shell.
std::string ReadUntil(ChildProcess* p, const char* text) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (text == nullptr || out.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd fd {p->GetDescriptor(), POLLIN, 0};
        int ready = ::poll(&fd, 1, int(left.count()));
        // The timers' tick may interrupt the wait: it is taken up again.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        long n = p->Read(buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        break;   // end, or EIO once the slave side is closed
    }
    return out;
}

std::string ReadUntilClosed(ChildProcess* p) { return ReadUntil(p, nullptr); }

}  // namespace

TEST(SystemPty, ChildWritesToTheMaster) {
    systest::Started();
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>("test -t 0 && test -t 1 && echo \"tty $(stty size)\""), nullptr};
    std::unique_ptr<ChildProcess> p(gSystem->SpawnOnPty("sh", argv));
    ASSERT_GT(p->GetPid(), 0);
    ASSERT_GE(p->GetDescriptor(), 0);
    EXPECT_TRUE(p->IsTerminal());
    EXPECT_EQ(std::string(static_cast<PtyProcess*>(p.get())->SlavePath()).rfind("/dev/pts/", 0), 0u);
    // The output is passed on unchanged (no newline mapping).
    EXPECT_EQ(ReadUntilClosed(p.get()), "tty 0 0\n");
    int status = 0;
    ASSERT_EQ(::waitpid(p->GetPid(), &status, 0), p->GetPid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    static_cast<PtyProcess*>(p.get())->ChildEnded();

    char chars[7];
    p->GetControlChars(chars);
    EXPECT_EQ(std::string(chars, 7), std::string("\x08\x15\x12\x1A\x03\x1C\x04", 7));
    p->Close();
    EXPECT_EQ(p->GetDescriptor(), -1);
    EXPECT_EQ(p->GetPid(), -1);
    p->SetWindowSize(24, 80);   // nothing without a master
}

TEST(SystemPty, DeletingTerminatesTheGroup) {
    systest::Started();
    // In a child that adopts its orphans, so the shell and its sleeping
    // child can both be waited for. Both ignore the hangup that closing the
    // terminal sends right after the SIGTERM: on a busy machine it could
    // reach them first and end them in its place.
    auto result = systest::InChild([] {
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 2;
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                        const_cast<char*>("trap '' HUP; sleep 30 & echo go; wait"), nullptr};
        auto* p = new PtyProcess("sh", argv);
        if (p->GetPid() <= 0) return 3;
        p->SetWindowSize(30, 100);
        // The shell says "go" once its sleeping child runs: deleting before
        // would leave the group a single process to wait for.
        if (ReadUntil(p, "go").find("go") == std::string::npos) return 6;
        delete p;
        for (int i = 0; i < 2; i++) {
            int status = 0;
            pid_t ended;
            // A signal of the system's (its timers' tick) may interrupt the wait.
            while ((ended = ::waitpid(-1, &status, 0)) < 0 && errno == EINTR) {
            }
            if (ended < 0) return 4;
            if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) return 5;
        }
        return 0;
    });
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST(SystemPty, FailedExecExitsWithTheErrorNumber) {
    systest::Started();
    char* argv[] = {const_cast<char*>("quarn-no-such-program"), nullptr};
    PtyProcess p("quarn-no-such-program", argv);
    ASSERT_GT(p.GetPid(), 0);
    std::string out = ReadUntilClosed(&p);
    EXPECT_NE(out.find("system_tests: exec(\"quarn-no-such-program\") failed: No such file or directory"),
              std::string::npos)
        << out;
    int status = 0;
    ASSERT_EQ(::waitpid(p.GetPid(), &status, 0), p.GetPid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == ENOENT);
    p.ChildEnded();
}

TEST(SystemPty, NoPseudoTerminalLeft) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    systest::Started();
    auto result = systest::InChild([] {
        ReportCapture capture;
        struct rlimit none {3, 3};
        if (::setrlimit(RLIMIT_NOFILE, &none) != 0) return 2;
        char* argv[] = {const_cast<char*>("true"), nullptr};
        PtyProcess p("true", argv);
        if (p.GetPid() != -1 || p.GetDescriptor() != -1) return 3;
        if (capture.size() != 1) return 4;
        if (capture.last().origin != "ptty_spawn_slave") return 5;
        return capture.last().message == "cannot get a new pseudo tty\n" ? 0 : 6;
    });
    EXPECT_EQ(result.status, 0) << result.output;
}
