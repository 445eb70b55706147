// System utilities: formatting and path buffers, path pieces, user and host
// names, processes, command lines, the descriptor table and option scanning.

#include "kit/sysutil.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/report.h"
#include "kit/signals.h"
#include "sysutil_internal.h"

// ------------------------------------------------------- rotating buffers

namespace {

// Each buffer holds 8192 bytes and each result at most 1024 characters plus its NUL, so at least
// seven results of the longest size fit before the buffer wraps over the oldest ones.
constexpr size_t kBufferSize = 8192;
constexpr size_t kMaxResult = 1024;  // characters, without the NUL

struct RotatingBuffer {
  char data[kBufferSize];
  size_t pos = 0;

  // Room for a result of kMaxResult characters and its NUL.
  char* Next() {
    // When fewer than 1025 bytes remain, results start again at 0 and overwrite earlier ones: with
    // 1024-character results the positions are 0, 1025, ... 6150, and the eighth is back at 0. A
    // returned pointer stays valid only until then.
    if (kBufferSize - pos < kMaxResult + 1) pos = 0;
    return data + pos;
  }
  // Skips the result and its NUL; the caller must pass the length actually written, at most
  // kMaxResult.
  void Advance(size_t length) { pos += length + 1; }
};

RotatingBuffer g_form_buffer;
RotatingBuffer g_path_buffer;

bool is_trim_char(char c) { return c == '\b' || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

const char* vform(const char* fmt, va_list ap) {
  char* out = g_form_buffer.Next();
  // vsnprintf returns the full length it needed, so a value above kMaxResult means the text was
  // cut.
  int n = vsnprintf(out, kMaxResult + 1, fmt, ap);
  size_t len = n < 0 ? 0 : static_cast<size_t>(n);
  if (n < 0) out[0] = '\0';
  if (len > kMaxResult) {
    // Cut to what fits; the reporter decides whether the process goes on.
    len = kMaxResult;
    g_form_buffer.Advance(len);
    ReportFatal("form", "buffer overflow");
    return out;
  }
  g_form_buffer.Advance(len);
  return out;
}

const char* form(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const char* r = vform(fmt, ap);
  va_end(ap);
  return r;
}

// Joins the parts with one slash where a part does not already end in one, drops a trailing slash
// unless the result is "/" alone, then trims blanks at both ends, e.g. {"a", "b/"} gives "a/b".
std::string kit::JoinPathNames(std::initializer_list<const char*> parts) {
  std::string s;
  bool first = true;
  for (const char* part : parts) {
    if (!first && !s.empty() && s.back() != '/') s += '/';
    if (part != nullptr) s += part;
    first = false;
  }
  if (!s.empty() && s.back() == '/' && s != "/") s.pop_back();
  size_t b = 0;
  while (b < s.size() && is_trim_char(s[b])) ++b;
  size_t e = s.size();
  while (e > b && is_trim_char(s[e - 1])) --e;
  return s.substr(b, e - b);
}

const char* ConcatPathNames(const char* first, ...) {
  char* out = g_path_buffer.Next();
  size_t len = 0;
  bool overflow = false;
  // Copies at most kMaxResult characters in all; the rest is dropped and noted as an overflow, so
  // the buffer slot is never written past its end.
  auto append = [&](const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (len < kMaxResult)
        out[len++] = text[i];
      else
        overflow = true;
    }
  };
  if (first != nullptr) append(first, strlen(first));
  va_list ap;
  va_start(ap, first);
  // The argument list must end with a null pointer; a slash is added only where the text so far
  // does not end in one, e.g. ("/tmp/", "x", nullptr) gives "/tmp/x".
  while (const char* part = va_arg(ap, const char*)) {
    if (len > 0 && out[len - 1] != '/') append("/", 1);
    append(part, strlen(part));
  }
  va_end(ap);
  if (len > 0 && out[len - 1] == '/' && !(len == 1)) --len;
  out[len] = '\0';
  g_path_buffer.Advance(len);
  // Reported only after the result is terminated and the buffer advanced, so the cut text is still
  // usable if the reporter returns.
  if (overflow) ReportFatal("ConcatPathNames", "buffer overflow");
  return TrimSpace(out);
}

// ------------------------------------------------------------ path pieces

const char* PathBaseName(const char* path) {
  if (path == nullptr) return "";
  // The root keeps "/" as its base name; otherwise everything after the last slash is returned,
  // which is empty for a path ending in '/'.
  if (strcmp(path, "/") == 0) return path;
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

const char* PathDirName(const char* path) {
  // One static string holds the result: each call overwrites the text an earlier call returned.
  static std::string dir;
  const char* slash = path != nullptr ? strrchr(path, '/') : nullptr;
  // No slash gives ".", a slash only at the start gives "/", anything else what precedes the last
  // slash, e.g. "a/b/c" gives "a/b".
  if (slash == nullptr)
    dir = ".";
  else if (slash == path)
    dir = "/";
  else
    dir.assign(path, static_cast<size_t>(slash - path));
  return dir.c_str();
}

const char* PathUnchanged(const char* text) { return text; }

// A text starting with '$' counts as rooted as well as one starting with '/'.
bool IsRootedPath(const char* text) { return text != nullptr && (text[0] == '/' || text[0] == '$'); }

char* TrimSpace(char* text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  while (n > 0 && is_trim_char(text[n - 1])) text[--n] = '\0';
  while (is_trim_char(*text)) ++text;
  return text;
}

const char* system_TmpDirectory() { return "/tmp"; }

const char* system_GetServerPath() {
  static char cache[272];
  if (cache[0] == '\0') {
    // Built once; ConcatPathNames' result lives in the rotating buffer and would be overwritten
    // later, so it is copied into the cache.
    const char* p = ConcatPathNames(system_TmpDirectory(), ".quarndir2", nullptr);
    if (strlen(p) > 270) {
      ReportFatal("system_GetServerPath", "buffer for system_TmpDirectory() too small");
      return p;
    }
    strcpy(cache, p);
  }
  return cache;
}

// ------------------------------------------------------ users, host, time

static const char* copy_out(char* buffer, size_t size, const char* text) {
  // With no buffer the text itself is returned, which may be static storage reused by the next
  // call; a zero size returns the buffer untouched, not even terminated; otherwise the text is cut
  // to size - 1 characters.
  if (buffer == nullptr) return text;
  if (size == 0) return buffer;
  snprintf(buffer, size, "%s", text);
  return buffer;
}

const char* system_UserNameOf(char* buffer, size_t size, int which) {
  static char number[32];
  // which == 1 selects the real user and any other value the effective one; a user without a
  // password entry is given as its number in decimal.
  uid_t uid = which == 1 ? getuid() : geteuid();
  struct passwd* pw = getpwuid(uid);
  if (pw == nullptr) {
    snprintf(number, sizeof number, "%d", static_cast<int>(uid));
    return copy_out(buffer, size, number);
  }
  return copy_out(buffer, size, pw->pw_name);
}

const char* system_UserName(char* buffer, size_t size) { return system_UserNameOf(buffer, size, 0); }

namespace {
struct LoginEntry {
  bool looked_up = false;
  bool found = false;
  std::string name;
  std::string gecos;
};
// The password entry is read once per process and reused even when the lookup failed; the name is
// then the real user id in decimal and, with no GECOS text, the full name equals it.
LoginEntry& login_entry() {
  static LoginEntry entry;
  if (!entry.looked_up) {
    entry.looked_up = true;
    struct passwd* pw = getpwuid(getuid());
    if (pw != nullptr) {
      entry.found = true;
      entry.name = pw->pw_name != nullptr ? pw->pw_name : "";
      entry.gecos = pw->pw_gecos != nullptr ? pw->pw_gecos : "";
    } else {
      entry.name = std::to_string(static_cast<int>(getuid()));
    }
  }
  return entry;
}
}  // namespace

const char* system_LoginName(char* buffer, size_t size) {
  return copy_out(buffer, size, login_entry().name.c_str());
}

const char* system_FullName(char* buffer, size_t size) {
  LoginEntry& e = login_entry();
  return copy_out(buffer, size, e.gecos.empty() ? e.name.c_str() : e.gecos.c_str());
}

const char* system_HostName() {
  static char host[256];
  if (host[0] == '\0') {
    // One byte is kept back and set to NUL, as gethostname need not terminate a cut name; an error
    // or an empty name gives "localhost".
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') strcpy(host, "localhost");
    host[sizeof host - 1] = '\0';
  }
  return host;
}

char* TimeText(char* buffer) {
  time_t now = time(nullptr);
  char tmp[64];
  if (ctime_r(&now, tmp) == nullptr) tmp[0] = '\0';
  size_t n = strlen(tmp);
  if (n > 0 && tmp[n - 1] == '\n') tmp[n - 1] = '\0';
  // ctime_r's text without its newline is 24 characters; at most 25 are copied and index 25 is set
  // to NUL, so buffer must hold at least 26 bytes.
  strncpy(buffer, tmp, 25);
  buffer[25] = '\0';
  return buffer;
}

const char* ShortTime(time_t when) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static char text[64];
  struct tm tm;
  if (localtime_r(&when, &tm) == nullptr) {
    text[0] = '\0';
    return text;
  }
  // Day and month names are fixed English abbreviations whatever the locale; the hour is not
  // padded, the minute is padded to two digits.
  snprintf(text, sizeof text, "%s %s %d %d:%02d", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
           tm.tm_mday, tm.tm_hour, tm.tm_min);
  return text;
}

// -------------------------------------------------------------- processes

// Waits for the child, repeating on interruption: exit status, signal number,
// or -1 when there is no such child.
static int wait_child(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return -1;
}

// Runs exec_program in a child and waits for it with SIGCHLD blocked, so
// that no handler reaps it first: what wait_child makes of its end (127 when
// the program could not be run), or -1 when there is no child.
template <typename F>
static int run_child(F exec_program) {
  // The caller's signal mask is pushed here and popped after the wait, so it is the same on return
  // even when fork fails.
  sig_PushMask();
  sig_Block(SIGCHLD);
  int result = -1;
  pid_t pid = fork();
  if (pid == 0) {
    exec_program();
    // _exit, not exit: the child must not run the parent's exit handlers or flush stdio buffers it
    // inherited.
    _exit(127);
  }
  if (pid > 0) result = wait_child(pid);
  sig_PopMask();
  return result;
}

int kit_system(const char* command) {
  // A null command only asks whether /bin/sh is executable: 1 if so, 0 if not.
  if (command == nullptr) return access("/bin/sh", X_OK) == 0;
  return run_child([command] { execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr)); });
}

int RunCommand(const char* command) { return kit_system(command); }

int RunInBackground(const char* command) {
  // The appended " &" makes the shell start the command and return at once, e.g. "prog -x" becomes
  // "prog -x &"; the result is the shell's status, not the command's.
  std::string line = std::string(command != nullptr ? command : "") + " &";
  return kit_system(line.c_str());
}

int SpawnShell(const char* command, ProcessRecord* rec) {
  rec->pid = -1;
  rec->out = rec->err = nullptr;
  rec->out_fd = rec->err_fd = -1;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int saved_errno = 0;
  auto fail = [&]() {
    saved_errno = errno;
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd >= 0) close(fd);
    errno = saved_errno;
    return -1;
  };
  if (pipe(out_pipe) != 0) return fail();
  if (pipe(err_pipe) != 0) return fail();
  pid_t pid = fork();
  if (pid < 0) return fail();
  if (pid == 0) {
    // In the child the write ends become standard output and error, and all four pipe descriptors
    // are then closed so only 1 and 2 refer to the pipes.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    // After a failed exec the error text goes to the err pipe and the child exits with 1.
    const char* text = strerror(errno);
    ssize_t ignored = write(2, "exec: ", 6);
    ignored = write(2, text, strlen(text));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(1);
  }
  // The parent closes its write ends, so reading out and err sees end of file once every process
  // holding a write end has closed it.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_pipe[1] = err_pipe[1] = -1;
  FILE* out = fdopen(out_pipe[0], "r");
  FILE* err = out != nullptr ? fdopen(err_pipe[0], "r") : nullptr;
  if (out == nullptr || err == nullptr) {
    saved_errno = errno;
    if (out != nullptr) fclose(out); else close(out_pipe[0]);
    close(err_pipe[0]);
    // If either stream cannot be made, the child is killed and reaped so no process is left
    // behind, and the call fails with the fdopen error.
    kill(pid, SIGKILL);
    wait_child(pid);
    errno = saved_errno;
    return -1;
  }
  // On success the caller owns rec and must hand it to WaitProcess, which reaps the child and
  // closes both streams.
  rec->pid = pid;
  rec->out = out;
  rec->err = err;
  rec->out_fd = out_pipe[0];
  rec->err_fd = err_pipe[0];
  return 0;
}

int WaitProcess(ProcessRecord* rec) {
  int result = 0;
  if (rec->pid > 0) {
    result = wait_child(rec->pid);
    rec->pid = -1;
  }
  // Closing a stream closes its descriptor: each descriptor is closed once.
  if (rec->out != nullptr) {
    fclose(rec->out);
    rec->out = nullptr;
    rec->out_fd = -1;
  }
  if (rec->err != nullptr) {
    fclose(rec->err);
    rec->err = nullptr;
    rec->err_fd = -1;
  }
  if (rec->out_fd >= 0) close(rec->out_fd);
  if (rec->err_fd >= 0) close(rec->err_fd);
  rec->out_fd = rec->err_fd = -1;
  return result;
}

void SleepSeconds(int seconds) {
  // The deadline is fixed at the start, so interruptions do not lengthen the sleep: 5 seconds
  // interrupted after 2 wait about 3 more.
  time_t deadline = time(nullptr) + seconds;
  long left = seconds;
  while (left > 0) {
    struct timeval tv = {left, 0};
    // select with no descriptors serves as a timer; 0 means the full time passed.
    if (select(0, nullptr, nullptr, nullptr, &tv) == 0) return;
    if (errno != EINTR) return;
    left = static_cast<long>(deadline - time(nullptr));
  }
}

// poll, not select: a descriptor set holds only descriptors below
// FD_SETSIZE, and a larger descriptor would be written past its end.
int WaitForInput(int fd) {
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, 60000 * 1000);  // rounds of 60000 seconds
    if (n > 0 && (p.revents & POLLNVAL) != 0) {
      errno = EBADF;  // as select reports a descriptor that is not open
      return -1;
    }
    // A timeout or EINTR starts another round, so the call returns only when the descriptor is
    // ready or poll fails.
    if (n > 0) return n;
    if (n < 0 && errno != EINTR) return n;
  }
}

void ExitProgram(int status) { exit(status); }

int ErrorNumber() { return errno; }

long CpuTimeMs() {
  struct tms t;
  times(&t);
  return static_cast<long>((t.tms_utime + t.tms_stime) * 1000 / 60);
}

static int g_argc = 0;
static char** g_argv = nullptr;

// Keeps the pointer, not a copy: argv must outlive every later CopyArg.
void SetArgs(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
}

int ArgCount() { return g_argc; }

bool CopyArg(int index, char* buffer, size_t size) {
  if (index < 0 || index >= g_argc || g_argv == nullptr || g_argv[index] == nullptr) return false;
  copy_out(buffer, size, g_argv[index]);
  return true;
}

// ---------------------------------------------------------- command lines

char** SplitCommandLine(const char* text) {
  size_t cap = 8, n = 0;
  char** vec = static_cast<char**>(malloc(cap * sizeof(char*)));
  if (vec == nullptr) return nullptr;
  vec[0] = nullptr;
  auto push = [&](const std::string& word) -> bool {
    // n + 1 >= cap keeps room for the new word and the null pointer that ends the vector.
    if (n + 1 >= cap) {
      char** grown = static_cast<char**>(realloc(vec, (cap + 8) * sizeof(char*)));
      if (grown == nullptr) return false;
      vec = grown;
      cap += 8;
    }
    char* copy = strdup(word.c_str());
    if (copy == nullptr) return false;
    vec[n++] = copy;
    vec[n] = nullptr;
    return true;
  };
  auto is_sep = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char* p = text != nullptr ? text : "";
  for (;;) {
    while (is_sep(*p)) ++p;
    if (*p == '\0') break;
    std::string word;
    while (*p != '\0' && !is_sep(*p)) {
      // Quotes group blanks into one word and are dropped themselves; inside them a backslash
      // takes the next character literally, and an unclosed quote runs to the end of the text.
      if (*p == '"' || *p == '\'') {
        char quote = *p++;
        while (*p != '\0' && *p != quote) {
          if (*p == '\\' && p[1] != '\0') ++p;
          word += *p++;
        }
        if (*p == quote) ++p;
      } else if (*p == '\\') {
        ++p;
        if (*p != '\0') word += *p++;
      } else {
        word += *p++;
      }
    }
    if (!push(word)) {
      FreeVector(vec);
      return nullptr;
    }
  }
  return vec;
}

char* QuoteForShell(const char* text) {
  // An empty or null text becomes two double quotes, so it survives as an empty word.
  if (text == nullptr || *text == '\0') return strdup("\"\"");
  std::string s;
  for (const char* p = text; *p != '\0'; ++p) {
    if (strchr("\t\n \"'\\", *p) != nullptr) s += '\\';
    s += *p;
  }
  return strdup(s.c_str());
}

char* QuoteVector(char* const* vector) {
  std::string s;
  if (vector != nullptr) {
    for (char* const* w = vector; *w != nullptr; ++w) {
      char* q = QuoteForShell(*w);
      if (q == nullptr) return nullptr;
      if (w != vector) s += ' ';
      s += q;
      free(q);
    }
  }
  // The result is allocated with strdup and the caller frees it; a null or empty vector gives an
  // empty string.
  return strdup(s.c_str());
}

char* QuoteVectorAt(char* const* first) { return QuoteVector(first); }

char** CopyVector(char* const* vector) {
  size_t n = 0;
  if (vector != nullptr)
    while (vector[n] != nullptr) ++n;
  // calloc leaves every slot null, so the terminator is in place and FreeVector can free a partly
  // filled copy.
  char** copy = static_cast<char**>(calloc(n + 1, sizeof(char*)));
  if (copy == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    copy[i] = strdup(vector[i]);
    if (copy[i] == nullptr) {
      FreeVector(copy);
      return nullptr;
    }
  }
  return copy;
}

void FreeVector(char** vector) {
  if (vector == nullptr) return;
  for (char** w = vector; *w != nullptr; ++w) free(*w);
  free(vector);
}

// ------------------------------------------------------ descriptor table

namespace {
struct DescEntry {
  FILE* stream = nullptr;
  bool char_device = false;
};
// Indexed by descriptor; grows with the descriptors in use.
std::vector<DescEntry>& desc_table() {
  // Built on first use with 32 slots, the first three holding the standard streams.
  static std::vector<DescEntry> table = [] {
    std::vector<DescEntry> t(32);
    t[0] = {stdin, false};
    t[1] = {stdout, false};
    t[2] = {stderr, false};
    return t;
  }();
  return table;
}
void enter_desc(int fd, FILE* stream) {
  std::vector<DescEntry>& t = desc_table();
  if (static_cast<size_t>(fd) >= t.size()) t.resize(static_cast<size_t>(fd) + 1);
  // Grows the table to reach fd; whether it is a character or block device is noted now and
  // decides how ReadFileDesc reads it.
  t[static_cast<size_t>(fd)] = {stream, IsCharDevice(fd)};
}
}  // namespace

int OpenInputFile(const char* path) {
  FILE* f = fopen(path, "r");
  if (f == nullptr) return -1;
  int fd = fileno(f);
  enter_desc(fd, f);
  return fd;
}

int OpenOutputFile(const char* path) {
  FILE* f = fopen(path, "w");
  if (f == nullptr) return -1;
  int fd = fileno(f);
  enter_desc(fd, f);
  return fd;
}

int ReadFileDesc(int fd, char* buffer, int size) {
  FILE* f = FileOfDesc(fd);
  if (size <= 0) return 0;
  if (f == nullptr) {
    ssize_t n = read(fd, buffer, static_cast<size_t>(size));
    return n < 0 ? -1 : static_cast<int>(n);
  }
  if (desc_table()[static_cast<size_t>(fd)].char_device) {
    // On a device the stream gives at most one line and at most size - 1 characters of it, since
    // fgets adds a NUL; end of file and an error both give 0.
    if (fgets(buffer, size, f) == nullptr) return 0;
    return static_cast<int>(strlen(buffer));
  }
  return static_cast<int>(fread(buffer, 1, static_cast<size_t>(size), f));
}

int WriteFileDesc(int fd, const char* bytes, int size) {
  if (size <= 0) return 0;
  FILE* f = FileOfDesc(fd);
  if (f == nullptr) {
    ssize_t n = write(fd, bytes, static_cast<size_t>(size));
    return n < 0 ? -1 : static_cast<int>(n);
  }
  return static_cast<int>(fwrite(bytes, 1, static_cast<size_t>(size), f));
}

void CloseFileDesc(int fd) {
  FILE* f = FileOfDesc(fd);
  if (f != nullptr) {
    fclose(f);
    // Only a stream's entry is cleared; a descriptor without one is just closed.
    desc_table()[static_cast<size_t>(fd)] = DescEntry();
  } else if (fd >= 0) {
    close(fd);
  }
}

int RegisterFileDesc(FILE* stream) {
  if (stream == nullptr) return -1;
  int fd = fileno(stream);
  if (fd >= 0) enter_desc(fd, stream);
  return fd;
}

FILE* FileOfDesc(int fd) {
  std::vector<DescEntry>& t = desc_table();
  if (fd < 0 || static_cast<size_t>(fd) >= t.size()) return nullptr;
  return t[static_cast<size_t>(fd)].stream;
}

bool IsCharDevice(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
}

bool IsRegularFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    perror("fstat");
    return false;
  }
  return S_ISREG(st.st_mode);
}

bool system_CopyFile(const char* from, const char* to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // The target is created with mode 0666 less the umask, or truncated if it exists.
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    close(in);
    return false;
  }
  char block[1024];
  ssize_t n;
  bool ok = true;
  while ((n = read(in, block, sizeof block)) > 0) {
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = write(out, block + done, static_cast<size_t>(n - done));
      // A write cut short by a signal is retried, and a partial write continues where it stopped.
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (n < 0) ok = false;
  close(in);
  // An error from closing the target also fails the copy.
  if (close(out) != 0) ok = false;
  return ok;
}

bool system_Rename(const char* from, const char* to) { return rename(from, to) == 0; }

bool system_Touch(const char* path) {
  if (path == nullptr) return false;
  // Run touch directly: the path never passes through a shell, and "--" keeps a
  // leading '-' from being read as an option.
  return run_child([path] { execlp("touch", "touch", "--", path, static_cast<char*>(nullptr)); }) == 0;
}

// --------------------------------------------------------------- options

int SkipOptionBlanks(const char* text, int* index) {
  while (text[*index] == ' ' || text[*index] == '\t') ++*index;
  // The character at the new index is returned as unsigned char, so bytes above 127 are positive
  // and the end of the text gives 0.
  return static_cast<unsigned char>(text[*index]);
}

int ReadDigits(const char* text, int* index, int max_digits) {
  long long value = 0;
  int count = 0;
  while (text[*index] >= '0' && text[*index] <= '9') {
    // Digits past max_digits are still skipped but not added, and the value stops growing once it
    // exceeds INT_MAX.
    if (count < max_digits && value <= INT_MAX) value = value * 10 + (text[*index] - '0');
    ++count;
    ++*index;
  }
  // No digit, or more than max_digits, gives -1 with index already past the digits: with
  // max_digits 3, "1234" gives -1 and "007" gives 7.
  if (count == 0 || count > max_digits) return -1;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
