// Signal module: dispositions and the stack of saved masks. Tests that change
// dispositions run in a child process.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "kit/signals.h"
#include "kit_util.h"

namespace {

using kittest::InChild;

// A no-op handler; the tests compare a signal's disposition against this function's address to see
// that an install took effect.
void Handler(int) {}

// Only reports the current disposition: with a null new action, sigaction changes nothing and
// fills sa.
struct sigaction Current(int sig) {
  struct sigaction sa;
  sigaction(sig, nullptr, &sa);
  return sa;
}

// Only reads the mask: with a null new set, sigprocmask ignores SIG_BLOCK and writes the current
// mask into set.
bool Blocked(int sig) {
  sigset_t set;
  sigprocmask(SIG_BLOCK, nullptr, &set);
  return sigismember(&set, sig) == 1;
}

// Signal zero is refused in this process. The installs run inside the lambda, and each failed
// check returns its own nonzero code, so a failing status names the check.
TEST(Signals, InstallRefusesSignalZeroAndSetsFlagsPerSignal) {
  EXPECT_FALSE(sig_Install(0, Handler));
  EXPECT_FALSE(sig_Reset(0));
  EXPECT_EQ(InChild([] {
              if (!sig_Install(SIGUSR1, Handler) || !sig_Install(SIGALRM, Handler) ||
                  !sig_Install(SIGCHLD, Handler))
                return 1;
              struct sigaction usr = Current(SIGUSR1), alrm = Current(SIGALRM), chld = Current(SIGCHLD);
              if (usr.sa_handler != Handler || !(usr.sa_flags & SA_RESTART)) return 2;
              // SIGALRM is expected without SA_RESTART, unlike SIGUSR1. A system call interrupted
              // by an alarm therefore returns EINTR instead of resuming.
              if (alrm.sa_flags & SA_RESTART) return 3;
              // SIGCHLD is expected to get SA_NOCLDSTOP on top of SA_RESTART, so children that
              // only stop raise no SIGCHLD.
              if (!(chld.sa_flags & SA_NOCLDSTOP) || !(chld.sa_flags & SA_RESTART)) return 4;
              return 0;
            }),
            0);
}

TEST(Signals, InitIgnoresHangupPipeAndTerminalOutput) {
  EXPECT_EQ(InChild([] {
              // Whatever the test inherited (a shell that started it in the
              // background ignores SIGINT): sig_Init leaves SIGINT as it is.
              sig_Install(SIGINT, Handler);
              // sig_Init must set SIGHUP, SIGPIPE and SIGTTOU to ignore while keeping the SIGINT
              // handler installed just before.
              if (!sig_Init()) return 1;
              for (int sig : {SIGHUP, SIGPIPE, SIGTTOU})
                if (Current(sig).sa_handler != SIG_IGN) return 2;
              return Current(SIGINT).sa_handler == Handler ? 0 : 3;
            }),
            0);
}

TEST(Signals, ResetAllRestoresDefaultsBesideKillAndStop) {
  EXPECT_EQ(InChild([] {
              sig_Install(SIGUSR1, Handler);
              sig_Install(SIGHUP, SIG_IGN);
              sig_Install(SIGTERM, Handler);
              // Signal 31 sits at the top of the 1..31 range checked below, so the check shows the
              // reset reaches the last number.
              sig_Install(31, Handler);  // the last one reset
              if (!sig_ResetAll()) return 1;
              for (int sig = 1; sig <= 31; ++sig) {
                // SIGKILL and SIGSTOP cannot be caught, so the loop skips them. A failure returns
                // 10 plus the signal, e.g. 25 for SIGTERM (15).
                if (sig == SIGKILL || sig == SIGSTOP) continue;
                if (Current(sig).sa_handler != SIG_DFL) return 10 + sig;
              }
              // Resetting SIGKILL and SIGSTOP is expected to report success, even though their
              // dispositions cannot change.
              return sig_Cleanup() && sig_Reset(SIGKILL) && sig_Reset(SIGSTOP) ? 0 : 2;
            }),
            0);
}

TEST(Signals, MaskStackHoldsTenMasks) {
  EXPECT_EQ(InChild([] {
              sig_Init();
              if (sig_PopMask()) return 1;  // nothing saved
              if (!sig_PushMask()) return 2;
              // The block comes after the first push, so the first saved mask lacks SIGUSR1 and
              // every later saved mask has it.
              if (!sig_Block(SIGUSR1) || !Blocked(SIGUSR1)) return 3;
              for (int i = 1; i < 10; ++i)
                if (!sig_PushMask()) return 4;
              // One push here plus the nine in the loop fill the ten slots, so an eleventh push is
              // refused.
              if (sig_PushMask()) return 5;  // the eleventh
              for (int i = 1; i < 10; ++i)
                if (!sig_PopMask() || !Blocked(SIGUSR1)) return 6;
              // The tenth pop gives back the mask saved before the block, so SIGUSR1 is unblocked
              // again.
              if (!sig_PopMask() || Blocked(SIGUSR1)) return 7;  // the first saved mask
              if (sig_PopMask()) return 8;
              if (!sig_Block(SIGUSR2) || !sig_Unblock(SIGUSR2) || Blocked(SIGUSR2)) return 9;
              return 0;
            }),
            0);
}

TEST(Signals, KillSendsTheSignal) {
  EXPECT_EQ(InChild([] {
              sig_Install(SIGUSR1, SIG_IGN);
              // SIGUSR1 is ignored, so sending it to this process is harmless. A negative pid
              // addresses process group 999999, which is expected not to exist, so that send
              // fails.
              return sig_Kill(getpid(), SIGUSR1) && !sig_Kill(-999999, SIGUSR1) ? 0 : 1;
            }),
            0);
}

}  // namespace
