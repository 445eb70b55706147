// Children on pseudo-terminals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CLib.h"
#include "Error.h"
#include "UnixSystem.h"
#include "kit/signals.h"

namespace {

// The terminal settings every child starts with.
struct termios Template() {
    // Gives canonical line input with echo and signal keys, CR mapped to newline on input, no
    // output processing, and eight-bit characters at 9600 baud.
    struct termios t {};
    t.c_iflag = IGNBRK | IGNPAR | ICRNL | IXON;
    t.c_oflag = 0;
    t.c_cflag = B9600 | CS8 | CREAD | CLOCAL;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VQUIT] = 0x1C;
    t.c_cc[VERASE] = 0x08;
    t.c_cc[VKILL] = 0x15;
    t.c_cc[VEOF] = 0x04;
    t.c_cc[VTIME] = 0;
    t.c_cc[VMIN] = 0;
    t.c_cc[VSWTC] = 0;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return t;
}

// Control characters of the process object: erase, kill, reprint, suspend,
// interrupt, quit, end of file.
constexpr char kControls[7] = {0x08, 0x15, 0x12, 0x1A, 0x03, 0x1C, 0x04};

}  // namespace

PtyProcess::PtyProcess(const char* program, char* const argv[]) { Spawn(program, argv); }

PtyProcess::~PtyProcess() { Terminate(); }

void PtyProcess::Reset() {
    // The empty state that Close and a failed Spawn return to; -1 marks no terminal and no child.
    master = -1;
    pid = -1;
    slave[0] = '\0';
    std::memset(controls, 0, sizeof controls);
}

int PtyProcess::Spawn(const char* program, char* const argv[]) {
    Reset();
    // O_NOCTTY keeps the master from becoming this process's controlling terminal, and O_CLOEXEC
    // keeps it out of the child after exec.
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char* name = nullptr;
    if (fd >= 0 && ::grantpt(fd) == 0 && ::unlockpt(fd) == 0) name = ::ptsname(fd);
    // A slave name longer than the slave field is refused rather than cut off.
    if (name == nullptr || std::strlen(name) >= sizeof slave) {
        if (fd >= 0) ::close(fd);
        ReportError("ptty_spawn_slave", "cannot get a new pseudo tty\n");
        return -1;
    }
    master = fd;
    std::snprintf(slave, sizeof slave, "%s", name);
    std::memcpy(controls, kControls, sizeof controls);
    struct termios settings = Template();

    pid_t child = ::fork();
    if (child < 0) {
        ReportSysError("ptty_spawn_slave", "cannot spawn \"%s\"", program ? program : "");
        ::close(master);
        Reset();
        return -1;
    }
    if (child == 0) {
        // In the child, signal actions return to their defaults and the mask is emptied. A new
        // session then lets the slave become its controlling terminal.
        sig_ResetAll();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        int s = ::open(slave, O_RDWR);
        if (s >= 0) {
            ::ioctl(s, TIOCSCTTY, 0);
            ::tcsetattr(s, TCSANOW, &settings);
            // The slave becomes standard input, output and error. When open returned one of 0 to
            // 2, that descriptor is left as it is.
            for (int d = 0; d < 3; d++)
                if (s != d) ::dup2(s, d);
            if (s > 2) ::close(s);
        }
        struct rlimit lim;
        // Every other inherited descriptor is closed up to the soft limit, or up to 1024 when the
        // limit is unknown or unlimited.
        long top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? long(lim.rlim_cur) : 1024;
        for (long d = 3; d < top; d++) ::close(int(d));
        ::execvp(program, argv);
        int err = errno;
        std::fprintf(stderr, "%s: exec(\"%s\") failed: %s\n", ProgramName(), program ? program : "",
                     std::strerror(err));
        // The exit status carries the errno of the failed exec.
        _exit(err);
    }
    pid = child;
    int flags = ::fcntl(master, F_GETFL);
    // Reads on the master return at once when the child has written nothing.
    if (flags >= 0) ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    // The child's first output, or three seconds.
    struct pollfd p {master, POLLIN, 0};
    // Retried only on EINTR. The result is not used, and success is reported even if the child's
    // exec failed.
    while (::poll(&p, 1, 3000) < 0 && errno == EINTR) {}
    return 0;
}

long PtyProcess::Read(char* buffer, int size) { return master >= 0 ? CLib::Read(master, buffer, size) : -1; }

void PtyProcess::Terminate() {
    // A child known to have ended is never signalled: once reaped, its id
    // may belong to another process. An ended child not yet reaped still
    // holds its id, so its group can be signalled safely.
    if (pid > 0 && !ended) {
        siginfo_t info {};
        // WNOWAIT leaves the child unreaped, and the call succeeds both for a running child and
        // for an ended one not yet reaped. The negative id signals the whole group, which the
        // child's setsid created.
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) ::kill(-pid, SIGTERM);
    }
    pid = -1;
    Close();
}

void PtyProcess::Close() {
    if (master >= 0) ::close(master);
    Reset();
}

void PtyProcess::SetWindowSize(int rows, int columns) {
    if (master < 0) return;
    struct winsize size {};
    // Values above 65535 wrap when cast.
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &size);
}

void PtyProcess::GetControlChars(char* chars) {
    if (chars) std::memcpy(chars, controls, sizeof controls);
}
