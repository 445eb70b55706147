// The Unix system object: event loop over poll, signals, child ends, files,
// paths, users, environment, the stat cache and the sockets of the kit.
#include "UnixSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Error.h"
#include "OrdColl.h"
#include "PrefAccess.h"
#include "SysTimer.h"
#include "SystemSeam.h"
#include "kit/signals.h"
#include "kit/sockets.h"
#include "kit/sysutil.h"

ET_DEFINE_CLASS(ZombieHandler, ET_SysEvtHandler, "Libs/Foundation/impl/body/UNIX/UnixSystem",
                "Libs/Foundation/impl/body/UNIX/UnixSystem", 80, 74, false)

namespace {

constexpr int kPathMax = 1024;
// Milliseconds of timed-out polls, added up, after which idle handlers are told once.
constexpr int kIdleThreshold = 300;

bool NonEmpty(const char* text) { return text != nullptr && *text != '\0'; }

//---- signals -----------------------------------------------------------------------

volatile sig_atomic_t gSignalPending = 0;
// Set by the catcher with one flag per signal number, and cleared by DispatchSignals as each
// signal is passed on.
volatile sig_atomic_t gSignalSeen[NSIG];

// Each active handler whose signal was seen gets it. The flag is cleared first, so a signal seen
// once reaches only the first such handler for its number.
void DispatchSignals(ET_OrdCollection* list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->Size(); i++) {
        auto* h = static_cast<ET_SysEvtHandler*>(list->At(i));
        int sig = h->GetNumber();
        if (sig <= 0 || sig >= NSIG || !gSignalSeen[sig] || !h->IsActive(cSysEvtSignal)) continue;
        gSignalSeen[sig] = 0;
        h->Notify(cSysEvtSignal, sig);
    }
}

void SignalCatcher(int sig) {
    int saved = errno;
    if (sig > 0 && sig < NSIG) gSignalSeen[sig] = 1;
    gSignalPending = 1;
    // Handlers on the async list are notified here, inside the catcher. The others wait for
    // InnerLoop, which tests gSignalPending.
    if (gSystem) DispatchSignals(gSystem->HandlerList(cListAsyncSignal));
    errno = saved;
}

void InstallSignalCatcher(int sig) {
    if (sig <= 0 || sig >= NSIG) return;
    struct sigaction sa {};
    sa.sa_handler = SignalCatcher;
    sigemptyset(&sa.sa_mask);
    // SIGALRM gets no SA_RESTART, so it can break a blocking call. SA_NOCLDSTOP keeps stopped
    // children from raising SIGCHLD.
    sa.sa_flags = sig == SIGALRM ? 0 : SA_RESTART;
    if (sig == SIGCHLD) sa.sa_flags |= SA_NOCLDSTOP;
    sigaction(sig, &sa, nullptr);
}

//---- stat cache ---------------------------------------------------------------------

constexpr unsigned kCacheEntries = 2477;

// One slot of the stat cache. A slot also records a failed stat with its errno, so a repeated test
// of a missing file stays off the disk.
struct CacheEntry {
    char path[kPathMax];
    struct stat st;
    int rc;
    int err;
};

CacheEntry* gCache = nullptr;
int gHits = 0;
int gDiskCalls = 0;

// A change of the file system through the system object drops every cached
// answer, so that no later test sees the state before the change.
void ForgetCachedStats() {
    if (gCache) std::memset(static_cast<void*>(gCache), 0, kCacheEntries * sizeof(CacheEntry));
}

int CachedStat(const char* path, struct stat* st) {
    CacheEntry* entry = nullptr;
    if (gCache) {
        unsigned sum = 0;
        // The slot is the sum of the path's bytes, read as signed, modulo 2477: "ab" gives 97 + 98
        // = 195. Paths with the same sum share a slot, and the newer answer replaces the older.
        for (const char* p = path; *p; p++) sum += unsigned(int(static_cast<signed char>(*p)));
        entry = &gCache[sum % kCacheEntries];
        if (std::strcmp(entry->path, path) == 0) {
            *st = entry->st;
            errno = entry->err;
            gHits++;
            if (StatDebugging()) std::printf("stat from cache    (%s)\n", path);
            return entry->rc;
        }
    }
    if (StatDebugging()) std::printf("stat from disk    (%s)\n", path);
    gDiskCalls++;
    int rc = ::stat(path, st);
    int err = errno;
    // With the cache off, entry is null and the answer is not kept.
    if (entry) {
        std::snprintf(entry->path, sizeof entry->path, "%s", path);
        entry->st = *st;
        entry->rc = rc;
        entry->err = err;
    }
    errno = err;
    return rc;
}

// The access test on permission bits, through the cache; -1 with errno set.
int AccessTest(const char* path, int mode) {
    // The effective ids and up to 32 supplementary groups are read on the first test and kept for
    // the life of the process.
    static bool noted = false;
    static uid_t euid;
    static gid_t egid;
    static gid_t groups[32];
    static int ngroups = 0;
    struct stat st;
    if (CachedStat(path, &st) == 0) {
        // Mode 0 only asks whether the path exists.
        if (mode == 0) return 0;
        if (!noted) {
            euid = geteuid();
            egid = getegid();
            ngroups = getgroups(32, groups);
            if (ngroups < 0) ngroups = 0;
            noted = true;
        }
        // Only one triplet applies: the owner bits when the effective uid owns the file, else the
        // group bits for a member, else the others bits.
        int shift = 0;   // others
        if (st.st_uid == euid) {
            shift = 6;
        } else {
            bool member = st.st_gid == egid;
            for (int i = 0; !member && i < ngroups; i++) member = groups[i] == st.st_gid;
            if (member) shift = 3;
        }
        for (int bit : {4, 2, 1}) {
            // Example: mode 6 from a group member on a 0640 file tests 4<<3 = 040, which is set,
            // then 2<<3 = 020, which is clear, so the test fails.
            if ((mode & bit) && !(st.st_mode & (mode_t(bit) << shift))) {
                errno = EPERM;
                return -1;
            }
        }
        return 0;
    }
    if (StatDebugging()) std::printf("access  (%s)\n", path);
    gDiskCalls++;
    // When stat fails, the real access call decides, so errno comes from the system.
    return ::access(path, mode);
}

//---- text rings ------------------------------------------------------------------------

const char* RingCopy(const char* text, size_t n) {
    // Returned texts live in 100 rotating slots. Each stays valid until 100 later calls have come
    // round to reuse its slot.
    static std::string ring[100];
    static int next = 0;
    std::string& slot = ring[next];
    next = (next + 1) % 100;
    slot.assign(text, n);
    return slot.c_str();
}

char gSessionId[80];
bool gHaveSessionId = false;

}  // namespace

const char* SessionId() { return gHaveSessionId ? gSessionId : nullptr; }

// Accepts 1 to 64 letters, digits, '_', '-' or '.', not starting with '-' or '.', so the id adds
// no path separator to the names built from it.
bool IsPlainSessionId(const char* id) {
    if (!NonEmpty(id) || id[0] == '-' || id[0] == '.') return false;
    size_t n = 0;
    for (const char* p = id; *p; p++, n++) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return n <= 64;
}

int StatCacheHits() { return gHits; }
int StatCacheDiskCalls() { return gDiskCalls; }

// The login name is looked up once. A caller's buffer receives a copy and needs room for up to 64
// bytes, terminator included.
const char* qu_cuserid(char* buffer) {
    static char name[64];
    static bool known = false;
    if (!known) {
        system_LoginName(name, sizeof name);
        known = true;
    }
    if (buffer) {
        std::strcpy(buffer, name);
        return buffer;
    }
    return name;
}

char* qu_getwd(char* buffer) {
    if (::getcwd(buffer, kPathMax) != nullptr) return buffer;
    // On failure the buffer holds the error text instead, which Init reports.
    std::snprintf(buffer, kPathMax, "%s", std::strerror(errno));
    return nullptr;
}

const char* UserHomeDirectory(const char* user) {
    // One static buffer serves every call, so each result replaces the previous one.
    static char home[kPathMax];
    struct passwd* pw = user ? getpwnam(user) : nullptr;
    if (pw == nullptr || pw->pw_dir == nullptr) return nullptr;
    std::snprintf(home, sizeof home, "%s", pw->pw_dir);
    return home;
}

const char* UserFullName() {
    static char full[256];
    static bool known = false;
    if (!known) {
        struct passwd* pw = getpwuid(getuid());
        std::snprintf(full, sizeof full, "%s", pw && pw->pw_gecos ? pw->pw_gecos : "");
        known = true;
    }
    return full;
}

//---- InitSystem --------------------------------------------------------------------------

namespace {

const char* SeamErrorText(int err) {
    // The system object reads errno, so the code is placed there first.
    errno = err;
    return gSystem ? gSystem->LastErrorText() : nullptr;
}

[[noreturn]] void SeamAbort() {
    if (gSystem) gSystem->Abort();
    _exit(1);
}

}  // namespace

void InitSystem(const char* argv0) {
    // A second call changes nothing.
    if (gSystem) return;
    if (!SystemStarted()) {
        std::fputs("--- InitSystem called before ETInit\n", stderr);
        _exit(1);
    }
    auto* sys = new UnixSystem;
    // gSystem is set before Init runs, so code reached from Init finds the system object.
    gSystem = sys;
    // Init returns true on failure, which ends the process here.
    if (sys->Init()) {
        std::fputs("can't init operating system\n", stderr);
        _exit(1);
    }
    SystemSeamHooks hooks;
    hooks.lastErrorText = SeamErrorText;
    hooks.abort = SeamAbort;
    InstallSystemSeam(hooks);
    if (argv0) SetProgramName(sys->BaseName(argv0));
    // The program path is looked up by its base name along PATH. With no PATH, the working
    // directory is searched.
    SetProgramPath(sys->FindInPath(std::getenv("PATH"), ProgramName(), 0));
    sock_Init();
    // Socket files live under ServerDirectory, and the process does not go on without it.
    if (sock_SetDirectory(sys->ServerDirectory()) != 0) {
        std::fprintf(stderr, "%s: Error initializing socketlibrary: %s\n", ProgramName(), sock_ErrorText());
        _exit(1);
    }
}

//---- UnixDirectory ------------------------------------------------------------------------

UnixDirectory::UnixDirectory(const char* path) : dir(path ? ::opendir(path) : nullptr) {}

UnixDirectory::~UnixDirectory() {
    if (dir) ::closedir(dir);
}

const char* UnixDirectory::Next() {
    if (dir == nullptr) return nullptr;
    struct dirent* entry = ::readdir(dir);
    // The name points into the directory stream's storage and is valid only until the next call.
    return entry ? entry->d_name : nullptr;
}

void DirectoryHandle::Open(const char* path) {
    // Any directory opened before is closed first.
    delete dir;
    dir = gSystem ? gSystem->OpenDirectory(path) : nullptr;
}

DirectoryHandle::~DirectoryHandle() {
    delete dir;
    dir = nullptr;
}

//---- ZombieHandler ----------------------------------------------------------------------------

void ZombieHandler::Notify(int, int) {
    pid_t pid;
    int status;
    // Every ended child is reaped without blocking, since one SIGCHLD can stand for several ends.
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
        // With no process list, the child is still reaped, just not reported.
        if (processes == nullptr) continue;
        // Matches are gathered before any is notified, so handlers are not called while the list
        // is being walked and retired.
        std::vector<ET_SysEvtHandler*> ended;
        for (int i = 0; i < processes->Size(); i++) {
            auto* h = static_cast<ET_SysEvtHandler*>(processes->At(i));
            if (h->GetNumber() == pid) ended.push_back(h);
        }
        for (ET_SysEvtHandler* h : ended) {
            h->Notify(cSysEvtChild, pid);
            h->Retire();
        }
    }
}

//---- UnixSystem ------------------------------------------------------------------------------------

UnixSystem::UnixSystem() : ET_System("UNIX"), workDir(new char[kPathMax]) { workDir[0] = '\0'; }

UnixSystem::~UnixSystem() {
    delete[] workDir;
    workDir = nullptr;
    sig_ResetAll();
    // The tick of the interval timers never stops: it keeps its catcher, or
    // its next expiry would end the process.
    RestoreTimerCatcher();
    sock_Cleanup();
}

bool UnixSystem::Init() {
    // Returns true on failure. The base class is set up first, and its failure is passed on.
    if (ET_System::Init()) return true;
    sig_Init();
    char buffer[kPathMax];
    bool usable = qu_getwd(buffer) != nullptr;
    if (!usable) {
        ReportWarning("UnixSystem::Init", "%s\n", buffer);
    } else if (AccessTest(buffer, 4) != 0) {
        ReportSysError("UnixSystem::Init", "cannot read \"./\"");
        usable = false;
    }
    if (usable) {
        const char* pwd = std::getenv("PWD");
        struct stat a, b;
        // PWD is preferred when it names the same directory as getcwd, with the same device and
        // inode, so a path spelt through symbolic links is kept.
        if (NonEmpty(pwd) && std::strlen(pwd) < size_t(kPathMax) && ::stat(pwd, &a) == 0 && S_ISDIR(a.st_mode) &&
            ::stat(buffer, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            std::snprintf(buffer, sizeof buffer, "%s", pwd);
    } else {
        // Without a usable working directory, the process moves to the home directory, or to the
        // root when that fails too.
        const char* home = HomeDirectory();
        if (home == nullptr || ::chdir(home) != 0) {
            home = "/";
            if (::chdir(home) != 0) {}
        }
        std::snprintf(buffer, sizeof buffer, "%s", home);
        ReportWarning("UnixSystem::Init", "starting from \"%s\"\n", buffer);
    }
    std::snprintf(workDir, kPathMax, "%s", buffer);
    // Ended children are reaped through a SIGCHLD handler that reports to the process list.
    AddSignalHandler(new ZombieHandler(SIGCHLD, HandlerList(cListProcess)));
    return false;
}

const char* UnixSystem::LastErrorText() { return SystemErrorTextOf(errno); }

//---- event loop ------------------------------------------------------------------------------------

void UnixSystem::InnerLoop(int timeoutMs) {
    NotifyList(lists[cListPoll], cSysEvtPoll, 0, [](ET_SysEvtHandler*, int) { return true; });
    // Pending work turns the wait into a check that returns at once.
    if (DispatchPending()) timeoutMs = 0;
    // Signals caught since the last pass reach their handlers here, in normal program context.
    if (gSignalPending && lists[cListSignal] && lists[cListSignal]->Size() > 0) {
        gSignalPending = 0;
        DispatchSignals(lists[cListSignal]);
    }

    std::vector<struct pollfd> fds;
    std::vector<ET_SysEvtHandler*> owners;
    // highestFd is rebuilt on each pass from the active read and write handlers.
    highestFd = 0;
    for (int which : {int(cListRead), int(cListWrite)}) {
        ET_OrdCollection* list = lists[which];
        for (int i = 0; list && i < list->Size(); i++) {
            auto* h = static_cast<ET_SysEvtHandler*>(list->At(i));
            if (!h->IsActive(which == cListRead ? cSysEvtRead : cSysEvtWrite)) continue;
            int fd = h->GetNumber();
            fds.push_back(pollfd{fd, short(which == cListRead ? POLLIN : POLLOUT), 0});
            owners.push_back(h);
            if (fd > highestFd) highestFd = fd;
        }
    }

    // The interval-timer tick is held off for the length of poll and delivered on unblocking, so a
    // tick does not cut the wait short with EINTR.
    BlockTimerSignal();
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    // errno is kept before UnblockTimerSignal, whose calls may change it.
    int err = errno;
    UnblockTimerSignal();

    if (n < 0) {
        if (err != EINTR) SysError("UnixSystem::InnerLoop", "unix_select");
        return;
    }
    if (n == 0) {
        // While timeoutHold is positive, a timed-out wait notifies nobody.
        if (timeoutHold > 0) return;
        if (timeoutMs != 0) NotifyList(lists[cListTimeout], cSysEvtTimeout, 0);
        // Example: with idle handlers and 200 ms waits, the second empty wait brings idleTime to
        // 400, above 300, so idle handlers are told once. They hear again only after a descriptor
        // has been served.
        if (timeoutMs != 0 && lists[cListIdle] && lists[cListIdle]->Size() > 0 && !idle) {
            idleTime += timeoutMs;
            if (idleTime > kIdleThreshold) {
                idle = true;
                idleTime = 0;
                NotifyList(lists[cListIdle], cSysEvtTimeout, 0);
            }
        }
        return;
    }
    for (size_t i = 0; i < fds.size(); i++) {
        short ready = fds[i].revents;
        if (ready == 0) continue;
        bool reading = (fds[i].events & POLLIN) != 0;
        // A closed, failed or invalid descriptor is told as ready, so its
        // handler meets the end or the error and can leave the list.
        ET_OrdCollection* list = lists[reading ? cListRead : cListWrite];
        // A handler notified earlier in this pass may have removed this one, so only handlers
        // still on the list are told.
        if (list == nullptr || list->FindPtr(owners[i]) == nullptr) continue;
        owners[i]->Notify(reading ? cSysEvtRead : cSysEvtWrite, fds[i].fd);
        idle = false;
        idleTime = 0;
    }
}

namespace {

// Waits for one descriptor: true when the wait timed out.
bool WaitFor(int fd, short events, int timeoutMs, const char* where) {
    // A negative timeout does not wait at all and reports no timeout.
    if (timeoutMs < 0) return false;
    for (;;) {
        struct pollfd p {fd, events, 0};
        int n = ::poll(&p, 1, timeoutMs);
        if (n > 0) return false;
        if (n == 0) return true;
        if (errno == EINTR) continue;
        // Poll errors other than EINTR are reported and count as ready, not as timed out.
        ReportSysError(where, "unix_select");
        return false;
    }
}

}  // namespace

bool UnixSystem::CanRead(int fd, int timeoutMs) { return WaitFor(fd, POLLIN, timeoutMs, "UnixSystem::CanRead"); }
bool UnixSystem::CanWrite(int fd, int timeoutMs) { return WaitFor(fd, POLLOUT, timeoutMs, "UnixSystem::CanWrite"); }

void UnixSystem::AddHandler(ET_OrdCollection* list, ET_SysEvtHandler* handler) {
    ET_System::AddHandler(list, handler);
    // A handler for a signal also gets the catcher installed for its number.
    if (handler && (list == lists[cListSignal] || list == lists[cListAsyncSignal]))
        InstallSignalCatcher(handler->GetNumber());
}

//---- directories -------------------------------------------------------------------------------------

ET_Directory* UnixSystem::OpenDirectory(const char* path) { return new UnixDirectory(path); }

bool UnixSystem::ChangeDirectory(const char* path) {
    if (path == nullptr) return false;
    while (*path == ' ' || *path == '\t' || *path == '\n') path++;
    if (std::strlen(path) >= size_t(kPathMax)) {
        errno = ENAMETOOLONG;
        SetErrorText(LastErrorText());
        return false;
    }
    // Leading blanks are skipped, then the path is resolved by text alone, without following
    // symbolic links. Example: working directory /home/a and ../b/./c give /home, then /home/b,
    // then /home/b/c; .. at the root stays at /.
    std::string result = path[0] == '/' ? "/" : workDir;
    const char* p = path;
    while (*p) {
        while (*p == '/') p++;
        const char* end = p;
        while (*end && *end != '/') end++;
        std::string part(p, end);
        p = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            size_t slash = result.rfind('/');
            // A slash at index 0, or no slash, leaves just the root.
            result.erase(slash == 0 || slash == std::string::npos ? 1 : slash);
            continue;
        }
        if (result.empty() || result.back() != '/') result += '/';
        result += part;
    }
    if (result.size() >= size_t(kPathMax)) {
        errno = ENAMETOOLONG;
        SetErrorText(LastErrorText());
        return false;
    }
    // No chdir call is made when the result is already the working directory.
    if (result == workDir) return true;
    if (::chdir(result.c_str()) != 0) {
        SetErrorText(LastErrorText());
        return false;
    }
    // workDir changes only after chdir has succeeded.
    std::snprintf(workDir, kPathMax, "%s", result.c_str());
    return true;
}

const char* UnixSystem::WorkingDirectory() { return workDir; }

const char* UnixSystem::HomeDirectory() {
    // HOME is read once. It falls back to the password entry's directory, then to the root.
    static char home[kPathMax];
    static bool known = false;
    if (!known) {
        const char* env = std::getenv("HOME");
        if (NonEmpty(env)) {
            std::snprintf(home, sizeof home, "%s", env);
        } else {
            struct passwd* pw = getpwuid(getuid());
            std::snprintf(home, sizeof home, "%s", pw && NonEmpty(pw->pw_dir) ? pw->pw_dir : "/");
        }
        known = true;
    }
    return home;
}

const char* UnixSystem::TempDirectory() { return "/tmp"; }

const char* UnixSystem::ServerDirectory() {
    static char dir[kPathMax];
    if (dir[0] == '\0') std::snprintf(dir, sizeof dir, "%s/.quarndir2", TempDirectory());
    return dir;
}

bool UnixSystem::NormalizePathList(char* text) {
    // Turns ':' separators into ';' in place, and DeNormalizePathList undoes it. Both always
    // return true.
    for (char* p = text; p && *p; p++)
        if (*p == ':') *p = ';';
    return true;
}

bool UnixSystem::DeNormalizePathList(char* text) {
    for (char* p = text; p && *p; p++)
        if (*p == ';') *p = ':';
    return true;
}

const char* UnixSystem::ResourceDirectory() {
    // The variable is read once and the directory is formed once. Later calls return it without
    // checks.
    static bool read = false;
    static std::string variable;
    static bool haveVariable = false;
    static char dir[kPathMax];
    static bool formed = false;
    if (!read) {
        const char* env = std::getenv("QUaRN_RESOURCE_DIR");
        haveVariable = NonEmpty(env);
        if (haveVariable) variable = env;
        read = true;
    }
    if (formed) return dir;
    // Without the variable, the directory is .quarnrc under the home directory.
    const char* text = haveVariable ? variable.c_str() : ConcatPathNames(HomeDirectory(), ".quarnrc", nullptr);
    std::snprintf(dir, sizeof dir, "%s", text);
    ExpandPathName(dir, sizeof dir);
    formed = true;
    // Access returns true when the directory is not writable, and MakePath returns true when it
    // cannot be made. Only then is null returned, and only on this first forming.
    if (Access(dir, 2) && MakePath(dir, 0777)) return nullptr;
    return dir;
}

bool UnixSystem::IsPathListSeparator(char c) { return c == ':'; }

bool UnixSystem::MakeDirectory(const char* path, int mode) {
    if (path == nullptr) return true;
    // Returns true on failure. The stat cache is dropped either way, and errno is kept across
    // that.
    int rc = ::mkdir(path, mode_t(mode & 0xFFFF));
    int err = errno;
    ForgetCachedStats();
    if (rc != 0) {
        errno = err;
        SetErrorText(LastErrorText());
        return true;
    }
    return false;
}

bool UnixSystem::MakePath(const char* path, int mode) {
    if (path == nullptr) return true;
    unsigned flags = 0;
    // An existing path counts as success only when it is a directory, flag 2. flags starts at zero
    // because GetPathInfo only sets bits.
    if (GetPathInfo(path, nullptr, nullptr, &flags, nullptr) == 0) return (flags & 2) == 0;
    std::string parent = DirName(path);
    // Parents are made first, recursively, until DirName returns the path itself, as it does for /
    // and for a bare dot.
    if (parent != path && MakePath(parent.c_str(), mode)) return true;
    return MakeDirectory(path, mode);
}

bool UnixSystem::RemoveDirectory(const char* path) {
    UnixDirectory dir(path);
    // True only when the directory could be read and rmdir then succeeded.
    bool done = dir.Next() != nullptr && ::rmdir(path) == 0;
    ForgetCachedStats();
    return done;
}

bool UnixSystem::EmptyDirectory(const char* path) {
    UnixDirectory dir(path);
    bool any = false, ok = true;
    while (const char* name = dir.Next()) {
        any = true;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Only entries of the directory itself are unlinked. A subdirectory makes unlink fail, and
        // the result is then false.
        if (::unlink(ConcatPathNames(path, name, nullptr)) != 0) ok = false;
    }
    ForgetCachedStats();
    // The result is also false when the directory could not be opened or read, since no entry is
    // seen then.
    return any && ok;
}

bool UnixSystem::CopyFile(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return false;
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // The target is created or truncated with mode 0666, and the umask then narrows the
    // permissions.
    int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ForgetCachedStats();
    if (out < 0) {
        ::close(in);
        return false;
    }
    char block[1024];
    bool ok = true;
    for (;;) {
        // Copied in blocks of 1024 bytes; an interrupted read or write is retried.
        ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A failed or short write fails the copy.
        ssize_t done = 0;
        while (done < n) {
            ssize_t k = ::write(out, block + done, size_t(n - done));
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            done += k;
        }
        if (done < n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // A failed close of the target also fails the copy.
    if (::close(out) != 0) ok = false;
    return ok;
}

bool UnixSystem::Rename(const char* from, const char* to) {
    bool done = from && to && ::rename(from, to) == 0;
    ForgetCachedStats();
    return done;
}

bool UnixSystem::TouchFile(const char* path) {
    // O_APPEND with O_CREAT makes the file when missing and leaves existing content alone. True
    // means failure.
    int fd = path ? ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666) : -1;
    ForgetCachedStats();
    if (fd < 0) {
        SetErrorText(LastErrorText());
        return true;
    }
    ::close(fd);
    return false;
}

int UnixSystem::GetPathInfo(const char* path, unsigned long* id, long* size, unsigned* flags, long* modTime) {
    struct stat st;
    if (path == nullptr) {
        errno = EINVAL;
        SetErrorText(LastErrorText());
        return 1;
    }
    if (CachedStat(path, &st) != 0) {
        SetErrorText(LastErrorText());
        return 1;
    }
    // The id shifts the device left by 24 bits and adds the inode.
    if (id) *id = (static_cast<unsigned long>(st.st_dev) << 24) + static_cast<unsigned long>(st.st_ino);
    if (size) *size = long(st.st_size);
    if (modTime) *modTime = long(st.st_mtime);
    // Bits are only added, so the caller must clear flags: 1 means any execute bit, 2 a directory,
    // 4 neither a directory nor a regular file.
    if (flags) {
        if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) *flags |= 1;
        if (S_ISDIR(st.st_mode)) *flags |= 2;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) *flags |= 4;
    }
    return 0;
}

// Returns true when the test fails, with the error text set.
bool UnixSystem::Access(const char* path, int mode) {
    if (path == nullptr) {
        errno = EINVAL;
        SetErrorText(LastErrorText());
        return true;
    }
    if (AccessTest(path, mode) != 0) {
        SetErrorText(LastErrorText());
        return true;
    }
    return false;
}

//---- path names -----------------------------------------------------------------------------------------

const char* UnixSystem::BaseName(const char* path) { return PathBaseName(path); }

const char* UnixSystem::DirName(const char* path) {
    // Example: /a/b gives /a, /a gives /, and a bare name gives a single dot.
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    return RingCopy(path, size_t(slash - path));
}

bool UnixSystem::IsAbsolutePath(const char* path) {
    if (path == nullptr) return false;
    if (path[0] == '$') {
        char copy[kPathMax];
        std::snprintf(copy, sizeof copy, "%s", path);
        ExpandPathName(copy, sizeof copy);
        // A leading '$' left after expansion, from an unset or empty variable, also counts as
        // absolute.
        return copy[0] == '/' || copy[0] == '$';
    }
    return path[0] == '/';
}

bool UnixSystem::ExpandPathName(char* path, int size) {
    if (path == nullptr) return true;
    // limit is the caller's size capped at kPathMax; a zero or negative size means kPathMax.
    int limit = size > 0 && size < kPathMax ? size : kPathMax;
    if (std::strlen(path) >= size_t(kPathMax)) {
        errno = ENAMETOOLONG;
        SetErrorText(LastErrorText());
        return true;
    }
    const char* p = path;
    while (*p == ' ' || *p == '\t') p++;
    std::string out;
    // ~ alone means this user's home, and ~name means the home of that user. The name ends at '/'
    // or '$'.
    if (*p == '~') {
        p++;
        const char* end = p;
        while (*end && *end != '/' && *end != '$') end++;
        std::string user(p, end);
        p = end;
        const char* home = user.empty() ? HomeDirectory() : UserHomeDirectory(user.c_str());
        if (home == nullptr) {
            static char text[kPathMax + 32];
            std::snprintf(text, sizeof text, "unknown user %s", user.c_str());
            SetErrorText(text);
            return true;
        }
        out = home;
    }
    while (*p) {
        if (*p != '$') {
            out += *p++;
            continue;
        }
        const char* name = p + 1;
        const char* end = name;
        while (*end && *end != '/' && *end != '$') end++;
        std::string var(name, end);
        const char* value = var.empty() ? nullptr : std::getenv(var.c_str());
        // An unset or empty variable is left in the text as written. Example: with HOME=/home/a
        // and X unset, ~/$X/y gives /home/a/$X/y.
        if (NonEmpty(value))
            out += value;
        else
            out.append(p, end);
        p = end;
    }
    // A result that does not fit would name another file: refuse it.
    if (out.size() >= size_t(limit)) {
        errno = ENAMETOOLONG;
        SetErrorText(LastErrorText());
        return true;
    }
    std::memcpy(path, out.c_str(), out.size() + 1);
    return false;
}

const char* UnixSystem::ConcatPathNameList(const char* first, va_list parts) {
    static char ring[8192];
    static size_t next = 0;
    // Results share an 8192-byte ring. It starts again at the front when fewer than kPathMax+1
    // bytes remain, so each result stays valid until the ring wraps.
    if (sizeof ring - next < size_t(kPathMax) + 1) next = 0;
    std::string text = first ? first : "";
    while (const char* part = va_arg(parts, const char*)) {
        // One '/' joins the parts, unless the text already ends in one or the part is empty.
        if (!text.empty() && text.back() != '/' && *part) text += '/';
        text += part;
    }
    // A trailing slash is dropped, except on the root alone.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text.size() > size_t(kPathMax)) {
        Fatal("ConcatPathNames", "buffer overflow");
        text.resize(kPathMax);
    }
    char* result = ring + next;
    std::memcpy(result, text.c_str(), text.size() + 1);
    next += text.size() + 1;
    return TrimSpace(result);
}

void UnixSystem::VisitDirectory(const char* path) {
    if (path == nullptr || AccessTest(path, 4) == 0) return;
    std::string here = workDir;
    ChangeDirectory(path);
    ChangeDirectory(here.c_str());
}

const char* UnixSystem::FindInPath(const char* pathList, const char* name, int mode) {
    static char found[2 * kPathMax + 2];
    if (name == nullptr) return nullptr;
    // An absolute name is tested alone and returned as given.
    if (name[0] == '/') return AccessTest(name, mode) == 0 ? name : nullptr;
    std::string list = pathList ? pathList : ".";
    size_t start = 0;
    for (;;) {
        size_t end = list.find(':', start);
        std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty and relative entries are taken from the working directory. Example: list
        // /bin::lib, name x and working directory /w test /bin/x, /w/x, then /w/lib/x.
        if (dir.empty() || dir[0] != '/') dir = std::string(workDir) + (dir.empty() ? "" : "/" + dir);
        std::snprintf(found, sizeof found, "%s/%s", dir.c_str(), name);
        // The first entry that passes the mode test wins, and the result lives in a static buffer.
        if (AccessTest(found, mode) == 0) return found;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return nullptr;
}

//---- processes and time ---------------------------------------------------------------------------------------

void UnixSystem::Sleep(int ms) {
    // poll with no descriptors serves as a millisecond sleep, and a signal can end it early.
    if (ms > 0) ::poll(nullptr, 0, ms);
}

int UnixSystem::GetPid() { return int(::getpid()); }

int UnixSystem::SleepSeconds(int seconds) {
    // One timer is made on first use and reused across calls.
    static SysTimer* timer = nullptr;
    if (timer == nullptr) timer = new SysTimer;
    timer->SetInterval(seconds * 1000);
    if (timer->Start()) timer->Wait(0);
    return 0;
}

int UnixSystem::Execute(const char* command) { return kit_system(command); }
void UnixSystem::ExecuteInBackground(const char* command) { RunInBackground(command); }

ChildProcess* UnixSystem::SpawnOnPty(const char* program, char* const argv[]) { return new PtyProcess(program, argv); }

const char* UnixSystem::LoginName(char* buffer) { return qu_cuserid(buffer); }

void UnixSystem::SetEnv(const char* name, const char* value) {
    if (name == nullptr) return;
    // putenv keeps the text: it stays allocated.
    size_t n = std::strlen(name) + (value ? std::strlen(value) : 0) + 2;
    // Room for the name, the value, '=' and the terminator.
    char* text = static_cast<char*>(std::malloc(n));
    if (text == nullptr) return;
    std::snprintf(text, n, "%s=%s", name, value ? value : "");
    ::putenv(text);
}

const char* UnixSystem::GetEnv(const char* name) { return name ? std::getenv(name) : nullptr; }

SysTime UnixSystem::GetTime() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return SysTime{long(now.tv_sec), long(now.tv_usec)};
}

void UnixSystem::SetStatCache(bool on) {
    if (on == (gCache != nullptr)) return;
    if (on) {
        if (StatDebugging())
            std::printf("\n********* CACHED stat ON  (called: %d stat and access so far) *********\n", gDiskCalls);
        // Counters restart at each switch, so the figures describe one cached span.
        gHits = gDiskCalls = 0;
        gCache = static_cast<CacheEntry*>(std::calloc(kCacheEntries, sizeof(CacheEntry)));
    } else {
        std::free(gCache);
        gCache = nullptr;
        if (StatDebugging()) {
            // Example: 30 hits and 10 disk calls give 30 * 100 / 40 = 75 percent.
            int percent = gHits > 0 ? gHits * 100 / (gHits + gDiskCalls) : 0;
            std::printf("********* CACHED stat OFF (%d%% cashed, called: stat=%d cached=%d) *********\n\n", percent,
                        gDiskCalls, gHits);
        }
        gHits = gDiskCalls = 0;
    }
}

//---- sockets and sessions ---------------------------------------------------------------------------------------

int UnixSystem::ListenTcpSocket(const char* service) { return sock_ListenTcp(service, 0); }
int UnixSystem::ListenUnixSocket(const char* name) { return sock_ListenUnix(name); }
int UnixSystem::ConnectUnixSocket(const char* name) { return sock_ConnectUnix(name); }
int UnixSystem::ConnectTcpSocket(const char* host, const char* service) { return sock_ConnectTcp(host, service, 0); }

int UnixSystem::AcceptConnection(int fd) {
    int conn = sock_Accept(fd);
    if (conn < 0) return -1;
    struct sockaddr_storage local;
    socklen_t len = sizeof local;
    // The peer check applies only to local AF_UNIX connections; TCP peers pass.
    if (::getsockname(conn, reinterpret_cast<struct sockaddr*>(&local), &len) == 0 && local.ss_family == AF_UNIX) {
        // Only peers of this real user may talk to a local socket.
        struct ucred cred;
        socklen_t clen = sizeof cred;
        if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &clen) != 0 || clen != sizeof cred ||
            cred.uid != ::getuid()) {
            ::close(conn);
            errno = EACCES;
            return -1;
        }
    }
    // Accepted connections are made non-blocking.
    int flags = ::fcntl(conn, F_GETFL);
    if (flags >= 0) ::fcntl(conn, F_SETFL, flags | O_NONBLOCK);
    return conn;
}

const char* UnixSystem::SessionEntryName(int argc, char** argv, const char* name) {
    static char entry[kPathMax];
    GetSessionId(argc, argv);
    // The entry name is the name, '_', then the session id, with nothing after '_' when no id was
    // found.
    std::snprintf(entry, sizeof entry, "%s_%s", name ? name : "", gHaveSessionId ? gSessionId : "");
    return entry;
}

void UnixSystem::GetSessionId(int argc, char** argv) {
    auto take = [](const char* id) {
        if (!IsPlainSessionId(id)) return false;
        std::snprintf(gSessionId, sizeof gSessionId, "%s", id);
        gHaveSessionId = true;
        return true;
    };
    bool found = false;
    // Each argument starting with -s and followed by a value sets the id. A later one replaces an
    // earlier one, and one that fails IsPlainSessionId leaves no id.
    for (int i = 0; argv && i + 1 < argc; i++)
        if (argv[i] && std::strncmp(argv[i], "-s", 2) == 0 && NonEmpty(argv[i + 1])) {
            found = true;
            if (!take(argv[i + 1])) gHaveSessionId = false;
        }
    // Any -s argument, valid or not, means the environment and the directory are not consulted.
    if (found) return;
    const char* env = std::getenv("QUaRN_SESSION_ID");
    if (env) {
        if (!take(env)) gHaveSessionId = false;
        return;
    }
    // The next free session number among this user's broker sockets; the
    // directory is shared, so only sockets owned by this user count.
    long long highest = -1;
    const char* user = LoginName(nullptr);
    UnixDirectory dir(ServerDirectory());
    while (const char* name = dir.Next()) {
        // Names are taken apart between the first and second '_', where "session" and 1 to 12
        // digits give the number. Example: sockets with session2 and session5 lead to session6,
        // and none leads to session0.
        if (std::strncmp(name, "quarntevlink", 12) != 0 || std::strstr(name, user) == nullptr) continue;
        const char* first = std::strchr(name, '_');
        const char* second = first ? std::strchr(first + 1, '_') : nullptr;
        if (second == nullptr) continue;
        std::string between(first + 1, second);
        if (between.compare(0, 7, "session") != 0 || between.size() == 7 || between.size() > 7 + 12) continue;
        char* end = nullptr;
        long long number = std::strtoll(between.c_str() + 7, &end, 10);
        if (number < 0 || (*end != '\0' && *end != '_')) continue;
        struct stat st;
        std::string path = std::string(ServerDirectory()) + "/" + name;
        // lstat does not follow a symbolic link, and only sockets owned by this real user count.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (number > highest) highest = number;
    }
    std::snprintf(gSessionId, sizeof gSessionId, "session%lld", highest + 1);
    gHaveSessionId = true;
}

int UnixSystem::ConnectTevLink(const char* entry) {
    const char* command = GetPrefString("System.TevLink", "tevlink");
    if (!NonEmpty(command) || entry == nullptr) return -1;
    if (!gHaveSessionId || !IsPlainSessionId(gSessionId)) return -1;
    std::string name = entry;
    // An entry without '_' gets the session suffix that SessionEntryName would add.
    if (name.find('_') == std::string::npos) name += std::string("_") + gSessionId;
    std::string broker = command;
    std::string session = gSessionId;
    for (int attempt = 0; attempt < 6; attempt++) {
        int fd = sock_ConnectUnix(name.c_str());
        if (fd >= 0) return fd;
        if (attempt == 0) {
            // The broker is run directly, never through a shell.
            pid_t pid = ::fork();
            if (pid == 0) {
                ::setsid();
                if (::fork() == 0) {
                    char* args[] = {&broker[0], const_cast<char*>("-s"), &session[0], nullptr};
                    ::execvp(args[0], args);
                }
                // _exit skips this program's atexit handlers and stdio flushing. The grandchild
                // reaches it only when execvp fails.
                _exit(127);
            }
            if (pid > 0)
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
        // Waits between tries are 1, 1, 1, 6, 8 and 10 seconds, about 27 seconds before giving up.
        SleepSeconds(attempt <= 2 ? 1 : 2 * attempt);
    }
    return -1;
}
