// Client side of the parser protocol and the TCP part of the socket module.

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/report.h"
#include "kit/sockets_client.h"
#include "kit/sysutil.h"
#include "kit_state.h"

namespace {

// Twenty attempts two seconds apart: ConnectUnix and ConnectTcp sleep 19 times, about 38 seconds,
// before they report failure, which gives a freshly started server time to bind its socket.
constexpr int kConnectAttempts = 20;
constexpr int kSecondsBetweenAttempts = 2;

// Nonzero makes sock_ListenTcp bind every interface instead of the loopback address; set only
// through sock_SetTcpListenAny.
int listen_any = 0;

// Records errno before closing fd, so the code kept is the failing call's and not close's; returns
// -1 so that callers can end with return Fail(fd).
int Fail(int fd) {
  sock_SetError(errno);
  if (fd >= 0) close(fd);
  return -1;
}

// A host name that may safely travel as a program argument: letters, digits,
// dots, hyphens and underscores, not starting with a hyphen or a dot.
bool IsPlainHostName(const char* host) {
  size_t n = host ? std::strlen(host) : 0;
  // A null or empty name, one over 253 characters, or one with a leading '-' or '.' is refused
  // before any character is checked.
  if (n == 0 || n > 253 || host[0] == '-' || host[0] == '.') return false;
  for (size_t i = 0; i < n; i++) {
    char c = host[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void sock_SetTcpListenAny(int on) { listen_any = on; }

int sock_StartRemoteParser(const char* host) {
  // The name reaches another program as an argument, so it is checked before anything is forked.
  if (!IsPlainHostName(host)) {
    ReportError("ConnectTcp", "\"%s\" is not a plain host name; quarnparser not started", host ? host : "");
    return -1;
  }
  // Runs "startquarnparser HOST" in the background without a shell: the child
  // starts the program in a grandchild and ends at once, so nothing is left
  // for this process to wait for.
  pid_t child = fork();
  if (child < 0) return Fail(-1);
  if (child == 0) {
    pid_t grandchild = fork();
    if (grandchild == 0) {
      char program[] = "startquarnparser";
      char* argv[] = {program, const_cast<char*>(host), nullptr};
      execvp(program, argv);
      // Reached only when execvp fails; nobody waits for the grandchild, so this status is never
      // read.
      _exit(127);
    }
    // The child's status tells only whether the grandchild was forked: 0 even when the program
    // later cannot be run, 1 when the second fork failed.
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  // Retried on EINTR so that a signal does not leave the child unreaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Fail(-1);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

int sock_ConnectUnix(const char* name) {
  // The server directory is chosen on the first connect; sock_SetDirectory creates it when missing
  // and refuses one it does not accept.
  if (!sock_GetDirectory() && sock_SetDirectory(system_GetServerPath()) < 0) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(-1);
  struct sockaddr_un addr;
  if (sock_SocketPath(&addr, name) < 0) {
    close(fd);
    return -1;
  }
  // The address length counts the path and its NUL, not the whole sun_path array.
  socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + std::strlen(addr.sun_path) + 1);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), len) != 0) return Fail(fd);
  // Only a server of this user is spoken to: anybody could have put a socket
  // under the name in the shared server directory.
  if (!kit::PeerIsThisUser(fd)) {
    close(fd);
    sock_SetError(EPERM);
    return -1;
  }
  return fd;
}

int ConnectUnixName(const char* name) { return sock_ConnectUnix(name); }

int ConnectUnix(const char* program_command, const char* server_name) {
  // Only the last path component of server_name names the socket, so a full program path and its
  // bare name reach the same server.
  const char* name = PathBaseName(server_name);
  for (int attempt = 1; attempt <= kConnectAttempts; attempt++) {
    int fd = sock_ConnectUnix(name);
    if (fd >= 0) return fd;
    // The server program is started once, after the first failed attempt; the later attempts only
    // wait for it, and none sleeps after the last.
    if (attempt == 1 && program_command && *program_command) RunInBackground(program_command);
    if (attempt < kConnectAttempts) SleepSeconds(kSecondsBetweenAttempts);
  }
  ReportError("ConnectUnix", "cannot connect to %s", server_name ? server_name : "");
  return -1;
}

int ConnectTcp(const char* host, const char* service) {
  for (int attempt = 1; attempt <= kConnectAttempts; attempt++) {
    int fd = sock_ConnectTcp(host, service, 0);
    if (fd >= 0) return fd;
    if (attempt == 1) {
      // Starting the remote parser can overwrite the error code, so the code of the failed connect
      // is restored for whoever reads it after the loop.
      int error = sock_ErrorCode();
      sock_StartRemoteParser(host);
      sock_SetError(error);
    }
    if (attempt < kConnectAttempts) SleepSeconds(kSecondsBetweenAttempts);
  }
  ReportError("ConnectTcp", "cannot start quarnparser on host \"%s\". Please start the process manually.\n",
              host ? host : "");
  return -1;
}

int ConnectParser(const char* host, const char* program_command, const char* server_name) {
  // A nonempty host selects TCP, and server_name then serves as the TCP service name.
  if (host && *host) return ConnectTcp(host, server_name);
  return ConnectUnix(program_command, server_name);
}

int StopParser(const char* host, const char* server_name) {
  // A parser on another host is not stopped: the call succeeds without contacting it.
  if (host && *host) return 0;
  int fd = sock_ConnectUnix(PathBaseName(server_name));
  if (fd < 0) return fd;
  // Five bytes are sent without a NUL; the write's result is not checked, and the result is that
  // of closing.
  static const char stop[] = "99999";
  sock_Write(fd, stop, 5);
  return sock_Close(fd);
}

int sock_InetSocket(const char* service, const char* host, struct sockaddr_in* address) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(-1);
  address->sin_family = AF_INET;
  // A port the caller already set, in network byte order, wins over looking up the service.
  if (address->sin_port == 0) {
    struct servent* se = service ? getservbyname(service, "tcp") : nullptr;
    if (!se) {
      close(fd);
      sock_SetError(kSockNoService);
      return -1;
    }
    // getservbyname gives s_port in network byte order, so it is stored without conversion.
    address->sin_port = static_cast<in_port_t>(se->s_port);
  }
  if (host) {
    struct hostent* he = gethostbyname(host);
    if (!he || !he->h_addr_list || !he->h_addr_list[0]) {
      close(fd);
      sock_SetError(kSockNoHost);
      return -1;
    }
    // Only an IPv4 address of exactly sin_addr's size is copied; any other kind is reported as
    // kSockNotInet.
    if (he->h_addrtype != AF_INET || he->h_length != sizeof address->sin_addr) {
      close(fd);
      sock_SetError(kSockNotInet);
      return -1;
    }
    std::memcpy(&address->sin_addr, he->h_addr_list[0], sizeof address->sin_addr);
  } else {
    address->sin_addr.s_addr = htonl(INADDR_ANY);
  }
  return fd;
}

int sock_ListenTcp(const char* service, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  // A port of zero or less leaves sin_port zero, so sock_InetSocket looks the service up instead.
  if (port > 0) addr.sin_port = htons(static_cast<uint16_t>(port));
  int fd = sock_InetSocket(service, nullptr, &addr);
  if (fd < 0) return -1;
  // Nothing here authenticates a TCP peer: only local ones, unless the
  // program asks for every interface.
  if (!listen_any) addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Option 101 sets SO_REUSEADDR before bind, so a restarted listener can take its port again
  // while old connections linger; a failure here is ignored.
  sock_SetOption(fd, 101, 1);
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) return Fail(fd);
  if (listen(fd, 5) != 0) return Fail(fd);
  return fd;
}

int sock_ConnectTcp(const char* host, const char* service, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  if (port > 0) addr.sin_port = htons(static_cast<uint16_t>(port));
  int fd = sock_InetSocket(service, host ? host : "localhost", &addr);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) return Fail(fd);
  return fd;
}

int sock_SetOption(int fd, int option, int value) {
  // Option 1 turns O_NONBLOCK on for a nonzero value and off for zero, keeping the other status
  // flags.
  if (option == 1) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return Fail(-1);
    flags = value ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    int rc = fcntl(fd, F_SETFL, flags);
    if (rc < 0) return Fail(-1);
    return rc;
  }
  if (option == 100) return 0;
  if (option == 101) {
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) != 0) return Fail(-1);
    return 0;
  }
  // Options 200 to 299 all require a readable local address; only 200 returns a value, the bound
  // port in host byte order, such as the port the system picked after binding port 0.
  if (option >= 200 && option <= 299) {
    struct sockaddr_in addr;
    socklen_t len = sizeof addr;
    std::memset(&addr, 0, sizeof addr);
    if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&addr), &len) != 0) return Fail(-1);
    return option == 200 ? ntohs(addr.sin_port) : 0;
  }
  sock_SetError(EINVAL);
  return -1;
}

FILE* sock_OpenStream(int fd) {
  // The stream takes over fd: fclose on it closes the socket too.
  FILE* f = fdopen(fd, "rb+");
  if (!f) {
    sock_SetError(errno);
    return nullptr;
  }
  // Unbuffered, so each write reaches the socket at once and no bytes wait in a stdio buffer
  // between calls.
  setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

ssize_t sock_Read(int fd, void* buffer, size_t size) {
  ssize_t n = read(fd, buffer, size);
  if (n < 0) sock_SetError(errno);
  return n;
}

ssize_t sock_Write(int fd, const void* bytes, size_t size) {
  ssize_t n = write(fd, bytes, size);
  if (n < 0) sock_SetError(errno);
  return n;
}
