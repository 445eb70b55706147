#pragma once

// What the core of the class library needs from the system layer (ET_System,
// gSystem). No program creates the system object, so the core works without
// it: these functions answer the Unix defaults until the system layer installs
// itself with InstallSystemSeam.

struct SystemSeamHooks {
    // Text of the last system error, or null to fall back to the C library.
    const char* (*lastErrorText)(int err) = nullptr;
    // Ends the process at once; null falls back to _exit(1).
    void (*abort)() = nullptr;
};

// Installs the system layer's hooks (or removes them with {}); answers whether
// a system object exists afterwards.
bool InstallSystemSeam(const SystemSeamHooks& hooks);

// True while a system object is installed.
bool SystemObjectExists();

// The last-error text: the system object's when installed, otherwise the C
// library's text for err, or "errno out of range %d" for an unknown number.
// The text stays valid until the next call.
const char* SystemLastErrorText(int err);
// The C library's text for err (or "errno out of range %d"), whatever is
// installed.
const char* SystemErrorTextOf(int err);

// Ends the process at once with status 1, without exit handlers (the system
// object's Abort when installed).
[[noreturn]] void SystemAbort();

// Debug mode of the system layer (off unless a build turns it on); the
// observer machinery of Object prints its warnings only while it is on.
int SystemDebugMode();
int SetSystemDebugMode(int mode);   // answers the previous mode

// Start-up counter: one per live class record.
int SystemStartupCounter();
void SystemStartupCounterAdd(int delta);
