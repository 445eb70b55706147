#pragma once

// Small helpers of the kit's tests: a piece of a test in a child process or in
// a fresh process, and what a printing function writes on a stream.

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

// Runs f in a fresh process of this test program (gtest re-runs the test
// there up to this point) and expects its answer as the exit status: for what
// needs process-wide state that nothing has touched yet (the server, the user
// name looked up once), whatever ran before in this process.
#define KIT_EXPECT_IN_A_FRESH_PROCESS(status, f)                                     \
  do {                                                                               \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                  \
    EXPECT_EXIT(std::_Exit((f)()), ::testing::ExitedWithCode(status), "");           \
  } while (0)

namespace kittest {

// Runs f in a child process, for what must not touch this process's server,
// signals or descriptors. The child's exit status, or -1 when it did not exit
// normally.
inline int InChild(const std::function<int()>& f) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(f());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything write(FILE*) puts on a stream, as one string.
template <typename F>
std::string PrintedBy(F write) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  write(f);
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  return out;
}

}  // namespace kittest
