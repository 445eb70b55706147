// Client side of the socket module against a real kit server, and TCP.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture_server.h"
#include "kit/sockets_client.h"
#include "kit/sysutil.h"
#include "protoclient/protoclient.h"

namespace {

using kittest::FixtureServer;
using kittest::UniqueProgramName;

// mkdtemp fills in the XXXXXX in place and creates the directory with owner-only access; an empty
// string marks failure.
std::string MakeTempDir() {
  char templ[] = "/tmp/kitclientXXXXXX";
  const char* dir = mkdtemp(templ);
  return dir ? dir : "";
}

// Maps a server name to the socket path the module itself would use, or returns an empty string
// when sock_SocketPath returns a negative value.
std::string SocketPathOf(const std::string& base) {
  struct sockaddr_un addr;
  if (sock_SocketPath(&addr, base.c_str()) < 0) return "";
  return addr.sun_path;
}

// lstat looks at the path itself without following links, so any entry at the path counts.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Sends one request block and the acknowledgement, then reads until the server
// closes the connection.
std::string Exchange(int fd, const std::string& request) {
  // The receive timeout stops a server that never closes from hanging the read loop. Whole seconds
  // only: 2500 ms would give 2 s.
  struct timeval tv = {protoclient::kServerWaitMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // The appended " 111" and newline complete the block; the loop below then collects everything
  // until the server closes.
  std::string block = request + " 111\n";
  EXPECT_EQ(sock_Write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  std::string reply;
  char buffer[4096];
  ssize_t n;
  while ((n = sock_Read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, n);
  return reply;
}

// The end of every reply: end code 111 and an empty message list.
const std::string kEmptyEnd("\x6f\x3d\0\0\0\0", 6);

// An ASSERT inside a void helper returns only from the helper, so a failure is recorded but the
// calling test carries on.
void EnsureServerDirectory() { ASSERT_EQ(sock_SetDirectory(system_GetServerPath()), 0); }

TEST(SocketClientTest, StopParserEndsARunningServerAndFailsWithoutOne) {
  EnsureServerDirectory();
  std::string program = UniqueProgramName("stop");
  FixtureServer server(program);
  ASSERT_TRUE(server.listening());
  std::string path = SocketPathOf(server.ServerName());
  ASSERT_TRUE(Exists(path));

  // Only the base name of the path is used, so any directory prefix reaches the same server.
  EXPECT_EQ(StopParser("", ("/any/dir/" + server.ServerName()).c_str()), 0);  // base name counts
  // The server must exit with status 0 and remove its own socket file.
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_FALSE(Exists(path));

  // With the server gone there is no socket to reach, and the test expects ENOENT as the module's
  // error code.
  EXPECT_LT(StopParser(nullptr, server.ServerName().c_str()), 0);
  EXPECT_EQ(sock_ErrorCode(), ENOENT);
  // A non-empty host is expected to return 0 without any local stop.
  EXPECT_EQ(StopParser("remotehost", server.ServerName().c_str()), 0);  // nothing to do for a host
}

TEST(SocketClientTest, ConnectsToARunningServerWithoutStartingAnother) {
  EnsureServerDirectory();
  std::string dir = MakeTempDir();
  std::string log = dir + "/log";
  // The command leaves a log line each time it runs, so the log's existence tells whether the
  // client started the program.
  std::string command = "echo started >> " + log;
  FixtureServer server(UniqueProgramName("run"));
  ASSERT_TRUE(server.listening());

  // A server already listens, so this connects directly, and the command must stay unused.
  int fd = ConnectUnix(command.c_str(), server.ServerName().c_str());
  ASSERT_GE(fd, 0);
  // A reply made of kEmptyEnd alone shows the server answered the request with no messages and
  // closed.
  EXPECT_EQ(Exchange(fd, "100 3x.f"), kEmptyEnd);
  close(fd);

  fd = ConnectParser("", command.c_str(), server.ServerName().c_str());  // empty host: Unix socket
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Exchange(fd, "100 3y.f"), kEmptyEnd);
  close(fd);
  EXPECT_FALSE(Exists(log)) << "the program must not be started when a server listens";
}

TEST(SocketClientTest, StartsTheProgramOnceWhenNobodyListens) {
  EnsureServerDirectory();
  std::string dir = MakeTempDir();
  std::string log = dir + "/log";
  std::string program = UniqueProgramName("auto");
  // The test connects under this suffixed name, so the program started below must listen under it.
  std::string server_name = program + "V0.30";
  // The fixture detaches once it listens, so the start is over when the shell returns.
  std::string command = std::string(KIT_CLIENT_FIXTURE) + " --detach --log " + log + " " + program +
                        " >/dev/null 2>&1; :";
  // Nothing listens yet, so the client must run the command and then connect. The trailing ":"
  // makes the shell exit 0 whatever the fixture returned.
  int fd = ConnectUnix(command.c_str(), server_name.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Exchange(fd, "100 3z.f"), kEmptyEnd);
  close(fd);
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Exactly one "started" line shows the program was started once.
  EXPECT_EQ(all, "started\n");
  // Stops the detached server so it does not outlive the test.
  EXPECT_EQ(StopParser(nullptr, server_name.c_str()), 0);
}

TEST(SocketClientTest, RefusesAServerOfAnotherUser) {
  // Only root can switch to another uid to run the foreign listener.
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
  EnsureServerDirectory();
  struct stat st;
  ASSERT_EQ(stat(system_GetServerPath(), &st), 0);
  // The helper runs as another user and must create its socket here, which needs the directory to
  // be world-writable with the sticky bit (01777).
  if ((st.st_mode & 01777) != 01777) GTEST_SKIP() << "server directory not writable by others";
  std::string name = UniqueProgramName("peer");
  std::string path = SocketPathOf(name);
  // ready tells the parent the helper listens; hold keeps the helper alive until the parent closes
  // its write end.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(hold[1]);
    // The gid is dropped before the uid because, once setuid gives up root, setgid would no longer
    // be permitted.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // bind creates the socket file under the helper's uid, so its owner differs from this process.
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 5) != 0) _exit(3);
    char byte = 'R';
    if (write(ready[1], &byte, 1) != 1) _exit(4);
    (void)!read(hold[0], &byte, 1);  // until the test is done
    unlink(path.c_str());
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char byte = 0;
  // If the helper exits before listening, read sees end of file; its exit status is reported after
  // it is reaped.
  bool listening = read(ready[0], &byte, 1) == 1;
  if (listening) {
    // Connecting to a socket owned by another user must fail with EPERM.
    EXPECT_EQ(sock_ConnectUnix(name.c_str()), -1);
    EXPECT_EQ(sock_ErrorCode(), EPERM);
    EXPECT_EQ(StopParser(nullptr, name.c_str()), -1);  // nothing is sent to it either
  }
  // Closing the last write end gives the helper end of file, so it unlinks its socket and exits.
  close(hold[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The assert comes only after waitpid, so even a failing run leaves no helper behind.
  ASSERT_TRUE(listening) << "helper exit status " << WEXITSTATUS(status);
}

// Binding to port 0 lets the kernel pick a free loopback port. The socket is closed at once so the
// listener under test can bind the same number.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<struct sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Returns the bound IPv4 address as text, to tell loopback from the wildcard address.
std::string LocalAddress(int fd) {
  struct sockaddr_in addr;
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<struct sockaddr*>(&addr), &len);
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  return text;
}

TEST(SocketTcpTest, ListenerBindsLoopbackUnlessToldOtherwiseAndServesAClient) {
  struct Case {
    int any;
    const char* address;
  } cases[] = {{0, "127.0.0.1"}, {1, "0.0.0.0"}};
  for (const Case& c : cases) {
    // The listen-any setting is global, so it is put back to 0 right after the listener is made,
    // before any assert can leave it set for later tests.
    sock_SetTcpListenAny(c.any);
    int port = FreeLoopbackPort();
    int listener = sock_ListenTcp("unlisted-service", port);  // a port given: no service lookup
    sock_SetTcpListenAny(0);
    ASSERT_GE(listener, 0) << sock_ErrorText();
    EXPECT_EQ(LocalAddress(listener), c.address);
    // Option 200 is expected to report the listener's bound port.
    EXPECT_EQ(sock_SetOption(listener, 200, 0), port);

    // A null host connects to localhost, which reaches the listener in both cases, since the
    // wildcard address covers loopback too.
    int client = sock_ConnectTcp(nullptr, "unlisted-service", port);  // none: localhost
    ASSERT_GE(client, 0) << sock_ErrorText();
    int served = sock_Accept(listener);
    ASSERT_GE(served, 0);
    // The stream wraps the client socket, so the fputs and fread below both go through the same
    // connection.
    FILE* stream = sock_OpenStream(client);
    ASSERT_NE(stream, nullptr);
    std::fputs("99999", stream);  // unbuffered: on the wire without a flush
    char buffer[8] = {};
    // buffer starts zeroed and has 8 bytes, so the 5 bytes read stay NUL-terminated for the string
    // comparison.
    EXPECT_EQ(sock_Read(served, buffer, 5), 5);
    EXPECT_STREQ(buffer, "99999");
    EXPECT_EQ(sock_Write(served, "ok", 2), 2);
    EXPECT_EQ(std::fread(buffer, 1, 2, stream), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ok");
    std::fclose(stream);
    close(served);
    close(listener);
  }
}

TEST(SocketTcpTest, ServicesComeFromTheServicesDatabase) {
  // Unknown services fail with -10 in every TCP call.
  EXPECT_EQ(sock_ListenTcp("no-such-service-h3", 0), -1);
  EXPECT_EQ(sock_ErrorCode(), kSockNoService);
  EXPECT_STREQ(sock_ErrorText(), "no service for given protocol");
  EXPECT_EQ(sock_ConnectTcp("localhost", "no-such-service-h3", 0), -1);
  EXPECT_EQ(sock_ErrorCode(), kSockNoService);

  // A listed service names the port of both ends.
  struct servent* se = getservbyname("discard", "tcp");
  if (!se) GTEST_SKIP() << "no discard service in the services database";
  // Port 0 forces the services lookup. Binding the discard port may need privilege, so a failure
  // skips the test instead of failing it.
  int listener = sock_ListenTcp("discard", 0);
  if (listener < 0) GTEST_SKIP() << "cannot listen on the discard port: " << sock_ErrorText();
  // s_port is kept in network byte order, hence ntohs before comparing.
  EXPECT_EQ(sock_SetOption(listener, 200, 0), ntohs(se->s_port));
  int fd = ConnectTcp("localhost", "discard");
  EXPECT_GE(fd, 0);
  // With a host given, ConnectParser reaches the same TCP listener, taking the service name as the
  // port.
  int fd2 = ConnectParser("localhost", "unused command", "discard");
  EXPECT_GE(fd2, 0);
  close(fd);
  close(fd2);
  close(listener);
}

TEST(SocketTcpTest, SetOption) {
  int sv[2];
  // A socket pair gives a connected descriptor with no network.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // Option 1 with value 1 is expected to turn on O_NONBLOCK, which fcntl then confirms.
  EXPECT_GE(sock_SetOption(sv[0], 1, 1), 0);
  EXPECT_TRUE(fcntl(sv[0], F_GETFL) & O_NONBLOCK);
  char byte;
  // Nothing is queued, so a non-blocking read returns -1 with EAGAIN instead of waiting.
  EXPECT_EQ(sock_Read(sv[0], &byte, 1), -1);  // would block
  EXPECT_EQ(sock_ErrorCode(), EAGAIN);
  EXPECT_GE(sock_SetOption(sv[0], 1, 0), 0);
  EXPECT_FALSE(fcntl(sv[0], F_GETFL) & O_NONBLOCK);
  // Option 100 with value 5 is expected to return 0 on this socket.
  EXPECT_EQ(sock_SetOption(sv[0], 100, 5), 0);
  // This option number is expected to be rejected with -1 and error code 22.
  EXPECT_EQ(sock_SetOption(sv[0], 7, 1), -1);
  EXPECT_EQ(sock_ErrorCode(), 22);
  close(sv[0]);
  close(sv[1]);

  int tcp = socket(AF_INET, SOCK_STREAM, 0);
  // Option 101 is expected to set SO_REUSEADDR, which getsockopt reads back.
  EXPECT_EQ(sock_SetOption(tcp, 101, 1), 0);
  int on = 0;
  socklen_t len = sizeof on;
  getsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &on, &len);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(sock_SetOption(tcp, 250, 0), 0);
  close(tcp);
  // After close the descriptor is no longer valid, so the port query fails with EBADF.
  EXPECT_EQ(sock_SetOption(tcp, 200, 0), -1);
  EXPECT_EQ(sock_ErrorCode(), EBADF);
}

// The remote start runs startquarnparser from PATH with the host as its only
// argument, and never for a text that is not a plain host name.
TEST(SocketTcpTest, RemoteStartPassesThePlainHostAsOneArgument) {
  std::string dir = MakeTempDir();
  std::string fifo = dir + "/args";
  // The script writes its arguments into this FIFO, so the test can wait for the remote start to
  // finish writing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string script = dir + "/startquarnparser";
  {
    std::ofstream out(script);
    // The script prints its argument count and then each argument on its own line, so "1\nhost\n"
    // proves exactly one argument arrived unchanged.
    out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << fifo << "\n";
  }
  chmod(script.c_str(), 0700);
  int reader = open(fifo.c_str(), O_RDWR);  // never blocks, never sees end of file
  ASSERT_GE(reader, 0);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  // Putting the temp directory first makes PATH find this script before any other
  // startquarnparser.
  setenv("PATH", (dir + ":" + old_path).c_str(), 1);

  // Each pass starts a stderr capture and must end it with GetCapturedStderr. Every name here must
  // fail and print the message.
  for (const char* bad : {"", "-oProxy", ".hidden", "a b", "a;touch x", "$(id)", "a'b", "host\nx", "a/b"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(sock_StartRemoteParser(bad), -1) << bad;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a plain host name"), std::string::npos);
  }
  EXPECT_EQ(sock_StartRemoteParser(nullptr), -1);
  // Letters, digits, dots, hyphens and underscores pass as a plain host name.
  EXPECT_EQ(sock_StartRemoteParser("build-7.example_net"), 0);
  setenv("PATH", old_path.c_str(), 1);

  std::string got;
  struct pollfd p = {reader, POLLIN, 0};
  // The loop ends once the host line has arrived, or when poll waits kServerWaitMs with no data,
  // so a script that never writes cannot hang the test.
  while (got.find("build-7.example_net\n") == std::string::npos && poll(&p, 1, protoclient::kServerWaitMs) == 1) {
    char buffer[256];
    ssize_t n = read(reader, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, n);
  }
  EXPECT_EQ(got, "1\nbuild-7.example_net\n");
  close(reader);
}

}  // namespace
