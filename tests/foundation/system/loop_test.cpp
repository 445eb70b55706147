// The event loop of a started program: descriptors, signals handled in the
// loop and at once, a child's end, poll, pending, timeout and idle handlers,
// deferred deletion and timers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "OrdColl.h"
#include "Timer.h"
#include "system_test_util.h"

using systest::Started;

namespace {

// A handler that runs a function; optionally active only while a test says so.
class FnHandler : public ET_SysEvtHandler {
public:
    // The number goes to the base handler and is the descriptor, signal or process id that the
    // handler is filed under, or 0 for the kinds that need none. The optional `gone` flag lets a
    // test see that the system, not the test, deleted the handler.
    FnHandler(int number, std::function<void(int, int)> f, bool* gone = nullptr)
        : ET_SysEvtHandler(number), f(std::move(f)), gone(gone) {}
    ~FnHandler() override {
        if (gone) *gone = true;
    }
    void Notify(int kind, int number) override { f(kind, number); }
    // Both the test's own switch and the base class must agree. Turning `active` off takes a
    // handler out of further calls while it stays registered; `pend` relies on this to stop after
    // three calls.
    bool IsActive(int kind) override { return active && ET_SysEvtHandler::IsActive(kind); }
    bool active = true;

private:
    std::function<void(int, int)> f;
    bool* gone;
};

// An object for deferred deletion: its flag shows that the loop really deleted it.
class Deleted : public Object {
public:
    explicit Deleted(bool* flag) : flag(flag) {}
    ~Deleted() override { *flag = true; }
    bool* flag;
};

}  // namespace

TEST(SystemLoop, DeliversEveryKindOfEvent) {
    Started();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);

    std::string read;
    int written = 0, polls = 0, pending = 0, timeouts = 0, idles = 0, loopSignals = 0, asyncSignals = 0;
    int childKind = -1, childNumber = 0;
    bool childHandlerGone = false, writerGone = false, deferredGone = false;

    // Data is read on any call, but only what arrives with a read event counts.
    auto* reader = new FnHandler(fds[0], [&](int kind, int fd) {
        char buffer[64];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && kind == cSysEvtRead) read.append(buffer, size_t(n));
    });
    FnHandler* writer = nullptr;
    // `writer` is declared first so that the lambda can capture the pointer it is about to hold.
    writer = new FnHandler(fds[1], [&](int kind, int fd) {
        if (kind != cSysEvtWrite) return;
        if (::write(fd, "ab", 2) == 2) written++;
        // Once is enough: the writer retires and is deleted after the turn.
        writer->Retire();
    }, &writerGone);
    gSystem->AddReadHandler(reader);
    gSystem->AddWriteHandler(writer);

    auto* poll = new FnHandler(0, [&](int kind, int) { polls += kind == cSysEvtPoll; });
    gSystem->AddPollHandler(poll);
    FnHandler* pend = nullptr;
    // Goes inactive on its third poll event, so `pending` must end at exactly 3 however long the
    // loop runs.
    pend = new FnHandler(0, [&](int kind, int) {
        if (kind == cSysEvtPoll && ++pending == 3) pend->active = false;
    });
    gSystem->AddPendingHandler(pend);

    auto* onUsr1 = new FnHandler(SIGUSR1, [&](int kind, int sig) {
        if (kind == cSysEvtSignal && sig == SIGUSR1) loopSignals++;
    });
    auto* onUsr2 = new FnHandler(SIGUSR2, [&](int kind, int sig) {
        if (kind == cSysEvtSignal && sig == SIGUSR2) asyncSignals++;
    });
    gSystem->AddSignalHandler(onUsr1);
    gSystem->AddAsyncSignalHandler(onUsr2);

    std::fflush(nullptr);
    // Flushing first keeps buffered output from being written twice. The child leaves at once
    // through `_exit`, so the test framework's exit code never runs in it.
    pid_t child = ::fork();
    if (child == 0) _exit(3);
    // The handler is added after the fork, so the child may already have ended; the test still
    // expects the loop to report that end.
    auto* onChild = new FnHandler(child, [&](int kind, int pid) {
        childKind = kind;
        childNumber = pid;
    }, &childHandlerGone);
    gSystem->AddProcessHandler(onChild);

    // One signal for the loop, one handled at once.
    ::raise(SIGUSR1);
    ::raise(SIGUSR2);
    // The asynchronous handler has already run inside `raise`, while the loop's handler waits for
    // `Run`.
    EXPECT_EQ(asyncSignals, 1);
    EXPECT_EQ(loopSignals, 0);

    gSystem->DeferDelete(new Deleted(&deferredGone));

    FnHandler* idle = new FnHandler(0, [&](int kind, int) { idles += kind == cSysEvtTimeout; });
    gSystem->AddIdleHandler(idle);
    auto* timeout = new FnHandler(0, [&](int kind, int) {
        timeouts += kind == cSysEvtTimeout;
        // The loop stops only once each kind the test waits for has arrived. The timeout count
        // bounds the run if that never happens.
        bool all = idles > 0 && childNumber != 0 && read == "ab" && loopSignals == 1;
        // A bound on a hang: a busy machine may be slow to end the child.
        if (all || timeouts > 1200) gSystem->StopRun();
    });
    gSystem->AddTimeoutHandler(timeout);

    gSystem->Run();
    EXPECT_FALSE(gSystem->IsRunning());

    EXPECT_EQ(read, "ab");
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(writerGone);
    EXPECT_TRUE(deferredGone);
    EXPECT_EQ(loopSignals, 1);
    EXPECT_EQ(asyncSignals, 1);
    EXPECT_EQ(childKind, cSysEvtChild);
    EXPECT_EQ(childNumber, child);
    EXPECT_TRUE(childHandlerGone);
    // `-1` shows the child was already reaped, so no zombie is left behind.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);   // reaped by the loop
    EXPECT_EQ(pending, 3);
    EXPECT_GE(polls, timeouts);
    // More than 300 ms of timeouts (four turns of 100 ms) before the idle call.
    EXPECT_EQ(idles, 1);
    EXPECT_GE(timeouts, 4);
    EXPECT_TRUE(gSystem->IsIdle());

    // The writer and the child handler are left out: the loop has already deleted them, as their
    // `gone` flags show.
    for (ET_SysEvtHandler* h : {static_cast<ET_SysEvtHandler*>(reader), static_cast<ET_SysEvtHandler*>(poll),
                                static_cast<ET_SysEvtHandler*>(pend), static_cast<ET_SysEvtHandler*>(onUsr1),
                                static_cast<ET_SysEvtHandler*>(onUsr2), static_cast<ET_SysEvtHandler*>(idle),
                                static_cast<ET_SysEvtHandler*>(timeout)})
        delete h;
    // Deleting a handler must also take it out of its list; every list except the signal list is
    // expected to be empty.
    for (int list = 0; list < cHandlerLists; list++)
        if (list != cListSignal) { EXPECT_EQ(gSystem->HandlerList(SysHandlerList(list))->Size(), 0) << list; }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SystemLoop, HeldTimeoutsAndHighDescriptors) {
    Started();
    int timeouts = 0;
    auto* timeout = new FnHandler(0, [&](int, int) { timeouts++; });
    gSystem->AddTimeoutHandler(timeout);
    // While held, a turn of the loop tells the timeout handlers nothing.
    gSystem->HoldTimeouts();
    gSystem->InnerLoop(1);
    EXPECT_EQ(timeouts, 0);
    gSystem->ReleaseTimeouts();
    // The second release finds no hold left, and the hold count stays at 0.
    gSystem->ReleaseTimeouts();   // never below 0
    EXPECT_EQ(gSystem->TimeoutHold(), 0);
    gSystem->InnerLoop(1);
    EXPECT_EQ(timeouts, 1);
    // A zero timeout tells no timeout handler.
    gSystem->InnerLoop(0);
    EXPECT_EQ(timeouts, 1);
    delete timeout;

    // Descriptors beyond 1024 are waited for like any other.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct rlimit limit;
    // The soft limit is raised only when the hard limit allows it, so that a descriptor above 1500
    // can exist; if it still cannot, the test is skipped.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 2048 && limit.rlim_max >= 2048) {
        limit.rlim_cur = 2048;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    int high = ::fcntl(fds[0], F_DUPFD, 1500);
    if (high < 0) GTEST_SKIP() << "no descriptor above 1500";
    ASSERT_EQ(::write(fds[1], "z", 1), 1);
    int got = -1;
    auto* reader = new FnHandler(high, [&](int, int fd) {
        char c;
        if (::read(fd, &c, 1) == 1) got = fd;
    });
    gSystem->AddReadHandler(reader);
    gSystem->InnerLoop(1000);
    EXPECT_EQ(got, high);
    // `false` means ready. The byte has been consumed, so `high` answers true at once, while the
    // write end is writable at once.
    EXPECT_FALSE(gSystem->CanRead(fds[1], -1));
    EXPECT_TRUE(gSystem->CanRead(high, 0));
    EXPECT_FALSE(gSystem->CanWrite(fds[1], 0));
    delete reader;
    ::close(high);
    ::close(fds[0]);
    ::close(fds[1]);
}

namespace {

// Counts each time the timer tells its hook.
class CountingTimer : public Timer {
public:
    CountingTimer(int ms, bool repeating) : Timer(ms, repeating) {}
    void OnTimeout() override { count++; }
    int count = 0;
};

}  // namespace

TEST(SystemLoop, TimersFireInTheLoop) {
    Started();
    CountingTimer once(600, false);
    CountingTimer again(500, true);
    auto* stop = new FnHandler(0, [&](int, int) {
        // The loop ends after the third repeat, which at 500 ms comes after the one-shot's 600 ms.
        if (again.count >= 3) gSystem->StopRun();
    });
    gSystem->AddTimeoutHandler(stop);
    gSystem->Run();
    delete stop;
    // The one-shot timer told its hook once, though ticks went on.
    EXPECT_EQ(once.count, 1);
    EXPECT_EQ(again.count, 3);
    EXPECT_FALSE(once.IsFired());
    once.Stop();
    again.Stop();
    // Stopping both timers and deleting `stop` leave the timeout list empty.
    EXPECT_EQ(gSystem->HandlerList(cListTimeout)->Size(), 0);
}
