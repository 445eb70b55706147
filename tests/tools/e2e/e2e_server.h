#pragma once

// A parser server process for the end-to-end tests: kit_test_server by
// default, or another parser program, under a program name no other test
// uses, with its standard error in a file of a fresh temporary directory
// that is also its working directory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "protoclient/protoclient.h"

namespace e2etest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline std::chrono::steady_clock::time_point Deadline() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(protoclient::kServerWaitMs);
}

inline void Pause() {
  struct timespec t = {0, 5 * 1000 * 1000};
  nanosleep(&t, nullptr);
}

struct ServerOptions {
  std::string program = KIT_TEST_SERVER;
  // The program name to serve under; empty: a fresh one.
  std::string name;
  bool debug = true;           // QUaRN_PARSER_DEBUG set
  int peer_timeout_ms = 0;     // kit_test_server's bound on waits for a peer; 0: the kit's default
  bool close_standard = false; // start with descriptors 0 to 2 closed
};

class Server {
 public:
  explicit Server(bool debug = true) : Server(WithDebug(debug)) {}
  explicit Server(const ServerOptions& options) {
    char tmpl[] = "/tmp/kit_e2e_XXXXXX";
    dir_ = mkdtemp(tmpl);
    static int counter = 0;
    name_ = options.name;
    if (name_.empty()) name_ = "kite2e" + std::to_string(getpid()) + "n" + std::to_string(++counter);
    path_ = protoclient::SocketPathFor(name_);
    stderr_path_ = dir_ + "/stderr";
    pid_ = fork();
    if (pid_ == 0) {
      if (options.close_standard) {
        for (int fd = 0; fd <= 2; ++fd) close(fd);
      } else {
        int fd = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
      }
      if (options.debug) {
        setenv("QUaRN_PARSER_DEBUG", "1", 1);
      } else {
        unsetenv("QUaRN_PARSER_DEBUG");
      }
      if (options.peer_timeout_ms > 0)
        setenv("KIT_TEST_PEER_TIMEOUT_MS", std::to_string(options.peer_timeout_ms).c_str(), 1);
      setenv("KIT_E2E_DIR", dir_.c_str(), 1);
      // Relative paths the server makes (no generate directory) land here.
      if (chdir(dir_.c_str()) != 0) _exit(126);
      // The name twice: parser programs take it from their own name,
      // kit_test_server from its argument.
      execl(options.program.c_str(), name_.c_str(), name_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Server() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (owns_socket_) unlink(path_.c_str());
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
  }

  // Polls for the listening socket, for at most the client's wait for a
  // server. False when the process ended first.
  bool WaitReady() {
    for (auto deadline = Deadline(); std::chrono::steady_clock::now() < deadline;) {
      if (Exists(path_) && protoclient::IsListening(path_)) return true;
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = status;
        return false;
      }
      Pause();
    }
    return false;
  }

  // Waits (at most the client's wait for a server) for the process to end;
  // its wait status, or -1.
  int WaitExit() {
    if (exited_) return status_;
    for (auto deadline = Deadline(); std::chrono::steady_clock::now() < deadline;) {
      int status;
      pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        exited_ = true;
        status_ = status;
        return status;
      }
      if (got < 0) return -1;
      Pause();
    }
    return -1;
  }

  // The socket file belongs to another server of the same name: leave it.
  void LeaveSocket() { owns_socket_ = false; }

  pid_t pid() const { return pid_; }
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }
  std::string Stderr() const { return ReadFile(stderr_path_); }

 private:
  static ServerOptions WithDebug(bool debug) {
    ServerOptions o;
    o.debug = debug;
    return o;
  }
  std::string dir_, name_, path_, stderr_path_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  bool owns_socket_ = true;
};

}  // namespace e2etest
