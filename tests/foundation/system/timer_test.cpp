// Interval timers: states without waiting, and the few waits for real ticks.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>

#include "OrdColl.h"
#include "Timer.h"
#include "report_capture.h"
#include "system_test_util.h"

namespace {

struct Counter : SysTimerListener {
    void OnTimer(SysTimer*) override { count++; }
    int count = 0;
};

struct timeval Later(int seconds) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    now.tv_sec += seconds;
    return now;
}

}  // namespace

TEST(SystemTimers, States) {
    AlarmTimer t(nullptr);
    EXPECT_EQ(t.GetState(), cTimerNoInterval);
    EXPECT_EQ(t.Start(), 0);   // no interval
    EXPECT_EQ(t.GetState(), cTimerNoInterval);
    EXPECT_EQ(t.Wait(10), 0);
    t.SetRepeat(500);
    EXPECT_EQ(t.GetInterval(), 500);
    EXPECT_EQ(t.GetRepeat(), 500);
    EXPECT_EQ(t.GetState(), cTimerReady);
    EXPECT_EQ(t.Start(), 1);
    EXPECT_EQ(t.GetState(), cTimerRepeating);
    t.SetState(cTimerReady);   // a repeating timer stays repeating
    EXPECT_EQ(t.GetState(), cTimerRepeating);
    EXPECT_EQ(t.Wait(10), 0);   // waits only for one-shot timers
    EXPECT_EQ(t.Stop(), 1);
    EXPECT_EQ(t.GetState(), cTimerReady);
    EXPECT_EQ(t.Stop(), 1);
    EXPECT_EQ(t.GetState(), cTimerReady);
    t.SetState(cTimerExpired);
    EXPECT_EQ(t.GetState(), cTimerReady);
    t.SetInterval(0);
    EXPECT_EQ(t.GetState(), cTimerNoInterval);
    EXPECT_EQ(AlarmTimer::RunningCount(), 0);
}

TEST(SystemTimers, ExpiryNotifiesOnceOrRepeats) {
    SysTimer once, again;
    Counter a, b, b2;
    once.AddListener(&a);
    once.AddListener(&a);   // once only
    again.AddListener(&b);
    again.AddListener(&b2);
    once.SetInterval(1000);
    again.SetRepeat(1000);
    ASSERT_EQ(once.Start(), 1);
    ASSERT_EQ(again.Start(), 1);
    EXPECT_EQ(AlarmTimer::RunningCount(), 2);

    auto* onceImpl = static_cast<AlarmTimer*>(once.Impl());
    auto* againImpl = static_cast<AlarmTimer*>(again.Impl());
    onceImpl->CheckDeadline(Later(0));   // not yet
    EXPECT_EQ(a.count, 0);
    onceImpl->CheckDeadline(Later(5));
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(once.GetState(), cTimerReady);
    EXPECT_EQ(AlarmTimer::RunningCount(), 1);   // left the registry

    againImpl->CheckDeadline(Later(5));
    againImpl->CheckDeadline(Later(5));
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(b2.count, 2);
    EXPECT_EQ(again.GetState(), cTimerRepeating);
    again.RemoveListener(&b2);
    again.RemoveListener(&b2);
    againImpl->CheckDeadline(Later(10));
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(b2.count, 2);
    again.Stop();
    EXPECT_EQ(AlarmTimer::RunningCount(), 0);
}

TEST(SystemTimers, SixteenRunAtMost) {
    SysTimer timers[AlarmTimer::kMaxRunning + 1];
    for (auto& t : timers) t.SetInterval(60000);
    for (int i = 0; i < AlarmTimer::kMaxRunning; i++) EXPECT_EQ(timers[i].Start(), 1);
    EXPECT_EQ(timers[AlarmTimer::kMaxRunning].Start(), 0);
    EXPECT_EQ(AlarmTimer::RunningCount(), AlarmTimer::kMaxRunning);
    timers[3].Stop();
    EXPECT_EQ(timers[AlarmTimer::kMaxRunning].Start(), 1);
}

TEST(SystemTimers, TimerHookRunsOnceItFired) {
    systest::Started();
    struct Hooked : Timer {
        Hooked() : Timer(60000, false) {}
        void OnTimeout() override { count++; }
        int count = 0;
    } t;
    EXPECT_EQ(gSystem->HandlerList(cListTimeout)->FindPtr(&t), &t);
    t.Notify(cSysEvtTimeout, 0);
    EXPECT_EQ(t.count, 0);
    t.OnTimer(t.Handle());
    EXPECT_TRUE(t.IsFired());
    t.Notify(cSysEvtTimeout, 0);
    t.Notify(cSysEvtTimeout, 0);
    EXPECT_EQ(t.count, 1);
    EXPECT_FALSE(t.IsRepeating());
    t.Start();   // restarting does not register twice
    EXPECT_EQ(gSystem->HandlerList(cListTimeout)->Size(), 1);
    t.Stop();
    EXPECT_EQ(gSystem->HandlerList(cListTimeout)->Size(), 0);

    ReportCapture capture;
    Timer copy(t);
    ASSERT_GE(capture.size(), 1u);
    EXPECT_EQ(capture.last().origin, "Timer::Timer(const Timer&)");
    copy = t;
    EXPECT_EQ(capture.last().origin, "Timer::operator= (const Timer&)");
}

// The waits below are bounded from above by the ticks they take, not by the
// clock: on a busy machine a tick may come late, or two may come as one, but
// never one more. A timer told at every tick counts them; started before the
// others, it is told of each tick before they are.
TEST(SystemTimers, WaitForRealTicks) {
    SysTimer ticks, shortTimer, longTimer;
    Counter ticked;
    ticks.AddListener(&ticked);
    // The count of ticks when the short timer expired.
    struct : SysTimerListener {
        void OnTimer(SysTimer*) override { at = ticked->count; }
        const Counter* ticked = nullptr;
        int at = -1;
    } expired;
    expired.ticked = &ticked;
    shortTimer.AddListener(&expired);
    ticks.SetRepeat(1);
    shortTimer.SetInterval(1200);
    longTimer.SetInterval(60000);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ticks.Start(), 1);
    ASSERT_EQ(shortTimer.Start(), 1);
    ASSERT_EQ(longTimer.Start(), 1);
    // The wait's own limit ends it at the first tick after 100 ms: the first
    // tick, or the second when the first came sooner.
    EXPECT_EQ(longTimer.Wait(100), -1);
    EXPECT_LE(ticked.count, 2);
    EXPECT_EQ(shortTimer.Wait(0), 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 1.2);
    // Of the ticks every half second, the first after 1.2 s: the third or
    // the fourth.
    EXPECT_GE(expired.at, 1);
    EXPECT_LE(expired.at, 4);
    EXPECT_EQ(shortTimer.GetState(), cTimerReady);
    EXPECT_EQ(shortTimer.Wait(0), 0);
}

TEST(SystemTimers, SleepSeconds) {
    systest::Started();
    SysTimer ticks;
    Counter ticked;
    ticks.AddListener(&ticked);
    ticks.SetRepeat(1);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ticks.Start(), 1);
    EXPECT_EQ(gSystem->SleepSeconds(1), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 1.0);
    // The first tick after a second: the third, or the fourth when one came
    // just as the sleep began.
    EXPECT_LE(ticked.count, 4);
}
