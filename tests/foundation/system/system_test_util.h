#pragma once

// Helpers of the system-layer tests: fresh temporary directories, a piece of
// a test in a child process with its output, and a started system object.

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "System.h"

namespace systest {

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/quarn-system-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir() {
        if (!path.empty())
            nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }
    const char* c_str() const { return path.c_str(); }

    std::string path;
};

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return;
    if (::write(fd, text.data(), text.size()) < 0) {}
    ::close(fd);
}

struct ChildResult {
    int status;           // exit status, -1 when killed
    std::string output;   // standard output and error together
};

// Runs f in a child with its standard output and error on a pipe; f's
// answer is the exit status unless it exits itself.
inline ChildResult InChild(const std::function<int()>& f) {
    std::fflush(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {-1, ""};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[1]);
        int rc = f();
        std::fflush(nullptr);
        _exit(rc);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[512];
    // The timers' tick may interrupt the waits (it keeps running once a test
    // started it): they are taken up again.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The environment of a started program: QUARN_DIR and HOME in a fresh
// temporary directory, then ETInit with the given arguments.
class StartedSystem {
public:
    explicit StartedSystem(int argc, char** argv) {
        quarn = dir / "quarn";
        home = dir / "home";
        ::mkdir(quarn.c_str(), 0755);
        ::mkdir(home.c_str(), 0755);
        ::setenv("QUARN_DIR", quarn.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("QUaRN_SESSION_ID");
        ::unsetenv("QUaRN_RESOURCE_DIR");
        ETInit(argc, argv);
    }

    TempDir dir;
    std::string quarn;
    std::string home;
};

}  // namespace systest

namespace systest {

// The one started system of this test process (made on first use).
inline StartedSystem& Started() {
    static char* argv[] = {const_cast<char*>("/opt/quarn/bin/system_tests"), const_cast<char*>("--Test.Key=hello"),
                           const_cast<char*>("--Flag"), const_cast<char*>("--"), const_cast<char*>("-o"),
                           const_cast<char*>("value"), const_cast<char*>("-last"), nullptr};
    static StartedSystem started(7, argv);
    return started;
}

}  // namespace systest
