#pragma once

// A parser server process for end-to-end tests: the real program started
// under a unique base name (a symlink in a fresh temporary directory), driven
// through the protocol test client and stopped when the test ends. Also the
// helpers the tests use to pick records out of an answer and to compute the
// offsets a source gives its words.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protoclient/protoclient.h"

namespace protoclient {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// A value of /proc/PID/status in kB ("VmRSS", "VmHWM"), or -1.
inline long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

class ServerProcess {
 public:
  // Starts `program` linked as <temporary dir>/<prefix><pid>n<serial><suffix>
  // with the arguments, and waits until it listens. The child runs
  // before_exec, when given, just before it becomes the program.
  ServerProcess(const std::string& program, const std::string& prefix,
                const std::vector<std::string>& args = {}, const std::string& suffix = "",
                const std::function<void()>& before_exec = nullptr) {
    char dir_template[] = "/tmp/qservertestXXXXXX";
    char* made = mkdtemp(dir_template);
    if (made == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    dir_ = made;
    static int counter = 0;
    name_ = prefix + std::to_string(getpid()) + "n" + std::to_string(++counter) + suffix;
    program_ = dir_ + "/" + name_;
    if (symlink(program.c_str(), program_.c_str()) != 0) {
      ADD_FAILURE() << "symlink: " << std::strerror(errno);
      return;
    }
    socket_ = SocketPathFor(name_);
    unlink(socket_.c_str());
    // The server uses an existing directory as it is; one made here must be
    // as open as the one the server would make.
    if (mkdir(kServerDir, 0777) == 0) chmod(kServerDir, 01777);

    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0) inotify_add_watch(watch, kServerDir, IN_CREATE | IN_ATTRIB);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (before_exec) before_exec();
      execv(program_.c_str(), argv.data());
      _exit(127);
    }
    // Wait for the socket to listen: woken by the directory's events, and
    // bounded so that a broken start fails instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerWaitMs);
    while (!IsListening(socket_)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ADD_FAILURE() << name_ << " ended at start, status " << status;
        pid_ = -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << name_ << " did not listen on " << socket_;
        break;
      }
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
      }
    }
    if (watch >= 0) close(watch);
  }

  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!socket_.empty()) unlink(socket_.c_str());
    if (!dir_.empty()) {
      std::string cleanup = "rm -rf '" + dir_ + "'";
      if (std::system(cleanup.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }
  }

  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Stops the server with the stop code; it must end with status 0.
  void Stop() {
    ASSERT_GT(pid_, 0);
    Exchange ex = RunStop(socket_, ExchangeOptions());
    EXPECT_TRUE(ex.complete) << JoinLines(ex.lines);
    EXPECT_EQ(WaitExit(), 0);
  }

  // Waits for the server to end by itself; its exit status, or -1 when it
  // did not exit normally.
  int WaitExit() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t done;
    do {
      done = waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
  pid_t pid() const { return pid_; }
  void Signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }

  // Sends the request (its generate directory defaults to the temporary
  // directory) and expects a complete, clean answer.
  Exchange Run(Request request) {
    if (!request.generate_dir) request.generate_dir = dir_;
    Exchange ex = RunRequest(socket_, request, ExchangeOptions());
    EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
    return ex;
  }

  // Writes the text into a file of the temporary directory; its path.
  std::string WriteFile(const std::string& file, const std::string& text) const {
    std::string path = dir_ + "/" + file;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  const std::string& dir() const { return dir_; }
  const std::string& socket() const { return socket_; }
  const std::string& name() const { return name_; }

 private:
  std::string dir_, name_, program_, socket_;
  pid_t pid_ = -1;
};

// The record lines of an answer: everything before the end code.
inline std::vector<std::string> Records(const Exchange& ex) {
  std::vector<std::string> out;
  for (const auto& l : ex.lines) {
    if (l == "end") break;
    out.push_back(l);
  }
  return out;
}

inline std::vector<std::string> RecordsOf(const Exchange& ex, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : Records(ex)) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

// Offset of the nth occurrence of needle: the first character of the source
// is 1 and carriage returns take none.
inline int Off(const std::string& source, const std::string& needle, int nth = 1) {
  size_t at = std::string::npos;
  for (int i = 0; i < nth; ++i) {
    at = source.find(needle, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no " << nth << ". occurrence of " << needle;
      return -1000;
    }
  }
  int offset = 1;
  for (size_t i = 0; i < at; ++i) {
    if (source[i] != '\r') ++offset;
  }
  return offset;
}

inline std::string Span(int begin, int end) { return std::to_string(begin) + ".." + std::to_string(end); }

// "b..e" of the nth occurrence of a name.
inline std::string At(const std::string& source, const std::string& name, int nth = 1) {
  int b = Off(source, name, nth);
  return Span(b, b + static_cast<int>(name.size()) - 1);
}

// A file that a server started by `start` inherits as its standard error:
// descriptor 2 points at it while `start` runs. Removed with the object.
class StderrFile {
 public:
  template <typename Start>
  explicit StderrFile(Start start) {
    char name[] = "/tmp/qservererrXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
      ADD_FAILURE() << "mkstemp: " << std::strerror(errno);
      start();
      return;
    }
    path_ = name;
    std::fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    start();
    dup2(saved, 2);
    close(saved);
    close(fd);
  }
  ~StderrFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  StderrFile(const StderrFile&) = delete;
  StderrFile& operator=(const StderrFile&) = delete;
  // Everything written to it so far.
  std::string Text() const { return path_.empty() ? std::string() : ReadWholeFile(path_); }

 private:
  std::string path_;
};

}  // namespace protoclient
