#pragma once

// Runs a piece of a test in a child process, for what must not touch this
// process's server, signals or descriptors.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace kittest {

// The child's exit status, or -1 when it did not exit normally.
inline int InChild(const std::function<int()>& f) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(f());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kittest
