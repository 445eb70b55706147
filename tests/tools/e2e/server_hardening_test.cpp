// What a peer, a file or a second server can do to a parser server: each is
// tried against a real server process, kit_test_server or quarnpython.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e_server.h"
#include "protoclient/protoclient.h"

using namespace protoclient;
using e2etest::Exists;
using e2etest::ReadFile;
using e2etest::Server;
using e2etest::ServerOptions;

namespace {

// How long the servers of these tests wait for a stalled peer.
constexpr int kPeerTimeoutMs = 200;

ExchangeOptions Options() { return ExchangeOptions(); }

// For a server of Quick(): what the client has to say goes out with the
// request block, so that such a server never waits for this client, whose
// turn may come later than the server's short wait on a busy machine.
ExchangeOptions Ahead() {
  ExchangeOptions o;
  o.send_ahead = true;
  return o;
}

ServerOptions Quick() {
  ServerOptions o;
  o.peer_timeout_ms = kPeerTimeoutMs;
  return o;
}

ServerOptions Python() {
  ServerOptions o;
  o.program = QUARNPYTHON;
  return o;
}

// A file of the given size that takes no room on disk.
void MakeSparseFile(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

Request PlainRequest(const Server& server, const std::string& file = "/src/next.py") {
  Request r;
  r.generate_dir = server.dir();
  r.options = "plain";
  r.file_name = file;
  return r;
}

Request SourceRequest(const Server& server, const std::string& file) {
  Request r;
  r.generate_dir = server.dir();
  r.options = "source";
  r.file_name = file;
  return r;
}

// Reads a connection until the server closes it (a close that leaves our
// request unread shows as a reset); false when the wait timed out instead.
bool ClosedByServer(Connection& conn) {
  ByteSource& in = conn.Source();
  while (in.Next() >= 0) {
  }
  return in.EndReason().rfind("timeout", 0) != 0;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

std::string ParseText(Server& server, const std::string& name, const std::string& text,
                      Exchange* ex) {
  std::string path = server.dir() + "/" + name;
  { std::ofstream(path, std::ios::binary) << text; }
  Request r;
  r.generate_dir = server.dir();
  r.file_name = path;
  *ex = RunRequest(server.path(), r, Options());
  return path;
}

}  // namespace

// A peer that stalls anywhere in its exchange is dropped after the timeout,
// and the client behind it is served.
TEST(ServerHardening, StalledPeersAreDroppedAndTheNextClientIsServed) {
  Server server(Quick());
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string big = server.dir() + "/big.py";
  MakeSparseFile(big, 64 << 20);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"sends nothing", ""},
      {"sends half a block", "46 3/tm"},
      {"never reads its answer", EncodeRequest(SourceRequest(server, big))},
      {"never acknowledges", EncodeRequest(PlainRequest(server))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    std::unique_ptr<Connection> stalled = Connection::Open(server.path(), kServerWaitMs, &error);
    ASSERT_TRUE(stalled) << error;
    ASSERT_TRUE(stalled->Send(c.bytes));
    Exchange ex = RunRequest(server.path(), PlainRequest(server), Ahead());
    EXPECT_TRUE(ex.ok) << ::testing::PrintToString(ex.lines) << server.Stderr();
    EXPECT_EQ(Count(ex.lines, "macro"), 1);
    EXPECT_TRUE(ClosedByServer(*stalled));
  }
  EXPECT_EQ(kill(server.pid(), 0), 0);
}

// A client that reads its answer steadily, but slower than a MiB per tenth
// of the peer timeout, while another client waits behind it, is cut off once
// the server has waited for it longer in all than its answer allows,
// although no single wait is long: the waiting client is served long before
// the answer would have been read.
TEST(ServerHardening, SlowReaderIsCutOffAndTheWaitingClientIsServed) {
  Server server(Quick());
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string big = server.dir() + "/big.py";
  const off_t size = off_t(32) << 20;  // an answer of as many bytes and more
  MakeSparseFile(big, size);
  std::string error;
  std::unique_ptr<Connection> conn = Connection::Open(server.path(), kServerWaitMs, &error);
  ASSERT_TRUE(conn) << error;
  ASSERT_TRUE(conn->Send(EncodeRequest(SourceRequest(server, big))));
  std::unique_ptr<Connection> waiting = Connection::Open(server.path(), kServerWaitMs, &error);
  ASSERT_TRUE(waiting) << error;
  ASSERT_TRUE(waiting->Send(EncodeRequest(PlainRequest(server))));
  // At most 256 KiB every 20 ms: each round buys at most 5 ms of waiting,
  // while the server waits for most of the round.
  constexpr int kRoundMs = 20;
  constexpr size_t kRoundBytes = 256 * 1024;
  off_t taken = 0;
  bool closed = false;
  std::vector<char> buf(kRoundBytes);
  for (int round = 0; !closed && round < kServerWaitMs / kRoundMs; ++round) {
    struct timespec pause = {0, kRoundMs * 1000 * 1000};
    nanosleep(&pause, nullptr);
    for (size_t got = 0; got < kRoundBytes;) {
      ssize_t n = recv(conn->fd(), buf.data(), kRoundBytes - got, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        closed = true;
        break;
      }
      got += static_cast<size_t>(n);
      taken += n;
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(taken, size / 2);
  std::vector<std::string> lines;
  StreamStatus status =
      DecodeStream(waiting->Source(), StreamOptions(), [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(status.complete) << ::testing::PrintToString(lines) << server.Stderr();
  EXPECT_EQ(Count(lines, "macro"), 1);
  waiting->Send(EncodeAck());
}

// A client that is gone ends the parse of its file early: the source reads
// its end as soon as a write fails.
TEST(ServerHardening, ClientGoneEndsTheParseEarly) {
  Server server(Quick());
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string big = server.dir() + "/huge.py";
  const off_t size = off_t(1) << 30;
  MakeSparseFile(big, size);
  {
    std::string error;
    std::unique_ptr<Connection> conn = Connection::Open(server.path(), kServerWaitMs, &error);
    ASSERT_TRUE(conn) << error;
    ASSERT_EQ(shutdown(conn->fd(), SHUT_RD), 0);
    ASSERT_TRUE(conn->Send(EncodeRequest(SourceRequest(server, big))));
  }
  Exchange ex = RunRequest(server.path(), PlainRequest(server), Ahead());
  EXPECT_TRUE(ex.ok);
  std::string err = server.Stderr();
  ASSERT_EQ(err.rfind("source bytes=", 0), 0u) << err;
  long read = std::stol(err.substr(13));
  EXPECT_GT(read, 0);
  EXPECT_LT(read, 64L << 20);
}

// Source files are read only when they are regular files: a FIFO, a device
// that never ends and a file too long for 32-bit offsets each cost one
// message, and the next request is served. quarnpython's scanner holds one
// byte less than the kit allows, so a file of 2^31-1 bytes is too large for
// it as well.
TEST(ServerHardening, QuarnpythonReadsOnlyRegularFilesOfBoundedSize) {
  Server server(Python());
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string fifo = server.dir() + "/fifo.py";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string large = server.dir() + "/large.py";
  MakeSparseFile(large, off_t(1) << 31);
  std::string largest = server.dir() + "/largest.py";
  MakeSparseFile(largest, (off_t(1) << 31) - 1);
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {fifo, "Can't open file"},
      {"/dev/zero", "Can't open file"},
      {"/dev/urandom", "Can't open file"},
      {server.dir() + "/missing.py", "Can't open file"},
      {large, "File too large"},
      {largest, "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Request r;
    r.generate_dir = server.dir();
    r.file_name = c.path;
    Exchange ex = RunRequest(server.path(), r, Options());
    EXPECT_TRUE(ex.ok);
    EXPECT_EQ(ex.messages, std::vector<std::string>{c.message});
  }
  Exchange ex;
  ParseText(server, "ok.py", "def f(): pass\n", &ex);
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(Count(ex.lines, "function"), 1);
}

// Classes nested deeper than quarnpython's scope stack still get an end
// record each: the stream stays balanced.
TEST(ServerHardening, EveryClassBeginGetsItsEnd) {
  Server server(Python());
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string text;
  for (int depth = 0; depth < 25; ++depth)
    text += std::string(depth, ' ') + "class C" + std::to_string(depth) + ":\n";
  text += std::string(25, ' ') + "pass\nx = 1\n";
  Exchange ex;
  ParseText(server, "deep.py", text, &ex);
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(Count(ex.lines, "class-begin"), 25);
  EXPECT_EQ(Count(ex.lines, "class-end"), 25);
}

// A second server of the same name leaves the first one's live socket alone
// and ends at once, saying why.
TEST(ServerHardening, SecondServerOfTheSameNameRefusesToStart) {
  Server first;
  ASSERT_TRUE(first.WaitReady()) << first.Stderr();
  ServerOptions same;
  same.name = first.name();
  Server second(same);
  second.LeaveSocket();
  int status = second.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = second.Stderr();
  EXPECT_EQ(err, first.name() + ": cannot listen on " + first.path() +
                     ": another server answers there\n");
  Exchange ex = RunRequest(first.path(), PlainRequest(first), Options());
  EXPECT_TRUE(ex.ok);
}

// Every failed start says why in one line on standard error, then exits 1.
TEST(ServerHardening, FailedStartsSayWhyInOneLine) {
  const struct {
    const char* what;
    std::string name;
    bool squat;  // a plain file takes the socket's place
    const char* why;
  } cases[] = {
      {"name too long", std::string(300, 'n'), false, "program name too long"},
      {"path too long", std::string(120, 'p'), false, "File name too long"},
      {"path taken by a file", "kitsquat" + std::to_string(getpid()), true, "Address already in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = SocketPathFor(c.name);
    if (c.squat) std::ofstream(path) << "data";
    ServerOptions o;
    o.name = c.name;
    Server server(o);
    server.LeaveSocket();
    EXPECT_FALSE(server.WaitReady());
    int status = server.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string err = server.Stderr();
    EXPECT_EQ(err.rfind(c.name + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(std::string(": ") + c.why + "\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    if (c.squat) {
      EXPECT_EQ(ReadFile(path), "data");
      unlink(path.c_str());
    }
  }
}

// Started with descriptors 0 to 2 closed, the server keeps its socket and
// connections off them: what it writes on standard error stays out of the
// client's record stream.
TEST(ServerHardening, ClosedStandardDescriptorsStayOutOfTheStream) {
  ServerOptions o;
  o.close_standard = true;
  Server server(o);
  ASSERT_TRUE(server.WaitReady());
  std::string file = server.dir() + "/small.py";
  { std::ofstream(file) << std::string(10000, 'a'); }
  Exchange ex = RunRequest(server.path(), SourceRequest(server, file), Options());
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(Count(ex.lines, "macro"), 3);
  EXPECT_EQ(ex.messages.back(), "Isource bytes=10000");
}

// With no descriptor left, a new connection is closed at once instead of
// left waiting, and the server goes on.
TEST(ServerHardening, ConnectionWithoutADescriptorIsClosedAndTheServerGoesOn) {
  Server server(Quick());
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  Request r = PlainRequest(server);
  r.options = "exhaust";
  EXPECT_TRUE(RunRequest(server.path(), r, Ahead()).complete);
  for (int round = 0; round < 2; ++round) {
    std::string error;
    std::unique_ptr<Connection> conn = Connection::Open(server.path(), kServerWaitMs, &error);
    ASSERT_TRUE(conn) << error;
    conn->Send(EncodeRequest(PlainRequest(server)));
    EXPECT_TRUE(ClosedByServer(*conn));
  }
  ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
  int status = server.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Sets the time of the last modification of the file (a link itself, not
// what it points to) to so many minutes ago.
void SetAge(const std::string& path, int minutes) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= minutes * 60;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The temporaries that servers killed while writing a cross-reference file
// left in a generate directory are removed by the next server that writes
// there: those that nobody has modified for ten minutes and whose process is
// gone, or whose process id is the server's own (an earlier process's).
// Anything else of their look stays: a temporary modified lately (its writer
// may run in another pid namespace or on another host, under an id that is
// free here), one of a running process, what is not a regular file, or not
// the user's own, and names of another form.
TEST(ServerHardening, TemporariesOfGoneServersAreRemovedByTheNextWrite) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  Server server(Python());
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string gen = server.dir() + "/gen";
  ASSERT_EQ(mkdir(gen.c_str(), 0700), 0);
  auto temporary = [](pid_t pid, const char* serial) {
    return ".quarnref." + std::to_string(pid) + "." + serial + ".tmp";
  };
  constexpr int kOld = 11;     // minutes: left over
  constexpr int kRecent = 5;   // minutes: may still be written
  constexpr int kDay = 24 * 60;
  const struct {
    std::string name;
    int age_minutes;
    bool removed;
  } files[] = {
      {temporary(gone, "0"), kOld, true},
      {temporary(gone, "17"), kDay, true},
      {temporary(server.pid(), "3"), kOld, true},
      {temporary(gone, "5"), 0, false},
      {temporary(gone, "6"), kRecent, false},
      {temporary(gone, "7"), -kRecent, false},  // a clock ahead of this one's
      {temporary(server.pid(), "8"), kRecent, false},
      {temporary(getpid(), "0"), kDay, false},
      {temporary(gone, "x"), kOld, false},
      {".quarnref." + std::to_string(gone) + ".tmp", kOld, false},
      {"quarnref." + std::to_string(gone) + ".0.tmp", kOld, false},
  };
  for (const auto& f : files) {
    std::ofstream(gen + "/" + f.name) << "partial";
    SetAge(gen + "/" + f.name, f.age_minutes);
  }
  std::vector<std::string> kept;
  std::string link = temporary(gone, "1");
  ASSERT_EQ(symlink("elsewhere", (gen + "/" + link).c_str()), 0);
  kept.push_back(link);
  std::string directory = temporary(gone, "2");
  ASSERT_EQ(mkdir((gen + "/" + directory).c_str(), 0700), 0);
  kept.push_back(directory);
  if (geteuid() == 0) {
    std::string foreign = temporary(gone, "4");
    std::ofstream(gen + "/" + foreign) << "foreign";
    ASSERT_EQ(chown((gen + "/" + foreign).c_str(), 65534, 65534), 0);
    kept.push_back(foreign);
  }
  for (const std::string& name : kept) SetAge(gen + "/" + name, kDay);

  Exchange ex;
  std::string path = server.dir() + "/a.py";
  { std::ofstream(path) << "def f(): pass\n"; }
  Request r;
  r.generate_dir = gen;
  r.file_name = path;
  ex = RunRequest(server.path(), r, Options());
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(Count(ex.lines, "function"), 1);
  for (const auto& f : files) EXPECT_EQ(Exists(gen + "/" + f.name), !f.removed) << f.name;
  for (const std::string& name : kept) EXPECT_TRUE(Exists(gen + "/" + name)) << name;
  EXPECT_EQ(ReadFile(gen + "/a.py.ref.V0.31"), "eV0.31o");
}

// A temporary that vanishes under its writer before it takes the file's
// name (another server removed it, say) makes the write fail like a full
// disk does: what stood at the path stays, no temporary is left behind, and
// the message list says so. The next request writes the file.
TEST(ServerHardening, TemporaryRemovedUnderItsWriterIsReported) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string gen = server.dir() + "/gen";
  ASSERT_EQ(mkdir(gen.c_str(), 0700), 0);
  Request r;
  r.generate_dir = gen;
  r.file_name = "/src/lost.c";
  r.options = "lose-temporary";
  const std::string ref = gen + "/lost.c.ref.V0.31";
  { std::ofstream(ref) << "old"; }
  Exchange ex = RunRequest(server.path(), r, Options());
  EXPECT_TRUE(ex.ok) << ::testing::PrintToString(ex.lines);
  ASSERT_FALSE(ex.messages.empty());
  EXPECT_EQ(ex.messages.back(), "I   0,  0: Error       cannot write file: " + ref);
  EXPECT_EQ(ReadFile(ref), "old");
  DIR* d = opendir(gen.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.' || strncmp(e->d_name, ".quarnref.", 10) == 0) names.push_back(e->d_name);
  closedir(d);
  EXPECT_EQ(names, std::vector<std::string>{"lost.c.ref.V0.31"});

  r.options = "every-writer";
  ex = RunRequest(server.path(), r, Options());
  EXPECT_TRUE(ex.ok) << ::testing::PrintToString(ex.lines);
  EXPECT_EQ(ex.messages.back(), "Iflags=000");
  EXPECT_EQ(ReadFile(ref).substr(0, 6), "eV0.31");
}

// A generate directory of blanks puts the cross-reference file into the
// working directory, never into the root.
TEST(ServerHardening, BlankGenerateDirectoryIsTheWorkingDirectory) {
  Server server;
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string leaf = "blank" + std::to_string(getpid()) + ".py.ref.V0.31";
  Request r = PlainRequest(server, "/src/blank" + std::to_string(getpid()) + ".py");
  r.generate_dir = "  ";
  EXPECT_TRUE(RunRequest(server.path(), r, Options()).ok);
  EXPECT_EQ(ReadFile(server.dir() + "/" + leaf), "eV0.31o");
  EXPECT_FALSE(Exists("/" + leaf));
  unlink(("/" + leaf).c_str());
}
