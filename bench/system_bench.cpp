// The system layer against the host: FindInPath for names read on standard
// input (bench/system_corpus.sh compares with `command -v`), GetPathInfo over
// a tree compared with stat(2) with the stat cache on and off, and the event
// loop's pipe notifications against a plain poll loop.
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "System.h"

namespace {

// Every path nftw reaches under the root, directories included, in walk order.
std::vector<std::string> gPaths;

int Collect(const char* path, const struct stat*, int, struct FTW*) {
    gPaths.push_back(path);
    return 0;
}

// Walks the root once, then times two passes over all paths, first with the stat cache off and
// then with it on. Each pass visits every path twice, so the second visit can be served from the
// cache. Counts paths where only one of the two calls fails, and paths where both succeed but
// disagree.
int PathInfo(const char* root) {
    nftw(root, Collect, 32, FTW_PHYS);
    for (bool cached : {false, true}) {
        if (cached) gSystem->CacheStat(true);
        long mismatches = 0, failures = 0;
        auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < 2; round++)
            for (const std::string& p : gPaths) {
                unsigned long id = 0;
                long size = 0, mtime = 0;
                unsigned flags = 0;
                struct stat st;
                int rc = gSystem->GetPathInfo(p.c_str(), &id, &size, &flags, &mtime);
                int src = ::stat(p.c_str(), &st);
                if ((rc == 0) != (src == 0)) {
                    failures++;
                    continue;
                }
                if (rc != 0) continue;
                // Expected flags from stat: 1 if any execute bit is set, 2 for a directory, and 4
                // for anything neither directory nor regular file. For example, a 0755 directory
                // gives 3 and a 0644 regular file gives 0.
                unsigned want = ((st.st_mode & 0111) ? 1u : 0u) | (S_ISDIR(st.st_mode) ? 2u : 0u) |
                                (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) ? 4u : 0u);
                // The expected id is the device shifted left 24 bits plus the inode; for example,
                // device 1 and inode 5 give 16777221.
                if (id != (static_cast<unsigned long>(st.st_dev) << 24) + st.st_ino || size != long(st.st_size) ||
                    mtime != long(st.st_mtime) || flags != want)
                    mismatches++;
            }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (cached) gSystem->CacheStat(false);
        std::printf("GetPathInfo cache %s: %zu paths x2, %ld mismatches, %ld failure disagreements, %.1f ms\n",
                    cached ? "on " : "off", gPaths.size(), mismatches, failures, ms);
    }
    return 0;
}

int Find(const char* pathList) {
    std::string name;
    while (std::getline(std::cin, name)) {
        const char* found = gSystem->FindInPath(pathList, name.c_str(), 1);
        // A name that is not found prints with an empty second column.
        std::printf("%s\t%s\n", name.c_str(), found ? found : "");
    }
    return 0;
}

class Echo : public ET_SysEvtHandler {
public:
    // Reads from the pipe's read end and writes each byte back into the same pipe, so every read
    // causes the next notification.
    Echo(int in, int out, long n) : ET_SysEvtHandler(in), out(out), left(n) {}
    void Notify(int, int fd) override {
        char c;
        if (::read(fd, &c, 1) != 1) return;
        // Stops the loop after n reads; the last byte is not written back, so the pipe is left
        // empty.
        if (--left <= 0) {
            gSystem->StopRun();
            return;
        }
        if (::write(out, &c, 1) != 1) gSystem->StopRun();
    }
    int out;
    long left;
};

// One priming byte starts the exchange, then Run dispatches until Echo calls StopRun after n
// notifications. Returns -1 if the pipe or the priming write fails, and setup is not timed.
double LoopRound(long n) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    auto* echo = new Echo(fds[0], fds[1], n);
    gSystem->AddReadHandler(echo);
    if (::write(fds[1], "x", 1) != 1) return -1;
    auto start = std::chrono::steady_clock::now();
    gSystem->Run();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    delete echo;
    ::close(fds[0]);
    ::close(fds[1]);
    return ms;
}

// The same exchange without the event loop: poll with a 100 ms timeout (a timeout just retries),
// read one byte and write it back until n bytes have been read.
double PollRound(long n) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    if (::write(fds[1], "x", 1) != 1) return -1;
    auto start = std::chrono::steady_clock::now();
    for (long left = n; left > 0;) {
        struct pollfd p {fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c;
        if (::read(fds[0], &c, 1) != 1) break;
        if (--left > 0 && ::write(fds[1], &c, 1) != 1) break;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(fds[0]);
    ::close(fds[1]);
    return ms;
}

// Alternates one event-loop round and one poll round, and keeps the best time of each.
int Loop(long n, int rounds) {
    double bestLoop = 1e30, bestPoll = 1e30;
    for (int r = 0; r < rounds; r++) {
        double l = LoopRound(n), p = PollRound(n);
        if (l < bestLoop) bestLoop = l;
        if (p < bestPoll) bestPoll = p;
    }
    std::printf("%ld pipe notifications, best of %d: event loop %.1f ms, plain poll %.1f ms, ratio %.2f\n", n, rounds,
                bestLoop, bestPoll, bestLoop / bestPoll);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s find PATHLIST | pathinfo DIR | loop [N [ROUNDS]]\n", argv[0]);
        return 2;
    }
    // QUARN_DIR is set to /tmp only when unset, and before ETInit runs.
    if (!std::getenv("QUARN_DIR")) ::setenv("QUARN_DIR", "/tmp", 1);
    // ETInit sees only the program name, not the mode arguments.
    char* startArgv[] = {argv[0], nullptr};
    ETInit(1, startArgv);
    std::string mode = argv[1];
    if (mode == "find" && argc > 2) return Find(argv[2]);
    if (mode == "pathinfo" && argc > 2) return PathInfo(argv[2]);
    // Defaults are 100000 notifications and 5 rounds.
    if (mode == "loop") return Loop(argc > 2 ? std::atol(argv[2]) : 100000, argc > 3 ? std::atoi(argv[3]) : 5);
    // An unknown mode, or find or pathinfo without an argument, returns 2 without printing the
    // usage text.
    return 2;
}
