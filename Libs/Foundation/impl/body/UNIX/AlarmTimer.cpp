// Interval timers on the process-wide SIGALRM tick. The registry is a fixed
// array, so the catcher never allocates; the main program changes it only
// with the tick blocked.
#include <signal.h>
#include <sys/time.h>

#include <cerrno>

#include "SysTimer.h"

namespace {

// Timers the catcher checks on each tick. Only the first gRunningCount slots are in use, and a
// removal fills its gap with the last entry.
AlarmTimer* gRunning[AlarmTimer::kMaxRunning];
volatile int gRunningCount = 0;
// Records whether this code has blocked SIGALRM. A second block or unblock does nothing, so the
// calls do not nest.
volatile bool gBlocked = false;
// Set once the half-second tick and its catcher are in place; nothing clears it.
bool gTickStarted = false;

void Catcher(int) {
    // The interrupted code may be reading errno, and the timer calls below can change it.
    int saved = errno;
    if (gRunningCount > 0) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        int i = 0;
        while (i < gRunningCount) {
            AlarmTimer* t = gRunning[i];
            // Example: with three timers, if slot 0 expires, the timer from slot 2 moves into slot
            // 0, the count drops to two, and slot 0 is checked again.
            t->CheckDeadline(now);
            // An expired one-shot timer left its place to the last one.
            if (i < gRunningCount && gRunning[i] == t) i++;
        }
    }
    errno = saved;
}

bool InstallCatcher() {
    // SIGALRM stays blocked while the catcher runs, so it cannot re-enter. Without SA_RESTART, a
    // tick interrupts slow calls such as sigsuspend.
    struct sigaction sa {};
    sa.sa_handler = Catcher;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGALRM);
    sa.sa_flags = 0;
    return sigaction(SIGALRM, &sa, nullptr) == 0;
}

int IndexOf(const AlarmTimer* t) {
    for (int i = 0; i < gRunningCount; i++)
        if (gRunning[i] == t) return i;
    return -1;
}

// Only with the tick blocked or from the catcher.
void Unregister(const AlarmTimer* t) {
    int i = IndexOf(t);
    if (i < 0) return;
    // The last entry moves into the gap, which takes constant time but does not keep the order of
    // timers.
    gRunning[i] = gRunning[gRunningCount - 1];
    gRunning[gRunningCount - 1] = nullptr;
    gRunningCount = gRunningCount - 1;
}

// Deadline := base + ms, the microseconds carried into the seconds.
void AddMs(long* sec, long* usec, long baseSec, long baseUsec, int ms) {
    // Example: base 10 s 900000 us plus 250 ms gives 10 s 1150000 us, which is carried to 11 s
    // 150000 us.
    long s = baseSec + ms / 1000;
    long u = baseUsec + long(ms % 1000) * 1000;
    if (u >= 1000000) {
        s += u / 1000000;
        u %= 1000000;
    }
    *sec = s;
    *usec = u;
}

bool Reached(const struct timeval& now, long sec, long usec) {
    return now.tv_sec > sec || (now.tv_sec == sec && now.tv_usec >= usec);
}

// Blocks the tick for a scope; nested scopes leave it to the outermost.
class TickBlock {
public:
    // Only a scope that found the tick unblocked unblocks it on exit, so an inner scope cannot
    // release an outer one early.
    TickBlock() : mine(!gBlocked) { if (mine) BlockTimerSignal(); }
    ~TickBlock() { if (mine) UnblockTimerSignal(); }
private:
    bool mine;
};

}  // namespace

void BlockTimerSignal() {
    if (gBlocked) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    gBlocked = true;
}

void UnblockTimerSignal() {
    if (!gBlocked) return;
    // The catcher is put back before unmasking, so a pending tick reaches it even if the
    // disposition was changed while the signal was blocked.
    if (gTickStarted) InstallCatcher();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    gBlocked = false;
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void RestoreTimerCatcher() {
    if (gTickStarted) InstallCatcher();
}

//---- listeners ----------------------------------------------------------------

SysTimerImpl::~SysTimerImpl() {
    while (listeners) {
        Node* next = listeners->next;
        delete listeners;
        listeners = next;
    }
}

void SysTimerImpl::AddListener(SysTimerListener* listener) {
    // A listener already present is not added twice. New ones go to the front, so the newest hears
    // first.
    for (Node* n = listeners; n; n = n->next)
        if (n->listener == listener) return;
    TickBlock block;
    listeners = new Node{listener, listeners};
}

void SysTimerImpl::RemoveListener(SysTimerListener* listener) {
    // The tick is blocked before the walk, so the catcher cannot notify through a node that is
    // being freed.
    TickBlock block;
    for (Node** p = &listeners; *p; p = &(*p)->next)
        if ((*p)->listener == listener) {
            Node* gone = *p;
            *p = gone->next;
            delete gone;
            return;
        }
}

void SysTimerImpl::NotifyListeners() {
    for (Node* n = listeners; n; n = n->next) n->listener->OnTimer(handle);
}

//---- AlarmTimer ------------------------------------------------------------------

AlarmTimer::~AlarmTimer() {
    // Leaving the registry before the object is freed keeps the catcher from touching it.
    TickBlock block;
    Unregister(this);
}

void AlarmTimer::SetInterval(int ms) {
    interval = ms;
    SetState(ms <= 0 ? cTimerNoInterval : cTimerReady);
}

void AlarmTimer::SetRepeat(int ms) {
    repeat = ms;
    // Without an interval of its own, the first expiry uses the repeat period.
    if (interval == 0) interval = ms;
    SetState(interval <= 0 ? cTimerNoInterval : cTimerReady);
}

void AlarmTimer::SetState(int code) {
    // A repeating timer keeps its state when asked to be ready, and an expired state is stored as
    // ready.
    if (state == cTimerRepeating && code == cTimerReady) return;
    state = code == cTimerExpired ? cTimerReady : code;
}

int AlarmTimer::Start() {
    // Starting a timer that is already running keeps its registry slot and only moves its
    // deadline.
    if (state != cTimerReady && state != cTimerOnce && state != cTimerRepeating) return 0;
    {
        TickBlock block;
        if (IndexOf(this) < 0) {
            bool ok = true;
            if (!gTickStarted) {
                struct itimerval tick {};
                // Deadlines are checked only on this half-second tick, so a timer fires up to
                // about 500 ms after its deadline.
                tick.it_interval.tv_usec = 500000;
                tick.it_value.tv_usec = 500000;
                ok = InstallCatcher() && setitimer(ITIMER_REAL, &tick, nullptr) == 0;
                gTickStarted = ok;
            }
            // A seventeenth running timer is refused.
            if (gRunningCount >= kMaxRunning) return 0;
            if (ok) gRunning[gRunningCount++] = this;
        }
        struct timeval now;
        gettimeofday(&now, nullptr);
        AddMs(&deadlineSec, &deadlineUsec, now.tv_sec, now.tv_usec, interval);
        state = repeat != 0 ? cTimerRepeating : cTimerOnce;
    }
    return 1;
}

int AlarmTimer::Stop() {
    if (state == cTimerOnce || state == cTimerRepeating) {
        TickBlock block;
        Unregister(this);
        state = cTimerReady;
    }
    return 1;
}

int AlarmTimer::Wait(int ms) {
    // Only a running one-shot timer can be waited on. It returns 1 when the timer expired, -1 when
    // ms passed first and 0 otherwise; ms of zero or less waits without limit.
    if (state != cTimerOnce) return 0;
    bool limited = ms > 0;
    long endSec = 0, endUsec = 0;
    if (limited) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        AddMs(&endSec, &endUsec, now.tv_sec, now.tv_usec, ms);
    }
    sigset_t none;
    sigemptyset(&none);
    for (;;) {
        if (state == cTimerReady) return 1;
        // The empty mask lets SIGALRM through while waiting. Any caught signal ends the suspend,
        // and the state is then tested again.
        sigsuspend(&none);
        if (state == cTimerReady) return 1;
        if (limited) {
            struct timeval now;
            gettimeofday(&now, nullptr);
            // The limit is tested only after a signal wakes the wait, so it can be overrun by up
            // to one tick.
            if (Reached(now, endSec, endUsec)) return -1;
        }
    }
}

void AlarmTimer::CheckDeadline(const struct timeval& now) {
    if (!Reached(now, deadlineSec, deadlineUsec)) return;
    if (state == cTimerOnce) {
        // Expired: it leaves the registry so that its listeners hear of it once.
        Unregister(this);
        state = cTimerReady;
    } else if (state == cTimerRepeating) {
        // The next deadline is counted from the previous one rather than from now, so ticks add no
        // drift. A late tick advances it by one period only.
        AddMs(&deadlineSec, &deadlineUsec, deadlineSec, deadlineUsec, repeat);
    }
    NotifyListeners();
}

int AlarmTimer::RunningCount() { return gRunningCount; }

//---- SysTimer -------------------------------------------------------------------

SysTimer::SysTimer() : impl(new AlarmTimer(this)) {}
SysTimer::~SysTimer() { delete impl; }
