// What hostile peers, sources and file systems do to each of the four parser
// programs: every case is tried against the real program, and the request
// after it must be answered normally.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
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
  bool asks_query;  // asks the project-description query in every request
  // `count` declarations, each named with about `length` characters: an
  // answer of about count * length bytes.
  std::function<std::string(int count, int length)> declarations;
  // One subprogram that makes `count` references: a cross-reference file
  // that grows with the count (quarnpython writes its header only).
  std::function<std::string(int count)> references;
  // The record kind a declaration of `declarations` is answered with.
  const char* declaration_record;
  // Many small definitions that take the server some 200 MB and more, far
  // more for the definitions than for the table of their names.
  std::function<std::string()> beyond_memory;
  // The message list of a request whose memory ran out, routed, where the
  // program gives the request up and serves the next; none where the server
  // ends instead (exit status 1, ": virtual memory exhausted").
  std::function<std::vector<std::string>(const std::string& path)> out_of_memory_messages;
};

std::string Repeat(int count, const std::function<std::string(int)>& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line(i);
  return text;
}

std::string Pad(int length) { return std::string(length > 0 ? length : 0, 'a'); }

const Language kLanguages[] = {
    {"Fortran", QUARN_FORTRAN_PATH, {"-free"}, "f90", false,
     [](int count, int length) {
       // Names are cut at 100 characters: more of them make up the bytes.
       int pad = std::min(length, 90);
       return Repeat(count * (length / (pad + 10) + 1), [&](int i) {
         return "subroutine s" + std::to_string(i) + Pad(pad) + "\nend subroutine\n";
       });
     },
     [](int count) {
       return "subroutine f\n" +
              Repeat(count, [](int i) { return "  v" + std::to_string(i) + " = g" + std::to_string(i) + "(x)\n"; }) +
              "end subroutine\n";
     },
     "function name=\"S",
     [] {
       return Repeat(300000, [](int i) { return "subroutine s" + std::to_string(i) + "(a, b)\nend subroutine\n"; });
     },
     nullptr},
    {"Ada", QUARNADA_PATH, {}, "adb", true,
     [](int count, int length) {
       return "package Big is\n" +
              Repeat(count, [&](int i) { return "  procedure P" + std::to_string(i) + Pad(length) + ";\n"; }) +
              "end Big;\n";
     },
     [](int count) {
       return "procedure R is\n  X : Integer := 0;\n  procedure Q is begin null; end Q;\nbegin\n" +
              Repeat(count, [](int) { return std::string("  Q; X := X + 1;\n"); }) + "end R;\n";
     },
     "method-decl name=\"P",
     [] {
       return "package Big is\n" + Repeat(120000, [](int i) {
                return "  procedure P" + std::to_string(i) + " (A : in out Integer; B : Integer := 0);\n";
              }) + "end Big;\n";
     },
     nullptr},
    {"Tcl", QUARNITCL_PATH, {}, "tcl", false,
     [](int count, int length) {
       return Repeat(count, [&](int i) { return "proc p" + std::to_string(i) + Pad(length) + " {} {}\n"; });
     },
     [](int count) {
       return "proc f {} {\n" +
              Repeat(count, [](int i) {
                return "    set v" + std::to_string(i) + " [g" + std::to_string(i) + " $x]\n";
              }) +
              "}\n";
     },
     "function name=\"p",
     // One name defined again and again: a definition each.
     [] { return Repeat(200000, [](int) { return std::string("proc p {a b} {}\n"); }); },
     [](const std::string& path) {
       return std::vector<std::string>{"I   0,  0: Error       cannot access file: " + path};
     }},
    {"Python", QUARNPYTHON_PATH, {}, "py", false,
     [](int count, int length) {
       return Repeat(count, [&](int i) { return "def f" + std::to_string(i) + Pad(length) + "(): pass\n"; });
     },
     [](int count) {
       return "def f():\n" + Repeat(count, [](int i) {
                return "    v" + std::to_string(i) + " = g" + std::to_string(i) + "(x)\n";
              });
     },
     "function name=\"f",
     [] { return Repeat(400000, [](int i) { return "def f" + std::to_string(i) + "(a, b=1): pass\n"; }); },
     [](const std::string&) { return std::vector<std::string>{"Out of memory: rest of file not parsed"}; }},
};

std::string LanguageName(const testing::TestParamInfo<Language>& info) { return info.param.name; }

void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// The program of the language under a name of its own. Its waits for a peer
// are shortened to peer_timeout_ms when that is given; the child runs
// in_child before it becomes the program.
std::unique_ptr<ServerProcess> Start(const Language& language, int peer_timeout_ms = 0,
                                     const std::function<void()>& in_child = nullptr) {
  std::string timeout = std::to_string(peer_timeout_ms);
  return std::make_unique<ServerProcess>(language.program, std::string("k42") + language.extension,
                                         language.args, "", [timeout, peer_timeout_ms, in_child] {
                                           if (peer_timeout_ms > 0)
                                             setenv("QUaRN_PARSER_PEER_TIMEOUT_MS", timeout.c_str(), 1);
                                           if (in_child) in_child();
                                         });
}

// The project description that lists the file (quarnada's query answer).
std::vector<std::string> Description(const std::string& path) {
  return {"S R", "F " + path, "M P R", "P P"};
}

std::string EncodedDescription(const std::string& path) {
  std::string text;
  for (const std::string& line : Description(path)) text += line + "\n";
  return text + "N\n";
}

Request RequestFor(const std::string& path, const std::string& generate_dir) {
  Request r;
  r.generate_dir = generate_dir;
  r.file_name = path;
  return r;
}


Exchange Parse(const ServerProcess& server, const Request& request) {
  ExchangeOptions options;
  options.query_answer = Description(*request.file_name);
  return RunRequest(server.socket(), request, options);
}

Exchange Parse(const ServerProcess& server, const std::string& path, const std::string& generate_dir) {
  return Parse(server, RequestFor(path, generate_dir));
}

// As Parse, but the query answer (where the program asks it) and the
// acknowledgement go out with the request block: the server never waits for
// this client, whose turn may come late on a busy machine, however short the
// server's wait for a peer is.
Exchange ParseAhead(const Language& language, const ServerProcess& server, const std::string& path) {
  ExchangeOptions options;
  options.send_ahead = true;
  if (language.asks_query) options.query_answer = Description(path);
  return RunRequest(server.socket(), RequestFor(path, server.dir()), options);
}

int Count(const Exchange& ex, const std::string& prefix) { return static_cast<int>(RecordsOf(ex, prefix).size()); }

void Pause(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// ------------------------------------------------------ trickling peers

// How long the servers of the trickling tests wait for a peer (the default is
// ten seconds). Each trickling peer below keeps every single wait of the
// server well within it, so only a bound on the whole exchange drops it.
constexpr int kPeerTimeoutMs = 300;
constexpr int kTrickleMs = kPeerTimeoutMs / 4;

// Whether the whole answer, up to the end of the message list, is in the bytes.
bool CompleteAnswer(const std::string& bytes) {
  MemorySource source(bytes);
  return DecodeStream(source, StreamOptions(), [](const std::string&) {}).complete;
}

// Sends the bytes one at a time; true when the server closed the connection
// before they were all sent.
bool SendsSlowly(Connection& conn, const std::string& bytes) {
  for (char c : bytes) {
    if (!conn.Send(std::string(1, c))) return true;
    Pause(kTrickleMs);
  }
  return false;
}

// Reads the answer up to the end of its message list; false when it ended
// before.
bool ReadsAnswer(Connection& conn) {
  return DecodeStream(conn.Source(), StreamOptions(), [](const std::string&) {}).complete;
}

struct Peer {
  const char* what;
  bool query_only;  // only for a program that asks the query
  bool big_answer;  // asks for a file whose answer fills the socket many times
  // Plays the peer on a fresh connection; true when the server dropped it
  // before it was through.
  std::function<bool(Connection& conn, const std::string& block, const std::string& answer)> play;
};

const Peer kPeers[] = {
    {"trickles its request block", false, false,
     [](Connection& conn, const std::string& block, const std::string& answer) {
       if (SendsSlowly(conn, block)) return true;
       conn.Send(answer);
       return !ReadsAnswer(conn);
     }},
    {"trickles its query answer", true, false,
     [](Connection& conn, const std::string& block, const std::string&) {
       if (!conn.Send(block)) return true;
       for (int i = 0; i < 40; ++i) {
         if (!conn.Send("# line " + std::to_string(i) + "\n")) return true;
         Pause(kTrickleMs);
       }
       conn.Send("N\n");
       return !ReadsAnswer(conn);
     }},
    {"reads its answer a little at a time", false, true,
     [](Connection& conn, const std::string& block, const std::string& answer) {
       if (!conn.Send(block + answer)) return true;
       // At intervals shorter than the server's wait, as much is read as
       // lets the server go on writing: what it has written, down to a rest
       // of less than a quarter of its socket buffer. The rounds end only a
       // hang.
       std::string got;
       char buf[65536];
       for (int round = 0; round < kServerWaitMs / kPeerTimeoutMs; ++round) {
         Pause(kPeerTimeoutMs * 3 / 4);
         int queued = 0;
         if (ioctl(conn.fd(), SIOCINQ, &queued) != 0) break;
         for (int left = queued - 16 * 1024; left > 0;) {
           ssize_t n = recv(conn.fd(), buf, std::min<size_t>(sizeof buf, left), MSG_DONTWAIT);
           if (n <= 0) break;
           got.append(buf, static_cast<size_t>(n));
           left -= static_cast<int>(n);
         }
         // The whole answer has come, or the server has closed the connection.
         ssize_t rest = recv(conn.fd(), buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
         if (rest > 0 && CompleteAnswer(got + std::string(buf, static_cast<size_t>(rest)))) return false;
         struct pollfd p = {conn.fd(), POLLRDHUP, 0};
         if (poll(&p, 1, 0) > 0) {
           ssize_t n;
           while ((n = recv(conn.fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(n));
           return !CompleteAnswer(got);
         }
       }
       return false;
     }},
    {"trickles its acknowledgement", false, false,
     [](Connection& conn, const std::string& block, const std::string& answer) {
       if (!conn.Send(block + answer) || !ReadsAnswer(conn)) return true;
       // Blanks before the number: each one arrives in time.
       return SendsSlowly(conn, std::string(40, ' ') + "111");
     }},
};

// A client that connects and sends its whole request (with the reply to the
// query, for a program that asks it) while the server is busy with another:
// it waits in the listening socket's queue.
std::unique_ptr<Connection> Queue(const ServerProcess& server, const Language& language, const std::string& file) {
  std::string error;
  std::unique_ptr<Connection> conn = Connection::Open(server.socket(), kServerWaitMs, &error);
  EXPECT_TRUE(conn) << error;
  if (!conn) return nullptr;
  std::string block = EncodeRequest(RequestFor(file, server.dir()));
  EXPECT_TRUE(conn->Send(block + (language.asks_query ? EncodedDescription(file) : "")));
  return conn;
}

// Reads the answer from a source of the connection and acknowledges it; the
// lines of the records of the kind, in `records`.
StreamStatus ReadAnswer(Connection& conn, ByteSource& source, const std::string& kind,
                        std::vector<std::string>* records) {
  StreamStatus status = DecodeStream(source, StreamOptions(), [&](const std::string& line) {
    if (line.rfind(kind, 0) == 0) records->push_back(line);
  });
  if (status.complete) conn.Send(EncodeAck());
  return status;
}

class TricklingPeer : public testing::TestWithParam<Language> {};

// A peer that keeps each single wait of the server short but its exchange
// long is dropped once its exchange has taken too long in all, and the
// client waiting behind it is served.
TEST_P(TricklingPeer, IsDroppedAndTheNextRequestIsAnswered) {
  const Language& language = GetParam();
  std::unique_ptr<ServerProcess> server = Start(language, kPeerTimeoutMs);
  ASSERT_TRUE(server->Running());
  // An answer of some 2 MB, many times what the socket buffers hold.
  std::string big = server->WriteFile(std::string("big.") + language.extension, language.declarations(2000, 1000));
  std::string small = server->WriteFile(std::string("small.") + language.extension, language.declarations(2, 3));
  for (const Peer& peer : kPeers) {
    if (peer.query_only && !language.asks_query) continue;
    SCOPED_TRACE(peer.what);
    std::string error;
    std::unique_ptr<Connection> conn = Connection::Open(server->socket(), kServerWaitMs, &error);
    ASSERT_TRUE(conn) << error;
    std::unique_ptr<Connection> next = Queue(*server, language, small);
    ASSERT_TRUE(next);
    const std::string& file = peer.big_answer ? big : small;
    std::string block = EncodeRequest(RequestFor(file, server->dir()));
    EXPECT_TRUE(peer.play(*conn, block, language.asks_query ? EncodedDescription(file) : ""));
    conn.reset();

    std::vector<std::string> declared;
    EXPECT_TRUE(ReadAnswer(*next, next->Source(), language.declaration_record, &declared).complete);
    EXPECT_EQ(declared.size(), 2u) << JoinLines(declared);
  }
}

INSTANTIATE_TEST_SUITE_P(ParserServers, TricklingPeer, testing::ValuesIn(kLanguages), LanguageName);

// ------------------------------------------------------ a slow reader

// How long the servers of the slow-reader test wait for a peer that makes no
// room for its answer at all. The server writes again each time the reader
// below has taken some 180 KB: 0.9 s at the reader's pace, and more where the
// reader, which decodes what it reads, gets little CPU, as beside busy work in
// a sanitizer build. Five seconds keep such a reader far within the bound.
// The verdict does not hang on the reader's speed: a slower one only makes
// the server wait longer in all, which is what the test is about.
constexpr int kSlowReaderTimeoutMs = 5000;

// The reader's pace: a fifth of a MiB a second, five seconds a MiB. Under the
// timeout above an answer's allowance is the timeout and a tenth of it per
// MiB: 6 s for the answers of some 2 MiB below, 6.3 s for Fortran's 2.7 MiB.
// The server waits for room from its first socketful (some 210 KB) on until
// it has written its last, that is while the reader takes all but one
// socketful, save for the moments it spends making records: some 8.5 s for
// 2 MiB and 12 s for 2.7 MiB. So the reader is well past its allowance
// however fast the machine.
constexpr int kSlowReaderBytesPerSecond = 1024 * 1024 / 5;

// Reads the connection in pieces of 16 KiB, no faster than the pace above
// from the first byte on: a reader ahead of it waits until its next piece is
// due, one that fell behind (for want of CPU) reads on at once, so that the
// time it went without CPU does not add to its pauses.
class PacedSource : public ByteSource {
 public:
  explicit PacedSource(int fd) : fd_(fd) {}

 protected:
  bool Refill() override {
    if (received_ > 0) {
      auto due = first_byte_ + std::chrono::milliseconds(received_ * 1000 / kSlowReaderBytesPerSecond);
      auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
      if (ahead.count() > 0) Pause(static_cast<int>(ahead.count()));
    }
    for (;;) {
      ssize_t got = recv(fd_, buf_, sizeof buf_, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      if (received_ == 0) first_byte_ = std::chrono::steady_clock::now();
      received_ += got;
      SetBuffer(buf_, static_cast<size_t>(got));
      return true;
    }
  }

 private:
  int fd_;
  long long received_ = 0;
  std::chrono::steady_clock::time_point first_byte_;
  unsigned char buf_[16 * 1024];
};

class SlowReader : public testing::TestWithParam<Language> {};

// A client that reads its answer slowly, as one does that gets little CPU
// beside busy work, receives the whole of it while no other client waits,
// however long the server waits for it in all. Once another client waits,
// the slow reader gives way (TricklingPeer above).
TEST_P(SlowReader, GetsItsWholeAnswerWhileNobodyElseWaits) {
  const Language& language = GetParam();
  std::unique_ptr<ServerProcess> server = Start(language, kSlowReaderTimeoutMs);
  ASSERT_TRUE(server->Running());
  // An answer of 2 to 3 MB.
  std::string big = server->WriteFile(std::string("big.") + language.extension, language.declarations(2000, 1000));
  std::vector<std::string> all = RecordsOf(Parse(*server, big, server->dir()), language.declaration_record);
  ASSERT_GE(all.size(), 2000u);

  std::unique_ptr<Connection> conn = Queue(*server, language, big);
  ASSERT_TRUE(conn);
  PacedSource paced(conn->fd());
  std::vector<std::string> declared;
  EXPECT_TRUE(ReadAnswer(*conn, paced, language.declaration_record, &declared).complete);
  EXPECT_EQ(declared.size(), all.size());
  EXPECT_TRUE(declared == all);
}

INSTANTIATE_TEST_SUITE_P(ParserServers, SlowReader, testing::ValuesIn(kLanguages), LanguageName);

// --------------------------------------------------- terminals as sources

// The controlling terminal of the process, from its status line: 0 for none.
long ControllingTerminal(pid_t pid) {
  std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // After the command: state, parent, process group, session, terminal.
  char state;
  long parent, group, session, terminal;
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld %ld", &state, &parent, &group, &session, &terminal) != 5)
    return -1;
  return terminal;
}

class TerminalSource : public testing::TestWithParam<Language> {};

// A server started as a session leader without a terminal (as a daemon is)
// that is asked to read a terminal never opens it: it does not become the
// server's controlling terminal, whose hangup would end the server.
TEST_P(TerminalSource, IsNotAdoptedAsControllingTerminal) {
  const Language& language = GetParam();
  std::unique_ptr<ServerProcess> server = Start(language, 0, [] { setsid(); });
  ASSERT_TRUE(server->Running());
  ASSERT_EQ(ControllingTerminal(server->pid()), 0);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);

  std::string main_file = server->WriteFile(std::string("main.") + language.extension, "\n");
  std::vector<std::pair<std::string, Request>> requests = {
      {"the request's file", RequestFor(terminal, server->dir())},
  };
  if (language.extension == std::string("f90")) {
    Request include = RequestFor(server->WriteFile("inc.f90", "include '" + terminal + "'\n"), server->dir());
    include.include = true;
    requests.push_back({"an included file", include});
    Request rules = RequestFor(main_file, server->dir());
    rules.ignore_strings = {terminal};
    requests.push_back({"a filter rule file", rules});
  }
  for (const auto& [what, request] : requests) {
    SCOPED_TRACE(what);
    Exchange ex = Parse(*server, request);
    EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
    EXPECT_EQ(ControllingTerminal(server->pid()), 0);
  }
  // The terminal hangs up.
  close(master);
  std::string small = server->WriteFile(std::string("small.") + language.extension, language.declarations(2, 3));
  Exchange ex = Parse(*server, small, server->dir());
  EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
  EXPECT_EQ(Count(ex, language.declaration_record), 2);
}

INSTANTIATE_TEST_SUITE_P(ParserServers, TerminalSource, testing::ValuesIn(kLanguages), LanguageName);

// ------------------------------------------------------- a full disk

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  std::string cmd = "ls -A '" + dir + "'";
  FILE* ls = popen(cmd.c_str(), "r");
  char line[4096];
  while (ls != nullptr && fgets(line, sizeof line, ls) != nullptr) {
    std::string name(line);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  if (ls != nullptr) pclose(ls);
  return names;
}

bool DecodesCleanly(const std::string& path) {
  std::vector<std::string> lines = DecodeRefFile(path);
  if (lines.empty()) return false;
  for (const std::string& l : lines)
    if (l.rfind("error: ", 0) == 0) return false;
  return true;
}

// A generate directory where the server's writes fail for want of room: a
// small file system filled up, where this process may mount one, or else a
// limit on the size of the files the server writes.
class FullDisk {
 public:
  enum Kind { kSmallFileSystem, kFileSizeLimit };

  FullDisk(Kind kind) : kind_(kind) {
    char tmpl[] = "/tmp/k42fullXXXXXX";
    dir_ = mkdtemp(tmpl);
    if (kind_ == kSmallFileSystem) {
      // In a mount namespace of this process's own, which the servers it
      // starts share, and which ends with the process.
      static const bool own_namespace =
          unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
      mounted_ = own_namespace && mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") == 0;
      usable_ = mounted_;
    } else {
      usable_ = true;
    }
  }
  ~FullDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
  }

  bool usable() const { return usable_; }
  const std::string& dir() const { return dir_; }
  const char* what() const { return kind_ == kSmallFileSystem ? "small file system" : "file size limit"; }

  // No more room for the server. With a size limit, `room` bytes of each file
  // can still be written: enough to damage a file, too few for any whole one.
  void Fill(pid_t server, rlim_t room) {
    if (kind_ == kFileSizeLimit) {
      struct rlimit limit = {room, room};
      limit.rlim_max = RLIM_INFINITY;
      ASSERT_EQ(prlimit(server, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
      return;
    }
    int fd = open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    close(fd);
  }
  void Free(pid_t server) {
    if (kind_ == kFileSizeLimit) {
      struct rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
      ASSERT_EQ(prlimit(server, RLIMIT_FSIZE, &limit, nullptr), 0);
    } else {
      unlink((dir_ + "/filler").c_str());
    }
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const std::string& name : Listing(dir_))
      if (name != "filler") names.push_back(name);
    return names;
  }

 private:
  Kind kind_;
  std::string dir_;
  bool mounted_ = false;
  bool usable_ = false;
};

class FullDiskTest : public testing::TestWithParam<Language> {};

// A cross-reference file that cannot be written whole leaves the old one as
// it was and no new one (nor anything else) behind; once there is room
// again the next request writes it.
TEST_P(FullDiskTest, CrossReferenceFileIsWrittenWholeOrNotAtAll) {
  const Language& language = GetParam();
  int tried = 0;
  for (FullDisk::Kind kind : {FullDisk::kSmallFileSystem, FullDisk::kFileSizeLimit}) {
    FullDisk disk(kind);
    if (!disk.usable()) continue;
    ++tried;
    SCOPED_TRACE(disk.what());
    // Started after the file system is there, and its writes fail instead of
    // ending it.
    std::unique_ptr<ServerProcess> server = Start(language, 0, [] { signal(SIGXFSZ, SIG_IGN); });
    ASSERT_TRUE(server->Running());
    const std::string gen = disk.dir();
    // Two files of one name make the same cross-reference file: the second
    // one a longer one.
    std::string leaf = std::string("x.") + language.extension;
    for (const char* sub : {"/short", "/long"}) ASSERT_EQ(mkdir((server->dir() + sub).c_str(), 0700), 0);
    std::string short_file = server->WriteFile("short/" + leaf, language.references(3));
    std::string long_file = server->WriteFile("long/" + leaf, language.references(300));
    std::string new_file = server->WriteFile(std::string("new.") + language.extension, language.references(3));
    std::string old_ref = RefFilePath(gen, short_file);
    std::string new_ref = RefFilePath(gen, new_file);

    ASSERT_TRUE(Parse(*server, short_file, gen).ok);
    std::string before = ReadWholeFile(old_ref);
    ASSERT_TRUE(DecodesCleanly(old_ref));

    disk.Fill(server->pid(), 16);
    Exchange ex = Parse(*server, long_file, gen);
    EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
    EXPECT_EQ(ReadWholeFile(old_ref), before);

    disk.Fill(server->pid(), 4);
    ex = Parse(*server, new_file, gen);
    EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
    EXPECT_EQ(disk.Files(), std::vector<std::string>{old_ref.substr(old_ref.rfind('/') + 1)});

    disk.Free(server->pid());
    for (const std::string& file : {long_file, new_file}) {
      ex = Parse(*server, file, gen);
      EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
      EXPECT_TRUE(DecodesCleanly(RefFilePath(gen, file))) << file;
    }
    if (language.extension != std::string("py")) {
      EXPECT_GT(ReadWholeFile(old_ref).size(), before.size());
    }
  }
  if (tried == 0) GTEST_SKIP() << "neither a file system can be mounted nor a file size limit set";
}

INSTANTIATE_TEST_SUITE_P(ParserServers, FullDiskTest, testing::ValuesIn(kLanguages), LanguageName);

// ------------------------------------------- files that cannot be written

// The message of a cross-reference file that could not be written.
std::string NotWritten(const std::string& ref) { return "I   0,  0: Error       cannot write file: " + ref; }

void Overwrite(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A limit on the size of the server's files that not even a header-only
// cross-reference file fits.
constexpr rlim_t kTinyFileSize = 4;

void LimitFileSize(pid_t server, rlim_t size) {
  struct rlimit limit = {size, RLIM_INFINITY};
  ASSERT_EQ(prlimit(server, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
}

class FileSizeLimit : public testing::TestWithParam<Language> {};

// A server started under a limit on the size of its files answers a request
// whose cross-reference file is beyond it: the file is not written and the
// message list says so; what stood at the path stays as it was, whether it
// would be replaced or (being of the new file's size) rewritten in place, and
// no temporary is left behind. Under no limit the next request writes it.
TEST_P(FileSizeLimit, CrossReferenceFileBeyondItIsReportedAndTheServerGoesOn) {
  const Language& language = GetParam();
  std::unique_ptr<ServerProcess> server = Start(language, 0, [] {
    struct rlimit limit = {kTinyFileSize, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  ASSERT_TRUE(server->Running());
  const std::string gen = server->dir() + "/gen";
  ASSERT_EQ(mkdir(gen.c_str(), 0700), 0);
  std::string file = server->WriteFile(std::string("x.") + language.extension, language.references(3));
  const std::string ref = RefFilePath(gen, file);
  const std::vector<std::string> only_ref = {ref.substr(ref.rfind('/') + 1)};

  Overwrite(ref, "old");
  Exchange ex = Parse(*server, file, gen);
  ASSERT_TRUE(ex.ok) << JoinLines(ex.lines);
  EXPECT_EQ(ex.messages, std::vector<std::string>{NotWritten(ref)});
  EXPECT_EQ(ReadWholeFile(ref), "old");
  EXPECT_EQ(Listing(gen), only_ref);

  LimitFileSize(server->pid(), RLIM_INFINITY);
  ex = Parse(*server, file, gen);
  ASSERT_TRUE(ex.ok) << JoinLines(ex.lines);
  EXPECT_EQ(ex.messages, std::vector<std::string>{});
  ASSERT_TRUE(DecodesCleanly(ref));

  std::string same_size(ReadWholeFile(ref).size(), 'z');
  Overwrite(ref, same_size);
  LimitFileSize(server->pid(), kTinyFileSize);
  ex = Parse(*server, file, gen);
  ASSERT_TRUE(ex.ok) << JoinLines(ex.lines);
  EXPECT_EQ(ex.messages, std::vector<std::string>{NotWritten(ref)});
  std::string after = ReadWholeFile(ref);
  EXPECT_TRUE(after == same_size) << "begins " << after.substr(0, 16);
  EXPECT_EQ(Listing(gen), only_ref);

  LimitFileSize(server->pid(), RLIM_INFINITY);
  std::string small = server->WriteFile(std::string("small.") + language.extension, language.declarations(2, 3));
  ex = Parse(*server, small, gen);
  EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
  EXPECT_EQ(Count(ex, language.declaration_record), 2);
  EXPECT_TRUE(DecodesCleanly(RefFilePath(gen, small)));
}

INSTANTIATE_TEST_SUITE_P(ParserServers, FileSizeLimit, testing::ValuesIn(kLanguages), LanguageName);

class GenerateDirectory : public testing::TestWithParam<Language> {};

// A generate directory that does not exist gets no file and no message (a
// request that names none has "invalid_generate_dir"). A path that exists
// but is no directory, or leads through one that is none, cannot hold the
// file either, and there the message list says so: the client that named
// it is told that no file of this request stands at the path.
TEST_P(GenerateDirectory, ThatIsNoDirectoryIsReportedAndAMissingOneIsNot) {
  const Language& language = GetParam();
  std::unique_ptr<ServerProcess> server = Start(language);
  ASSERT_TRUE(server->Running());
  std::string file = server->WriteFile(std::string("x.") + language.extension, language.references(3));
  std::string regular = server->WriteFile("regular", "text");
  const struct {
    const char* what;
    std::string generate_dir;
    bool reported;
  } cases[] = {
      {"a regular file", regular, true},
      {"a path through a regular file", regular + "/sub", true},
      {"a missing directory", server->dir() + "/missing", false},
      {"a path through a missing directory", server->dir() + "/missing/sub", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Exchange ex = Parse(*server, file, c.generate_dir);
    ASSERT_TRUE(ex.ok) << JoinLines(ex.lines);
    std::vector<std::string> expected;
    if (c.reported) expected.push_back(NotWritten(RefFilePath(c.generate_dir, file)));
    EXPECT_EQ(ex.messages, expected);
  }
  EXPECT_EQ(ReadWholeFile(regular), "text");
}

INSTANTIATE_TEST_SUITE_P(ParserServers, GenerateDirectory, testing::ValuesIn(kLanguages), LanguageName);

class LongFileName : public testing::TestWithParam<Language> {};

// A source whose cross-reference file's name is as long as a name can be
// gets its file, in the place of an older one; for a source one character
// longer, whose file no directory can hold, the message list says so. The
// request after them is answered as usual.
TEST_P(LongFileName, CrossReferenceFileOfTheLongestNameIsWrittenAndALongerOneReported) {
  const Language& language = GetParam();
  std::unique_ptr<ServerProcess> server = Start(language);
  ASSERT_TRUE(server->Running());
  const std::string gen = server->dir() + "/gen";
  ASSERT_EQ(mkdir(gen.c_str(), 0700), 0);
  const size_t longest = static_cast<size_t>(pathconf(gen.c_str(), _PC_NAME_MAX));
  const std::string extension = std::string(".") + language.extension;
  const size_t ref_suffix = std::string(".ref.V0.31").size();
  for (size_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    std::string base = std::string(longest - ref_suffix - extension.size() + extra, 'n') + extension;
    std::string file = server->WriteFile(base, language.references(3));
    const std::string ref = RefFilePath(gen, file);
    ASSERT_EQ(ref.size() - gen.size() - 1, longest + extra);
    if (extra == 0) Overwrite(ref, "old");
    Exchange ex = Parse(*server, file, gen);
    ASSERT_TRUE(ex.ok) << JoinLines(ex.lines);
    if (extra == 0) {
      EXPECT_EQ(ex.messages, std::vector<std::string>{});
      EXPECT_TRUE(DecodesCleanly(ref));
      EXPECT_EQ(Listing(gen), std::vector<std::string>{base + ".ref.V0.31"});
    } else {
      EXPECT_EQ(ex.messages, std::vector<std::string>{NotWritten(ref)});
    }
  }
  std::string small = server->WriteFile(std::string("small.") + language.extension, language.declarations(2, 3));
  Exchange ex = Parse(*server, small, gen);
  EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
  EXPECT_EQ(Count(ex, language.declaration_record), 2);
  EXPECT_TRUE(DecodesCleanly(RefFilePath(gen, small)));
}

INSTANTIATE_TEST_SUITE_P(ParserServers, LongFileName, testing::ValuesIn(kLanguages), LanguageName);

// ------------------------------------------------------ memory that runs out

// The address space the servers of the test below may take: some ten times
// what a server takes at start, and a small part of what the sources of
// `beyond_memory` take.
constexpr rlim_t kMemoryLimit = rlim_t{64} << 20;

class MemoryLimit : public testing::TestWithParam<Language> {};

// A request whose file needs far more memory than the server may take never
// ends the server by a signal (std::bad_alloc once ended quarnpython,
// quarnada, and quarn_fortran where a container of its parser grew, by
// SIGABRT, with no answer to the client). A program that can give the
// request up answers it with its failure message and serves the next
// request; one that cannot ends with exit status 1 and ": virtual memory
// exhausted" on standard error, as the class library's programs end.
TEST_P(MemoryLimit, RequestBeyondItIsGivenUpOrEndsTheServerWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process where an allocation would throw";
#endif
  const Language& language = GetParam();
  std::unique_ptr<ServerProcess> server;
  StderrFile errors([&] { server = Start(language); });
  ASSERT_TRUE(server->Running());
  auto routed = [&](const std::string& path) {
    Request r = RequestFor(path, server->dir());
    r.options = "-E";
    return r;
  };
  std::string small = server->WriteFile(std::string("small.") + language.extension, language.declarations(2, 3));
  std::string big = server->WriteFile(std::string("big.") + language.extension, language.beyond_memory());
  EXPECT_EQ(Count(Parse(*server, routed(small)), language.declaration_record), 2);

  struct rlimit limit = {kMemoryLimit, kMemoryLimit};
  ASSERT_EQ(prlimit(server->pid(), RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);
  Exchange ex = Parse(*server, routed(big));
  if (language.out_of_memory_messages) {
    EXPECT_TRUE(ex.complete) << JoinLines(ex.lines);
    EXPECT_EQ(ex.messages, language.out_of_memory_messages(big));
    ex = Parse(*server, routed(small));
    EXPECT_TRUE(ex.ok) << JoinLines(ex.lines);
    EXPECT_EQ(Count(ex, language.declaration_record), 2);
    server->Stop();
    EXPECT_EQ(errors.Text(), "");
  } else {
    EXPECT_FALSE(ex.complete);
    EXPECT_EQ(server->WaitExit(), 1) << "-1: ended by a signal";
    EXPECT_EQ(errors.Text(), ": virtual memory exhausted\n");
  }
}

INSTANTIATE_TEST_SUITE_P(ParserServers, MemoryLimit, testing::ValuesIn(kLanguages), LanguageName);

}  // namespace
