// Progress reporting: the display stays closed for the first 2 seconds.
#include "Progress.h"

// Runs one progress report at a time, marked by the file-wide gActive flag. StartProgress ends any
// run still active, sets the value to 0 or n depending on direction, records the start time from
// gClock and opens the display. SetProgress and StepProgress change the value but call Update only
// once more than 2 clock units have passed; started at 100, the display first shows at 103 and
// then stays shown. SetClock swaps the clock, and null restores time. EndProgress returns whether
// CancelProgress was called.
ET_DEFINE_CLASS(ET_Progress, Object, "Libs/Foundation/impl/body/Progress", "Libs/Foundation/impl/public/Progress", 22,
                14, false)

namespace {

time_t SystemClock() { return time(nullptr); }

time_t (*gClock)() = SystemClock;
bool gActive = false;

}  // namespace

void ET_Progress::SetClock(time_t (*clock)()) { gClock = clock ? clock : SystemClock; }
bool ET_Progress::IsActive() { return gActive; }

ET_Progress* ET_Progress::Default() {
    static ET_Progress progress;
    return &progress;
}

void ET_Progress::StartProgress(const char* text, int n, bool option, bool up) {
    if (gActive) EndProgress();
    cancelled = false;
    gActive = true;
    countUp = up;
    value = up ? 0 : n;
    shown = false;
    startTime = int(gClock());
    total = n;
    SetText(text);
    SetOption(option);
    Open();
}

void ET_Progress::SetProgress(int v) {
    if (!gActive) return;
    value = v;
    if (!shown && int(gClock()) - startTime > 2) shown = true;
    if (shown) Update();
}

void ET_Progress::StepProgress(int n) { SetProgress(countUp ? value + n : value - n); }

bool ET_Progress::EndProgress() {
    Close(true);
    shown = false;
    gActive = false;
    return cancelled;
}

void ET_Progress::CancelProgress() {
    Close(false);
    cancelled = true;
    shown = false;
    gActive = false;
}
