// Signal module: dispositions, a stack of saved signal masks, the clean exit.

#include "kit/signals.h"

#include <signal.h>

#include <cstring>

namespace {
// Saved masks form a stack of at most kMaxMasks entries; sig_PushMask fails beyond that depth.
constexpr int kMaxMasks = 10;
sigset_t g_masks[kMaxMasks];
int g_depth = -1;  // -1 until first use
}  // namespace

bool sig_Install(int sig, SignalHandler handler) {
  if (sig == 0) return false;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // SIGALRM gets no SA_RESTART, so a blocking call it interrupts returns EINTR instead of
  // resuming.
  sa.sa_flags = sig == SIGALRM ? 0 : SA_RESTART;
  // SA_NOCLDSTOP means SIGCHLD arrives when a child ends, not when it stops.
  if (sig == SIGCHLD) sa.sa_flags |= SA_NOCLDSTOP;
  return sigaction(sig, &sa, nullptr) == 0;
}

bool sig_Init() {
  bool ok = sig_Install(SIGHUP, SIG_IGN) && sig_Install(SIGPIPE, SIG_IGN) &&
            sig_Install(SIGTTOU, SIG_IGN);
  // This runs even when an earlier install failed and the && chain skipped SIGPIPE, so SIGPIPE is
  // ignored in every case.
  sig_Install(SIGPIPE, SIG_IGN);
  for (sigset_t& m : g_masks) sigemptyset(&m);
  g_depth = -1;
  return ok;
}

bool sig_Reset(int sig) {
  if (sig == 0) return false;
  // These two dispositions cannot be changed, so they count as reset.
  if (sig == SIGKILL || sig == SIGSTOP) return true;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  return sigaction(sig, &sa, nullptr) == 0;
}

bool sig_ResetAll() {
  bool ok = true;
  // The loop stops at the first failure; higher signals keep their handlers.
  for (int sig = 1; sig <= 31 && ok; ++sig) ok = sig_Reset(sig);
  return ok;
}

bool sig_Cleanup() { return sig_ResetAll(); }

static bool change_mask(int how, int sig) {
  sigset_t set;
  sigemptyset(&set);
  if (sigaddset(&set, sig) != 0) return false;
  return sigprocmask(how, &set, nullptr) == 0;
}

bool sig_Block(int sig) { return change_mask(SIG_BLOCK, sig); }
bool sig_Unblock(int sig) { return change_mask(SIG_UNBLOCK, sig); }

bool sig_PushMask() {
  int depth = g_depth < 0 ? 0 : g_depth;
  if (depth >= kMaxMasks) return false;
  // With a null set, SIG_BLOCK changes nothing and only reads the current mask.
  if (sigprocmask(SIG_BLOCK, nullptr, &g_masks[depth]) != 0) return false;
  g_depth = depth + 1;
  return true;
}

bool sig_PopMask() {
  if (g_depth <= 0) return false;
  --g_depth;
  return sigprocmask(SIG_SETMASK, &g_masks[g_depth], nullptr) == 0;
}

bool sig_Kill(pid_t pid, int sig) { return kill(pid, sig) == 0; }
