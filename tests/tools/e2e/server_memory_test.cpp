// The memory of each of the four parser programs after large requests: files
// sent back to back run in the memory the first one took, and an idle server
// gives back what large requests made it take, after every large request,
// also where it cannot read /proc.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

using namespace protoclient;

namespace {

struct Language {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  const char* extension;
  // A file of `units` units that makes the server take some memory for each.
  std::function<std::string(int units)> source;
  // Units of a file that makes the server grow well past the 64 MiB that
  // make it give memory back, and of a smaller one that still does.
  int large_units;
  int smaller_units;
};

std::string Repeat(int count, const std::function<std::string(int)>& unit) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit(i);
  return text;
}

const Language kLanguages[] = {
    {"Fortran", QUARN_FORTRAN_PATH, {"-free"}, "f90",
     [](int units) {
       return Repeat(units, [](int i) {
         std::string n = std::to_string(i);
         return "subroutine s" + n + "(a, b)\n  real :: a, b\n" + Repeat(200, [&](int j) {
                  std::string m = std::to_string(j);
                  return "  x" + m + " = a + b * y" + m + "\n  call t" + std::to_string(j % 7) + "(x" + m + ")\n";
                }) + "end subroutine s" + n + "\n";
       });
     },
     400, 300},
    {"Ada", QUARNADA_PATH, {}, "adb",
     [](int units) {
       return "package body Big is\n" + Repeat(units, [](int i) {
                std::string n = std::to_string(i);
                return "   procedure P" + n + " (A : in out Integer) is\n      X" + n + " : Integer := A;\n   begin\n" +
                       "      X" + n + " := X" + n + " + 1;\n      Q" + n + " (X" + n + ");\n      A := X" + n +
                       ";\n   end P" + n + ";\n";
              }) + "end Big;\n";
     },
     30000, 25000},
    {"Tcl", QUARNITCL_PATH, {}, "tcl",
     [](int units) { return Repeat(units, [](int i) { return "proc p" + std::to_string(i) + " {a} {}\n"; }); },
     60000, 45000},
    {"Python", QUARNPYTHON_PATH, {}, "py",
     [](int units) {
       return Repeat(units, [](int i) {
         std::string n = std::to_string(i);
         return "class C" + n + "(Base" + n + "):\n    def m" + n + "(self, a" + n + "):\n        self.x" + n +
                " = a" + n + "\n        return self.x" + n + "\n";
       });
     },
     160000, 120000},
};

std::string LanguageName(const testing::TestParamInfo<Language>& info) { return info.param.name; }

void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

bool WriteText(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Puts the calling process into a mount namespace of its own whose /proc is
// an empty file system, as in a chroot or a sandbox without /proc; where
// the process may not make one by itself, inside a user namespace that maps
// its own user and group to themselves. False when neither can be made.
bool HideProc() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  // Private first: the empty /proc must not reach the namespace it came from.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") == 0 &&
         access("/proc/self/statm", F_OK) != 0;
}

// Whether this machine lets a process hide /proc (HideProc, tried in a child).
bool CanHideProc() {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(HideProc() ? 0 : 1);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// quarnada keeps no unit between requests: what it holds after one is what
// the request left, as with the other programs. Without /proc, a server that
// cannot be started so ends at once with status 125.
std::unique_ptr<ServerProcess> Start(const Language& language, bool without_proc) {
  return std::make_unique<ServerProcess>(language.program, std::string("kmem") + language.extension, language.args,
                                         "", [without_proc] {
                                           setenv("QUARNADA_CACHE", "0", 1);
                                           if (without_proc && !HideProc()) _exit(125);
                                         });
}

// The project description that lists the file (quarnada's query answer).
std::vector<std::string> Description(const std::string& path) { return {"S R", "F " + path, "M P R", "P P"}; }

Exchange Parse(const ServerProcess& server, const std::string& path) {
  Request request;
  request.generate_dir = server.dir();
  request.file_name = path;
  ExchangeOptions options;
  options.timeout_ms = kServerWaitMs;
  options.query_answer = Description(path);
  return RunRequest(server.socket(), request, options);
}

// A field of /proc/PID/stat, counted from 1 as proc(5) does (10: minor
// faults), or -1.
long StatField(pid_t pid, int field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name, in parentheses, may hold blanks: fields count from after it.
  size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string value;
  for (int i = 3; i <= field && rest >> value; ++i) {
    if (i == field) return std::stol(value);
  }
  return -1;
}

long MinorFaults(pid_t pid) { return StatField(pid, 10); }

// Waits (at most kServerWaitMs) until the server's resident memory is at most
// `bound_kb`; what it is then.
long RssOnceAtMost(pid_t pid, long bound_kb) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerWaitMs);
  long rss = StatusKb(pid, "VmRSS");
  while (rss > bound_kb && std::chrono::steady_clock::now() < deadline) {
    poll(nullptr, 0, 20);
    rss = StatusKb(pid, "VmRSS");
  }
  return rss;
}

// One request over its own connection, taken apart so that the test can look
// at the server between its steps.
class OpenRequest {
 public:
  OpenRequest(const ServerProcess& server, const std::string& path) : path_(path) {
    std::string error;
    conn_ = Connection::Open(server.socket(), kServerWaitMs, &error);
    EXPECT_TRUE(conn_ != nullptr) << error;
    Request request;
    request.generate_dir = server.dir();
    request.file_name = path;
    if (conn_ != nullptr) {
      EXPECT_TRUE(conn_->Send(EncodeRequest(request)));
    }
  }
  // Reads the whole answer. The server then waits for the acknowledgement:
  // the request is over but for it.
  bool ReadAnswer() {
    if (conn_ == nullptr) return false;
    StreamOptions options;
    options.on_query = [this](bool) {
      std::string answer;
      for (const std::string& line : Description(path_)) answer += line + "\n";
      conn_->Send(answer + "N\n");
      return 4;
    };
    return CheckStream(conn_->Source(), options, [](const std::string& line) { ADD_FAILURE() << line; }).complete;
  }
  void Acknowledge() {
    if (conn_ != nullptr) conn_->Send(EncodeAck());
  }

 private:
  std::string path_;
  std::unique_ptr<Connection> conn_;
};

class ServerMemory : public testing::TestWithParam<Language> {
 protected:
  // The server runs where /proc cannot be read.
  virtual bool WithoutProc() const { return false; }

  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine and the servers' pools are "
                    "left out of this build: resident memory and page faults say nothing here";
#endif
    if (WithoutProc() && !CanHideProc())
      GTEST_SKIP() << "this machine lets no process make a mount namespace with an empty /proc";
    const Language& language = GetParam();
    server_ = Start(language, WithoutProc());
    const std::string ext = std::string(".") + language.extension;
    small_ = server_->WriteFile("small" + ext, language.source(3));
    large_ = server_->WriteFile("large" + ext, language.source(language.large_units));
    smaller_ = server_->WriteFile("smaller" + ext, language.source(language.smaller_units));
    ASSERT_TRUE(Parse(*server_, small_).ok);
    fresh_kb_ = StatusKb(server_->pid(), "VmRSS");
    ASSERT_GT(fresh_kb_, 0);
  }

  // The memory of the server once idle must come back to twice that of the
  // fresh server after its small file, with room for what a program keeps
  // of a large file on purpose (quarnada its identifiers, until its cycle
  // ends).
  void ExpectGivenBackOnceIdle(const char* after) {
    const long bound = 2 * fresh_kb_ + 16 * 1024;
    long rss = RssOnceAtMost(server_->pid(), bound);
    EXPECT_LE(rss, bound) << "after " << after << ", resident " << rss << " kB, " << fresh_kb_
                          << " kB when fresh, peak " << StatusKb(server_->pid(), "VmHWM") << " kB";
  }

  // Every large request is given back, not only the first one of a
  // process: after a large file has been given back, a smaller large one and
  // a small one follow.
  void ExpectEveryLargeRequestGivenBack() {
    ASSERT_TRUE(Parse(*server_, large_).ok);
    ASSERT_GT(StatusKb(server_->pid(), "VmHWM") - fresh_kb_, 80 * 1024)
        << "the large file no longer makes the server grow";
    ExpectGivenBackOnceIdle("the large file");
    ASSERT_TRUE(Parse(*server_, smaller_).ok);
    ASSERT_TRUE(Parse(*server_, small_).ok);
    ExpectGivenBackOnceIdle("the large file, a smaller large one and a small one");
  }

  std::unique_ptr<ServerProcess> server_;
  std::string small_, large_, smaller_;
  long fresh_kb_ = 0;
};

// The server looks at what it holds without /proc (the test reads the
// server's memory from its own /proc, where the server's process shows).
class ServerMemoryWithoutProc : public ServerMemory {
 protected:
  bool WithoutProc() const override { return true; }
};

// A large file sent again while its first request is answered: the second
// request runs in the memory the first one took instead of faulting it all
// in again. Once no client comes the memory goes back.
TEST_P(ServerMemory, BackToBackLargeRequestsKeepTheirMemoryUntilIdle) {
  const pid_t pid = server_->pid();
  const long before = MinorFaults(pid);
  OpenRequest first(*server_, large_);
  ASSERT_TRUE(first.ReadAnswer());
  const long after_first = MinorFaults(pid);
  // Queued before the first request ends: no idle moment between the two.
  OpenRequest second(*server_, large_);
  first.Acknowledge();
  ASSERT_TRUE(second.ReadAnswer());
  const long after_second = MinorFaults(pid);
  second.Acknowledge();
  ASSERT_GT(StatusKb(pid, "VmHWM") - fresh_kb_, 80 * 1024) << "the large file no longer makes the server grow";
  const long faults_first = after_first - before;
  const long faults_second = after_second - after_first;
  EXPECT_LT(2 * faults_second, faults_first) << "minor faults of the first request " << faults_first
                                             << ", of the same request right after it " << faults_second;
  ExpectGivenBackOnceIdle("two large requests");
}

TEST_P(ServerMemory, EveryLargeRequestIsGivenBack) { ExpectEveryLargeRequestGivenBack(); }

TEST_P(ServerMemoryWithoutProc, EveryLargeRequestIsGivenBack) { ExpectEveryLargeRequestGivenBack(); }

INSTANTIATE_TEST_SUITE_P(Programs, ServerMemory, testing::ValuesIn(kLanguages), LanguageName);
INSTANTIATE_TEST_SUITE_P(Programs, ServerMemoryWithoutProc, testing::ValuesIn(kLanguages), LanguageName);

}  // namespace
