// Defaults of the system layer for a program without a system object.
#include "SystemSeam.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

SystemSeamHooks gHooks;
bool gInstalled = false;
int gDebugMode = 0;
int gStartupCounter = 0;

}  // namespace

bool InstallSystemSeam(const SystemSeamHooks& hooks) {
    gHooks = hooks;
    // A hook set counts as installed when lastErrorText or abort is set.
    gInstalled = hooks.lastErrorText != nullptr || hooks.abort != nullptr;
    return gInstalled;
}

bool SystemObjectExists() { return gInstalled; }

// Falls back to the plain errno text when the hook is missing or returns null.
const char* SystemLastErrorText(int err) {
    if (gInstalled && gHooks.lastErrorText) {
        if (const char* text = gHooks.lastErrorText(err))
            return text;
    }
    return SystemErrorTextOf(err);
}

const char* SystemErrorTextOf(int err) {
    // Shared buffer for unknown numbers; the next such call overwrites it.
    static char text[64];
    const char* desc = err >= 0 ? strerrordesc_np(err) : nullptr;
    if (desc == nullptr) {
        std::snprintf(text, sizeof text, "errno out of range %d", err);
        return text;
    }
    return desc;
}

void SystemAbort() {
    if (gInstalled && gHooks.abort)
        gHooks.abort();
    // Reached without a system object, or when its Abort returned.
    _exit(1);
}

int SystemDebugMode() { return gDebugMode; }

// Returns the previous mode so the caller can restore it.
int SetSystemDebugMode(int mode) {
    int old = gDebugMode;
    gDebugMode = mode;
    return old;
}

int SystemStartupCounter() { return gStartupCounter; }
void SystemStartupCounterAdd(int delta) { gStartupCounter += delta; }
