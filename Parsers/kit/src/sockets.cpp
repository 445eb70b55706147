// Socket module, server side: the server directory, the socket path, the
// listening socket and accepting connections of the same user.

#include "kit/sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kit_state.h"

namespace {

int g_error = 0;
char* g_directory = nullptr;
int g_listen_fd = -1;
// The intake has ended (ServerStopListening): accept no longer waits.
bool g_intake_stopped = false;
// Held open so that a connection can still be accepted and closed when the
// process has no descriptor left; -1 while it is lent out or missing.
int g_reserve_fd = -1;
// Bound on each wait of a connection.
int g_peer_timeout_ms = kDefaultPeerTimeoutMs;

// The socket this process bound; fixed-size so the clean exit can use it from
// a signal handler.
char g_bound_path[sizeof(sockaddr_un::sun_path)];
dev_t g_bound_dev = 0;
ino_t g_bound_ino = 0;
bool g_bound = false;

void keep_errno() { g_error = errno; }

uid_t real_uid() {
  static const uid_t uid = getuid();
  return uid;
}

// Bounds every read of a connection by the peer timeout: a receive that
// blocks gives up after it. (Writes do not block: the connection's stream
// waits for a full socket itself.)
bool bound_reads(int fd) {
  struct timeval tv;
  tv.tv_sec = g_peer_timeout_ms / 1000;
  tv.tv_usec = (g_peer_timeout_ms % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

// Whether a server answers at the socket path: a connection attempt that
// neither blocks nor is refused.
bool server_answers(const struct sockaddr_un& addr, socklen_t len) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int rc = connect(fd, reinterpret_cast<const struct sockaddr*>(&addr), len);
  bool answers = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
  close(fd);
  return answers;
}

// An existing server directory is shared by all users of the host: accept it
// only when nobody else can have planted it or replace entries in it.
bool acceptable_directory(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) {
    g_error = ENOTDIR;
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != real_uid() && st.st_uid != geteuid()) {
    g_error = EPERM;
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    g_error = EPERM;
    return false;
  }
  return true;
}

}  // namespace

int sock_Init() { return 0; }
int sock_Cleanup() { return 0; }
int sock_ErrorCode() { return g_error; }
void sock_SetError(int code) { g_error = code; }

const char* sock_ErrorText() {
  if (g_error >= 0) return strerror(g_error);
  switch (g_error) {
    case kSockNoService: return "no service for given protocol";
    case kSockNoHost: return "no such host";
    case kSockNotInet: return "host is no internet host";
    case kSockServerAnswers: return "another server answers there";
    default: return "unknown error";
  }
}

int sock_SetDirectory(const char* path) {
  free(g_directory);
  g_directory = path != nullptr ? strdup(path) : nullptr;
  if (g_directory == nullptr) {
    g_error = ENOMEM;
    return -1;
  }
  struct stat st;
  if (lstat(path, &st) == 0) return acceptable_directory(st) ? 0 : -1;
  if (errno != ENOENT) {
    keep_errno();
    return -1;
  }
  if (mkdir(path, 01777) != 0) {
    if (errno != EEXIST) {
      keep_errno();
      return -1;
    }
    // Someone made it in the meantime: judge it like any existing one.
    if (lstat(path, &st) != 0) {
      keep_errno();
      return -1;
    }
    return acceptable_directory(st) ? 0 : -1;
  }
  if (chmod(path, 01777) != 0) {
    keep_errno();
    return -1;
  }
  return 0;
}

const char* sock_GetDirectory() { return g_directory; }

const char* sock_UserName() {
  static char name[256];
  if (name[0] == '\0') {
    struct passwd* pw = getpwuid(real_uid());
    if (pw != nullptr && pw->pw_name != nullptr && pw->pw_name[0] != '\0')
      snprintf(name, sizeof name, "%s", pw->pw_name);
    else
      snprintf(name, sizeof name, "%dd", static_cast<int>(real_uid()));
  }
  return name;
}

int sock_SocketPath(struct sockaddr_un* address, const char* name) {
  memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  int n = snprintf(address->sun_path, sizeof address->sun_path, "%s/%s_%s",
                   g_directory != nullptr ? g_directory : "", name != nullptr ? name : "",
                   sock_UserName());
  if (n < 0 || static_cast<size_t>(n) >= sizeof address->sun_path) {
    g_error = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

int sock_ListenUnix(const char* name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    keep_errno();
    return -1;
  }
  struct sockaddr_un addr;
  if (sock_SocketPath(&addr, name) < 0) {
    close(fd);
    return -1;
  }
  socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) +
                                         strlen(addr.sun_path) + 1);
  // Remove a stale socket of an earlier run, but never a live server's: a
  // second server of the same name refuses to start instead. Any other kind
  // of file stays and makes the bind fail.
  struct stat st;
  if (lstat(addr.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) {
    if (server_answers(addr, len)) {
      g_error = kSockServerAnswers;
      close(fd);
      return -1;
    }
    unlink(addr.sun_path);
  }

  mode_t old_mask = umask(0177);  // the socket is the user's own: mode 0600
  int rc = bind(fd, reinterpret_cast<struct sockaddr*>(&addr), len);
  umask(old_mask);
  if (rc != 0) {
    keep_errno();
    close(fd);
    return -1;
  }
  // Noted before the socket listens: whoever sees it listening may signal
  // the server at once, and the clean exit removes only a socket noted here.
  if (lstat(addr.sun_path, &st) == 0) {
    memcpy(g_bound_path, addr.sun_path, sizeof g_bound_path);
    g_bound_dev = st.st_dev;
    g_bound_ino = st.st_ino;
    g_bound = true;
  }
  // The system's longest queue: an indexer connects in bursts, and a client
  // that finds the queue full waits or is refused.
  if (listen(fd, SOMAXCONN) != 0) {
    keep_errno();
    g_bound = false;
    unlink(addr.sun_path);
    close(fd);
    return -1;
  }
  return fd;
}

int sock_Accept(int fd) {
  for (;;) {
    int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn >= 0) return conn;
    if (errno == EINTR) continue;
    keep_errno();
    return -1;
  }
}

int sock_Close(int fd) {
  int rc = close(fd);
  if (rc != 0) keep_errno();
  return rc;
}

int ServerListenUnix(const char* name) {
  if (g_listen_fd >= 0) {
    // A second start replaces the first listener.
    kit::RemoveBoundSocket();
    close(g_listen_fd);
    g_listen_fd = -1;
  }
  int fd = sock_ListenUnix(name);
  if (fd < 0) return -1;
  g_listen_fd = fd;
  g_intake_stopped = false;
  if (g_reserve_fd < 0) g_reserve_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  return 0;
}

int ServerStopListening() {
  if (g_listen_fd < 0) return -1;
  // Without the socket file the next client finds no server and starts a new
  // one. Shut for reading, the socket refuses connections that were not yet
  // queued, and accept no longer waits: it takes what is queued, then fails.
  kit::RemoveBoundSocket();
  int rc = shutdown(g_listen_fd, SHUT_RD);
  int flags = fcntl(g_listen_fd, F_GETFL);
  if (flags < 0 || fcntl(g_listen_fd, F_SETFL, flags | O_NONBLOCK) != 0) rc = -1;
  if (rc != 0) keep_errno();
  g_intake_stopped = true;
  return rc;
}

int ServerListenTcp(const char* service) {
  // No parser program serves over TCP, and a TCP peer's user cannot be
  // checked the way ServerAccept checks a Unix-domain peer: refuse to serve.
  g_error = EAFNOSUPPORT;
  return -1;
}

int ServerListenDescriptor() { return g_listen_fd; }

bool ServerAwaitConnection(int ms) {
  if (g_listen_fd < 0 || g_intake_stopped) return true;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int left = ms;
  for (;;) {
    struct pollfd p = {g_listen_fd, POLLIN, 0};
    int ready = poll(&p, 1, left);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long waited = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= ms) return false;
    left = ms - static_cast<int>(waited);
  }
}

int ServerAccept() {
  for (;;) {
    int fd = sock_Accept(g_listen_fd);
    if (fd < 0) {
      switch (g_error) {
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
          continue;
        case EMFILE:
        case ENFILE:
          // No descriptor left: accept the waiting connection on the reserve
          // descriptor's place and close it, so that its client is not left
          // hanging and the queue moves on.
          if (g_reserve_fd < 0) return -1;
          close(g_reserve_fd);
          fd = accept4(g_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (fd >= 0) close(fd);
          g_reserve_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
          continue;
        default:
          return -1;
      }
    }
    // Only the user's own processes may talk to the server; others are shut
    // out before a byte is read. A connection whose reads cannot be bounded
    // is not served either.
    if (kit::PeerIsThisUser(fd) && bound_reads(fd)) return fd;
    close(fd);
  }
}

int pi_peer_timeout() { return g_peer_timeout_ms; }

void pi_set_peer_timeout(int milliseconds) {
  g_peer_timeout_ms = milliseconds > 0 ? milliseconds : kDefaultPeerTimeoutMs;
}

const char* kit::BoundSocketPath() { return g_bound ? g_bound_path : ""; }

bool kit::PeerIsThisUser(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
         cred.uid == real_uid();
}

void kit::RemoveBoundSocket() {
  if (!g_bound) return;
  struct stat st;
  if (lstat(g_bound_path, &st) == 0 && st.st_dev == g_bound_dev && st.st_ino == g_bound_ino)
    unlink(g_bound_path);
  g_bound = false;
}
