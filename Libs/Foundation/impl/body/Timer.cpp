// Timer: an event-loop handler on an interval timer.
#include "Timer.h"

#include "OrdColl.h"

ET_DEFINE_CLASS(Timer, ET_SysEvtHandler, "Libs/Foundation/impl/body/Timer", "Libs/Foundation/impl/public/Timer", 19,
                38, false)

Timer::Timer(int intervalMs, bool repeat) : ET_SysEvtHandler(0), interval(intervalMs), repeating(repeat ? 1 : 0) {
    // The timer starts at once, on construction.
    Start();
}

Timer::Timer(const Timer&) : ET_SysEvtHandler(0) { MayNotUse("Timer(const Timer&)"); }

Timer& Timer::operator=(const Timer&) {
    MayNotUse("operator= (const Timer&)");
    return *this;
}

Timer::~Timer() {
    Stop();
    delete timer;
    timer = nullptr;
}

// Registers with gSystem as a timeout handler only if it is not already listed. It creates the
// SysTimer on first use and arms it with the interval, which also serves as the repeat period when
// repeating.
void Timer::Start() {
    fired = false;
    if (gSystem) {
        ET_OrdCollection* list = gSystem->HandlerList(cListTimeout);
        if (list == nullptr || list->FindPtr(this) == nullptr) gSystem->AddTimeoutHandler(this);
    }
    if (timer == nullptr) timer = new SysTimer;
    timer->AddListener(this);
    timer->SetInterval(interval);
    if (IsRepeating()) timer->SetRepeat(interval);
    timer->Start();
}

void Timer::Stop() {
    if (timer) {
        timer->Stop();
        timer->RemoveListener(this);
    }
    if (gSystem) gSystem->RemoveTimeoutHandler(this);
}

void Timer::Restart() {
    fired = false;
    if (timer) timer->Start();
}

// OnTimer only sets fired. The event loop's Notify then runs OnTimeout once per firing, clearing
// the flag first.
void Timer::Notify(int, int) {
    if (!IsFired()) return;
    fired = false;
    OnTimeout();
}

void Timer::OnTimer(SysTimer*) { fired = true; }
