#pragma once

// A timer of the event loop: the tick notes its expiry, and the loop calls
// OnTimeout at its next turn whose wait times out. A one-shot timer calls it
// once; a repeating one after every interval.

#include "SysTimer.h"
#include "System.h"

class Timer : public ET_SysEvtHandler, public SysTimerListener {
    ET_DECLARE_CLASS(Timer)
public:
    explicit Timer(ProtoTag p) : ET_SysEvtHandler(p) {}
    // Starts at once.
    Timer(int intervalMs, bool repeating);
    ~Timer() override;
    Timer(const Timer&);
    Timer& operator=(const Timer&);

    void Notify(int kind, int number) override;
    virtual void Start();
    virtual void Stop();
    virtual void Restart();
    virtual bool IsFired() const { return fired; }
    virtual bool IsRepeating() const { return repeating != 0; }
    virtual void OnTimeout() {}

    void OnTimer(SysTimer* timer) override;
    SysTimer* Handle() const { return timer; }

private:
    int interval = 0;
    volatile bool fired = false;
    int repeating = 0;
    SysTimer* timer = nullptr;
};
