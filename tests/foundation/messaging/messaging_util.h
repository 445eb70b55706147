#pragma once

// Helpers of the messaging tests: programs started with their standard output
// on a pipe (the first line tells they are ready) and stopped by the test, the
// process's system object, a fresh session with its broker, and a loop that
// turns until a condition holds.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "System.h"
#include "system/system_test_util.h"

namespace msgtest {

// How long a test waits for the broker or the peer program: the bound only
// ends a hang, and a busy machine may keep another process waiting long.
constexpr int kPeerWaitMs = 120000;

// A program run by the test; stopped with SIGTERM when it goes.
class Program {
public:
    Program(const std::string& path, const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) return;
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            // Never outlives a test that died.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv{const_cast<char*>(path.c_str())};
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            _exit(127);
        }
        ::close(out[1]);
        output = ::fdopen(out[0], "r");
    }
    ~Program() { Stop(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line of its output (without the newline), "" at the end.
    std::string Line() {
        char buffer[256];
        if (output == nullptr || std::fgets(buffer, sizeof buffer, output) == nullptr) return "";
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    // Its exit status; SIGTERM first unless it ended on its own.
    int Stop(bool terminate = true) {
        if (pid > 0) {
            if (terminate) ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = -1;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (output) std::fclose(output);
        output = nullptr;
        return exitStatus;
    }
    int Pid() const { return pid; }

private:
    pid_t pid = -1;
    FILE* output = nullptr;
    int exitStatus = -1;
};

// The system object of the test process, started once, with an installation
// and a home directory that live as long as the process: the preferences
// read there at the start stay usable whatever the tests do.
inline void StartSystemOnce() {
    struct System {
        System() {
            std::string quarn = dir / "quarn", home = dir / "home";
            ::mkdir(quarn.c_str(), 0755);
            ::mkdir(home.c_str(), 0755);
            ::setenv("QUARN_DIR", quarn.c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            static char* argv[] = {const_cast<char*>("messaging_tests"), nullptr};
            if (gSystem == nullptr) ETInit(1, argv);
        }
        systest::TempDir dir;
    };
    static System system;
}

// A session of its own (each with a new id) with its broker running.
class Session {
public:
    Session() {
        StartSystemOnce();
        static int serial = 0;
        id = "msg" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        ::setenv("QUaRN_SESSION_ID", id.c_str(), 1);
        static char* argv[] = {const_cast<char*>("messaging_tests"), nullptr};
        gSystem->GetSessionId(1, argv);
        broker = new Program(QUARN_TEST_BROKER, {"-s", id});
        ready = broker->Line() == "ready";
    }
    ~Session() { delete broker; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string id;
    Program* broker = nullptr;
    bool ready = false;
};

// Turns the event loop until the condition holds (or kPeerWaitMs have gone).
inline bool TurnUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        gSystem->InnerLoop(10);
        gSystem->FlushDeferredDeletes();
    }
    return done();
}

}  // namespace msgtest
