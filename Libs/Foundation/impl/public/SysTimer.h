#pragma once

// Interval timers driven by one process-wide SIGALRM tick of 0.5 seconds: at
// each tick every running AlarmTimer compares its deadline with the time of
// day and tells its listeners once it has passed. A one-shot timer leaves the
// registry when it expires and tells its listeners once; a repeating one
// moves its deadline on by its repeat interval.

#include <ctime>

class SysTimer;

class SysTimerListener {
public:
    virtual ~SysTimerListener() = default;
    virtual void OnTimer(SysTimer* timer) = 0;
};

// Timer states.
enum SysTimerState {
    cTimerNone = 0,
    cTimerNoInterval = 1,
    cTimerOnce = 2,
    cTimerRepeating = 6,
    cTimerReady = 8,
    cTimerExpired = 100   // request code, stored as cTimerReady
};

class SysTimerImpl {
public:
    explicit SysTimerImpl(SysTimer* handle) : handle(handle) {}
    virtual ~SysTimerImpl();
    SysTimerImpl(const SysTimerImpl&) = delete;
    SysTimerImpl& operator=(const SysTimerImpl&) = delete;

    virtual void SetInterval(int ms) = 0;
    virtual int GetInterval() const = 0;
    virtual void SetRepeat(int ms) = 0;
    virtual int GetRepeat() const = 0;
    virtual void SetState(int code) { state = code; }
    virtual int GetState() const { return state; }
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual int Wait(int ms) = 0;
    virtual void AddListener(SysTimerListener* listener);
    virtual void RemoveListener(SysTimerListener* listener);
    virtual void NotifyListeners();

protected:
    struct Node {
        SysTimerListener* listener;
        Node* next;
    };
    SysTimer* handle;
    Node* listeners = nullptr;
    volatile int state = cTimerNoInterval;
};

class AlarmTimer : public SysTimerImpl {
public:
    explicit AlarmTimer(SysTimer* handle) : SysTimerImpl(handle) {}
    ~AlarmTimer() override;

    void SetInterval(int ms) override;
    int GetInterval() const override { return interval; }
    void SetRepeat(int ms) override;
    int GetRepeat() const override { return repeat; }
    void SetState(int code) override;
    // 1 when started, 0 without an interval.
    int Start() override;
    int Stop() override;
    // 1 when the timer expired, -1 when the wait of ms ended first, 0 when
    // the timer is not running once. ms <= 0 waits without a limit.
    int Wait(int ms) override;
    virtual void CheckDeadline(const struct timeval& now);

    // Timers running now (at most kMaxRunning).
    static int RunningCount();
    enum { kMaxRunning = 16 };

private:
    int interval = 0;
    int repeat = 0;
    long deadlineSec = 0;
    long deadlineUsec = 0;
};

// Blocks the tick for the time of a critical section of the event loop.
void BlockTimerSignal();
void UnblockTimerSignal();
// Installs the tick's catcher again once the tick runs (after something
// reset every signal to its default action).
void RestoreTimerCatcher();

class SysTimer {
public:
    SysTimer();
    virtual ~SysTimer();
    SysTimer(const SysTimer&) = delete;
    SysTimer& operator=(const SysTimer&) = delete;

    virtual void SetInterval(int ms) { impl->SetInterval(ms); }
    virtual int GetInterval() const { return impl->GetInterval(); }
    virtual void SetRepeat(int ms) { impl->SetRepeat(ms); }
    virtual int GetRepeat() const { return impl->GetRepeat(); }
    virtual int GetState() const { return impl->GetState(); }
    virtual void AddListener(SysTimerListener* l) { impl->AddListener(l); }
    virtual void RemoveListener(SysTimerListener* l) { impl->RemoveListener(l); }
    virtual int Start() { return impl->Start(); }
    virtual int Stop() { return impl->Stop(); }
    virtual int Wait(int ms) { return impl->Wait(ms); }
    SysTimerImpl* Impl() const { return impl; }

private:
    SysTimerImpl* impl;
};
