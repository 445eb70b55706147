#pragma once

// Starts a fixture server (kit_client_fixture, or another server that takes
// the same "--ready-fd N PROGRAM_NAME" arguments) as a child process under a
// program name unique to this test process, and stops it with the stop code
// when done.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/sockets.h"

namespace kittest {

inline std::string UniqueProgramName(const char* what) {
  static int serial = 0;
  return std::string("kitcl") + what + std::to_string(getpid()) + "x" + std::to_string(++serial);
}

class FixtureServer {
 public:
#ifdef KIT_CLIENT_FIXTURE
  // PROGRAM_NAME as the fixture is started with; the server name the clients
  // use adds the protocol version.
  explicit FixtureServer(const std::string& program) : FixtureServer(program, KIT_CLIENT_FIXTURE) {}
#endif
  // The server at EXECUTABLE; with a STDERR_PATH its standard error goes to
  // that file.
  FixtureServer(const std::string& program, const char* executable, const std::string& stderr_path = "")
      : program_(program) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (!stderr_path.empty()) {
        int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
      }
      std::string fd = std::to_string(ready[1]);
      execl(executable, executable, "--ready-fd", fd.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    char byte = 0;
    ssize_t n;
    do {
      n = read(ready[0], &byte, 1);
    } while (n < 0 && errno == EINTR);
    close(ready[0]);
    listening_ = n == 1;
  }
  ~FixtureServer() {
    if (pid_ > 0) {
      if (!stopped_) StopParser(nullptr, ServerName().c_str());
      Wait();
    }
  }
  bool listening() const { return listening_; }
  std::string ServerName() const { return program_ + "V0.30"; }
  // Waits for the server to end; its exit status, or -1.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    stopped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void MarkStopped() { stopped_ = true; }

 private:
  std::string program_;
  pid_t pid_ = -1;
  bool listening_ = false;
  bool stopped_ = false;
};

}  // namespace kittest
