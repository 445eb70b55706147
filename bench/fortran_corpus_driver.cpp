// Sends Fortran files (names read from standard input, one a line) to
// quarn_fortran servers that it starts itself, the way the environment does:
// files ending in .f, .F or .for go to a fixed-form server (a link with
// another base name), the rest to one named quarn_fortran. A server ends
// after its 50th parsed file and is started again for the next one. Checks
// that no server crashes or hangs and that every answer decodes, and prints
// the CPU time of the servers and of this client.
//   usage: fortran_corpus_driver QUARN_FORTRAN WORK_DIR [--empty | --syntax REPORT] [--rules LIST]
//                                [--answers OUTFILE] [--refs DIR] [--server-errors OUTFILE]
//                                [--form fixed|free] [--timing] [--server-cpu N] < file-list
// With --empty every request names one empty file instead, as many times as
// there are files in the list. With --syntax each file's line in REPORT holds
// its "syntax error" count, its name and its first syntax error with the
// expected tokens (tab-separated). With --rules every request names the
// ';'-separated list of source-filter rule files. With --answers the decoded
// answers go to OUTFILE, a line "file PATH" before each (as
// python_corpus_driver writes them, for bench/corpus_answers.py). With --refs
// the cross-reference file of the Nth request (1-based) is moved to DIR/N.ref
// before a file of the same base name can overwrite it. With --server-errors
// what the servers write on standard error goes to OUTFILE, each stretch after
// a line "file PATH" naming the request it came with (else it is dropped).
// With --form every file goes to a server of that form, whatever its name
// ends in. With --timing the client does per request only what an
// environment does: it reads and checks every record and acknowledges, then
// closes without waiting for the server to close first (decoded lines are
// formed only for --answers). With --server-cpu every server runs on that
// processor alone (a benchmark puts the client on another one).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "protoclient/protoclient.h"

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

struct Server {
  std::string link;
  std::string socket;
  pid_t pid = -1;
  int served = 0;
  int starts = 0;
  int bad_exits = 0;
};

// Where the servers' standard error goes: the scratch file of
// --server-errors, else /dev/null.
std::string gErrorsPath = "/dev/null";
// The processor of --server-cpu, or -1.
int gServerCpu = -1;

bool Start(Server* s) {
  s->pid = fork();
  if (s->pid == 0) {
    if (gServerCpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(gServerCpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 1);
    int errors = open(gErrorsPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (errors >= 0) dup2(errors, 2);
    execl(s->link.c_str(), s->link.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ++s->starts;
  s->served = 0;
  // The socket file appears when the server binds, just before it listens;
  // a connection refused in between is tried again (Send). Polling the file
  // is far cheaper than reading the system's socket table.
  struct stat st;
  for (int i = 0; i < 10000; ++i) {
    if (stat(s->socket.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// The exchange; a connection refused by a server that is not listening yet
// is tried again for a while.
protoclient::Exchange Send(const Server& s, const protoclient::Request& request,
                           const protoclient::ExchangeOptions& options) {
  for (int i = 0;; ++i) {
    protoclient::Exchange ex = protoclient::RunRequest(s.socket, request, options);
    bool refused = ex.lines.size() == 1 && ex.lines[0].find("refused") != std::string::npos;
    if (!refused || i == 1000) return ex;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void Reap(Server* s) {
  int status = 0;
  if (s->pid > 0 && waitpid(s->pid, &status, 0) == s->pid) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++s->bad_exits;
      std::fprintf(stderr, "%s ended with status %d\n", s->link.c_str(), status);
    }
  }
  s->pid = -1;
}

bool IsFixed(const std::string& file) {
  for (const char* ext : {".f", ".F", ".for"}) {
    size_t n = std::strlen(ext);
    if (file.size() >= n && file.compare(file.size() - n, n, ext) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool empty = false, timing = false;
  const char* rules = nullptr;
  std::ofstream syntax, answers, server_errors;
  std::string refs_dir;
  int form = 0;  // 0 by the file's name, 1 fixed, 2 free
  bool usage = argc < 3;
  for (int i = 3; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--empty") == 0) {
      empty = true;
    } else if (std::strcmp(argv[i], "--timing") == 0) {
      timing = true;
    } else if (std::strcmp(argv[i], "--rules") == 0 && i + 1 < argc) {
      rules = argv[++i];
    } else if (std::strcmp(argv[i], "--syntax") == 0 && i + 1 < argc) {
      syntax.open(argv[++i]);
    } else if (std::strcmp(argv[i], "--answers") == 0 && i + 1 < argc) {
      answers.open(argv[++i]);
    } else if (std::strcmp(argv[i], "--refs") == 0 && i + 1 < argc) {
      refs_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--server-errors") == 0 && i + 1 < argc) {
      server_errors.open(argv[++i]);
    } else if (std::strcmp(argv[i], "--form") == 0 && i + 1 < argc) {
      ++i;
      form = std::strcmp(argv[i], "fixed") == 0 ? 1 : std::strcmp(argv[i], "free") == 0 ? 2 : -1;
      usage = form < 0;
    } else if (std::strcmp(argv[i], "--server-cpu") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long cpu = std::strtol(argv[++i], &end, 10);
      usage = end == argv[i] || *end != '\0' || cpu < 0 || cpu >= CPU_SETSIZE;
      gServerCpu = static_cast<int>(cpu);
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: fortran_corpus_driver QUARN_FORTRAN WORK_DIR [--empty | --syntax REPORT] [--rules LIST]"
                 " [--answers OUTFILE] [--refs DIR] [--server-errors OUTFILE] [--form fixed|free] [--timing]"
                 " [--server-cpu N]"
                 " < file-list\n");
    return 2;
  }
  const std::string work = argv[2];
  std::vector<std::string> files;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty()) files.push_back(line);
  }
  const std::string empty_file = work + "/empty.f90";
  if (empty) std::ofstream(empty_file, std::ios::binary);

  const std::string tag = std::to_string(getpid());
  // The servers append to the scratch file; after each request the client
  // takes what came since the last one.
  std::ifstream errors_in;
  if (server_errors.is_open()) {
    gErrorsPath = work + "/server-errors." + tag;
    std::ofstream(gErrorsPath, std::ios::binary | std::ios::trunc);
    errors_in.open(gErrorsPath, std::ios::binary);
  }
  size_t index = 0;
  Server fixed, free_form;
  fixed.link = work + "/qfortfixed" + tag;
  free_form.link = work + "/quarn_fortran.b" + tag;
  for (Server* s : {&fixed, &free_form}) {
    unlink(s->link.c_str());
    s->socket = protoclient::SocketPathFor(s->link.substr(s->link.rfind('/') + 1));
    unlink(s->socket.c_str());
    if (symlink(argv[1], s->link.c_str()) != 0) {
      std::perror("symlink");
      return 2;
    }
  }

  protoclient::ExchangeOptions options;
  options.timeout_ms = 30000;  // a hung server shows as a timeout error
  if (timing) {
    options.await_close = false;
    options.keep_lines = answers.is_open();
  }
  size_t failed = 0, lines = 0, fixed_count = 0;
  auto begin = std::chrono::steady_clock::now();
  for (const auto& file : files) {
    bool fixed_form = form == 0 ? !empty && IsFixed(file) : form == 1;
    Server* s = fixed_form ? &fixed : &free_form;
    fixed_count += s == &fixed;
    if (s->pid < 0 && !Start(s)) {
      std::fprintf(stderr, "%s did not start\n", s->link.c_str());
      return 1;
    }
    protoclient::Request request;
    request.generate_dir = work;
    request.comments = 1;
    request.include = true;
    request.options = "-E";
    if (rules != nullptr) request.ignore_strings.push_back(rules);
    request.file_name = empty ? empty_file : file;
    protoclient::Exchange ex = Send(*s, request, options);
    lines += ex.line_count;
    if (!ex.ok) {
      ++failed;
      std::fprintf(stderr, "not decoded completely: %s\n", file.c_str());
      for (const auto& l : ex.lines) {
        if (l.rfind("error", 0) == 0) std::fprintf(stderr, "  %s\n", l.c_str());
      }
    }
    // The server ends after its 50th parsed file; a file it cannot access
    // does not count.
    bool parsed = true;
    for (const auto& m : ex.messages) parsed = parsed && m.find("cannot access file: ") == std::string::npos;
    ++index;
    if (answers.is_open()) {
      answers << "file " << *request.file_name << '\n';
      for (const auto& l : ex.lines) answers << l << '\n';
    }
    if (!refs_dir.empty()) {
      std::string base = request.file_name->substr(request.file_name->rfind('/') + 1);
      std::string from = work + "/" + base + ".ref.V0.31";
      std::string to = refs_dir + "/" + std::to_string(index) + ".ref";
      if (std::rename(from.c_str(), to.c_str()) != 0) unlink(to.c_str());
    }
    if (errors_in.is_open()) {
      errors_in.clear();
      std::string text((std::istreambuf_iterator<char>(errors_in)), std::istreambuf_iterator<char>());
      if (!text.empty()) server_errors << "file " << *request.file_name << '\n' << text;
    }
    if (syntax.is_open()) {
      int errors = 0;
      std::string first;
      for (size_t i = 0; i < ex.messages.size(); ++i) {
        if (ex.messages[i].find("syntax error") == std::string::npos) continue;
        if (errors++ == 0) {
          first = ex.messages[i];
          if (i + 1 < ex.messages.size()) first += " | " + ex.messages[i + 1];
        }
      }
      syntax << errors << '\t' << file << '\t' << first << '\n';
    }
    if (parsed && ++s->served == 50) Reap(s);
    if (s->pid > 0 && kill(s->pid, 0) != 0) Reap(s);
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  for (Server* s : {&fixed, &free_form}) {
    if (s->pid > 0) {
      protoclient::RunStop(s->socket, options);
      Reap(s);
    }
    unlink(s->link.c_str());
  }
  if (errors_in.is_open()) unlink(gErrorsPath.c_str());
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  double server_cpu = Seconds(children.ru_utime) + Seconds(children.ru_stime);
  double client_cpu = Seconds(self.ru_utime) + Seconds(self.ru_stime);
  std::printf("requests: %zu (%zu fixed form)%s%s; answers not decoded completely: %zu; lines: %zu\n", files.size(),
              fixed_count, empty ? ", all of an empty file" : "", rules != nullptr ? ", with rules" : "", failed, lines);
  std::printf("server starts: %d fixed, %d free; abnormal server exits: %d\n", fixed.starts, free_form.starts,
              fixed.bad_exits + free_form.bad_exits);
  std::printf("cpu: servers %.3f s, client %.3f s, together %.3f s; wall %.3f s\n", server_cpu, client_cpu,
              server_cpu + client_cpu, wall);
  return failed == 0 && fixed.bad_exits + free_form.bad_exits == 0 ? 0 : 1;
}
