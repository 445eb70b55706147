#pragma once

#include <sys/types.h>

// Thin wrappers over the POSIX signal calls; each is true on success.
typedef void (*SignalHandler)(int);

bool sig_Init();                         // ignore SIGHUP, SIGPIPE, SIGTTOU; empty the mask stack
bool sig_Install(int sig, SignalHandler handler);
bool sig_Reset(int sig);
bool sig_ResetAll();
bool sig_Cleanup();
bool sig_Block(int sig);
bool sig_Unblock(int sig);
bool sig_PushMask();                     // at most ten saved masks
bool sig_PopMask();
bool sig_Kill(pid_t pid, int sig);
