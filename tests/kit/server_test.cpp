// Request cycle of the parser server, driven over its real Unix socket from
// the test itself: the test connects and sends first, then lets the kit
// accept, read the block and answer.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/messages.h"
#include "kit/records.h"
#include "kit/reftable.h"
#include "kit/server.h"
#include "kit/signals.h"
#include "kit/sockets.h"
#include "kit/sysutil.h"
#include "kit/version.h"
#include "kit_util.h"
#include "kit_bytes.h"

namespace {

using kittest::Bytes;
using kittest::ByteVec;
using kittest::Hex;
using kittest::InChild;
using kittest::Rec;

std::string UniqueName(const char* what) {
  static int serial = 0;
  return std::string("kitsrv") + what + std::to_string(getpid()) + "n" + std::to_string(++serial);
}

int ConnectTo(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

ByteVec ReadAll(int fd) {
  ByteVec out;
  unsigned char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  return out;
}

std::string Text(const char* s) { return s != nullptr ? s : "<none>"; }

std::string MakeTempDir() {
  char tmpl[] = "/tmp/kitgenXXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir != nullptr ? dir : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The end of every request: 111, then the message list.
Bytes EndWithMessages(std::initializer_list<const char*> messages = {}) {
  Bytes b;
  b.code(111).code(61).i32(static_cast<int>(messages.size()));
  for (const char* m : messages) b.str(m);
  return b;
}

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    name_ = new std::string(UniqueName("main"));
    ASSERT_EQ(pi_start_server(0, name_->c_str()), 0);
  }
  static void TearDownTestSuite() {
    unlink(pi_socket_path());
    delete name_;
  }

  // Connects and sends the bytes; the kit then accepts this connection.
  int Client(const std::string& bytes, bool close_writing = false) {
    int fd = ConnectTo(pi_socket_path());
    EXPECT_GE(fd, 0);
    SendAll(fd, bytes);
    if (close_writing) shutdown(fd, SHUT_WR);
    return fd;
  }

  // Finishes the request and returns everything the client received.
  ByteVec Finish(ParseRequest* req, int fd, int* result = nullptr) {
    int r = pi_end_request(req);
    if (result != nullptr) *result = r;
    ByteVec got = ReadAll(fd);
    close(fd);
    return got;
  }

  static std::string* name_;
};
std::string* ServerTest::name_ = nullptr;

TEST_F(ServerTest, SocketIsTheUsersOwnAndNamedByProgramVersionAndUser) {
  std::string expected = std::string("/tmp/.quarndir2/") + *name_ + "V0.30_" + sock_UserName();
  EXPECT_EQ(pi_socket_path(), expected);
  struct stat st;
  ASSERT_EQ(lstat(pi_socket_path(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ServerTest, EmptyBlockLeavesDefaults) {
  int fd = Client("", true);
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(req->file_name, nullptr);
  EXPECT_STREQ(req->generate_dir, "invalid_generate_dir");
  EXPECT_EQ(req->ignore_string, nullptr);
  EXPECT_EQ(req->option_text, nullptr);
  EXPECT_EQ(req->include_option_text, nullptr);
  EXPECT_EQ(req->file_dir_text, nullptr);
  EXPECT_EQ(req->include_flag, 0);
  EXPECT_EQ(req->generation_disabled, 0);
  EXPECT_EQ(req->lexer_dump, 0);
  int result = 0;
  ByteVec got = Finish(req, fd, &result);
  EXPECT_EQ(Hex(got), Hex(EndWithMessages().v));
  EXPECT_EQ(result, 1);  // no acknowledgement
}

struct BlockCase {
  const char* what;
  std::string block;
  const char* file;
  const char* generate_dir;
  const char* ignore;
  const char* options;
  const char* include_options;
  const char* file_dir;
  int include_flag, generation_disabled, lexer_dump;
};

TEST_F(ServerTest, BlockIsReadInTheFixedCodeOrder) {
  const char* inv = "invalid_generate_dir";
  std::vector<BlockCase> cases = {
      {"every code in order",
       "37 3ign 46 8/nowhere 57 58 5-E -u 59 6-I inc 60 3dir 64 54 45 1 100 5src/a",
       "src/a", "/nowhere", "ign", "-E -u", "-I inc", "dir", 1, 1, 1},
      {"a later 37 replaces an earlier one", "37 3one 37 3two 46 4/gen 100 3x.f", "x.f", "/gen",
       "two", nullptr, nullptr, nullptr, 0, 0, 0},
      {"37 after 46 ends the block", "46 4/gen 37 3ign 100 3x.f", nullptr, "/gen", nullptr, nullptr,
       nullptr, nullptr, 0, 0, 0},
      {"codes may be omitted", "58 2-x 100 3y.f", "y.f", inv, nullptr, "-x", nullptr, nullptr, 0, 0, 0},
      {"an unknown code ends the block", "57 12 100 3y.f", nullptr, inv, nullptr, nullptr, nullptr,
       nullptr, 1, 0, 0},
      {"reading stops after the file name", "100 3y.f 57", "y.f", inv, nullptr, nullptr, nullptr,
       nullptr, 0, 0, 0},
      {"texts are taken byte for byte", std::string("100 6a b\n\0c", 11), "a b\n", inv, nullptr,
       nullptr, nullptr, nullptr, 0, 0, 0},
      {"a negative length ends the block", "37 -3abc 100 3a.f", nullptr, inv, nullptr, nullptr,
       nullptr, nullptr, 0, 0, 0},
      {"an absurd length ends the block", "58 999999999 100 3a.f", nullptr, inv, nullptr, nullptr,
       nullptr, nullptr, 0, 0, 0},
      {"a length beyond the int range ends the block", "58 99999999999999 100 3a.f", nullptr, inv,
       nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"a text cut short keeps the bytes that came", "46 4/gen 100 10abc", "abc", "/gen", nullptr,
       nullptr, nullptr, nullptr, 0, 0, 0},
      {"a missing number ends the block", "57 x 100 3a.f", nullptr, inv, nullptr, nullptr, nullptr,
       nullptr, 1, 0, 0},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = Client(c.block, true);
    ParseRequest* req = pi_begin_request();
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(Text(req->file_name), Text(c.file));
    EXPECT_EQ(Text(req->generate_dir), Text(c.generate_dir));
    EXPECT_EQ(Text(req->ignore_string), Text(c.ignore));
    EXPECT_EQ(Text(req->option_text), Text(c.options));
    EXPECT_EQ(Text(req->include_option_text), Text(c.include_options));
    EXPECT_EQ(Text(req->file_dir_text), Text(c.file_dir));
    EXPECT_EQ(req->include_flag, c.include_flag);
    EXPECT_EQ(req->generation_disabled, c.generation_disabled);
    EXPECT_EQ(req->lexer_dump, c.lexer_dump);
    Finish(req, fd);
    // The request's texts are gone after its end.
    EXPECT_EQ(req->file_name, nullptr);
    EXPECT_EQ(req->generate_dir, nullptr);
    EXPECT_EQ(req->include_flag, 0);
  }
}

TEST_F(ServerTest, CommentPositionsAreSentOnlyWhenAsked) {
  const struct {
    const char* block;
    Bytes comments;
  } cases[] = {
      {"45 1 100 1a", Bytes().code(45).pair(5, 9).code(45).pair(0, 0)},
      // Right after a request that asked: the switch does not carry over.
      {"100 1a", Bytes()},
      {"45 0 100 1a", Bytes()},
      {"45 2 100 1a", Bytes()},  // only 1 turns it on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    int fd = Client(std::string(c.block) + " 111\n");
    ParseRequest* req = pi_begin_request();
    ASSERT_NE(req, nullptr);
    SymbolRecord a = Rec(nullptr, 5, 9), unknown = Rec(nullptr, -1, 3), open = Rec(nullptr, 4, -1),
                 zero = Rec(nullptr, 0, 0);
    for (SymbolRecord* r : {&a, &unknown, &open, &zero}) pi_comment(r);
    // A function still pending at the end goes out before the comment positions.
    SymbolRecord f = Rec("f", 1, 2, 0, "int");
    pi_function(&f);
    ByteVec got = Finish(req, fd);
    Bytes expected;
    expected.code(13).str("f").pair(1, 2).code(32).code(30).str("int").code(29).code(36).pair(-1, -1);
    expected.append(c.comments).append(EndWithMessages());
    EXPECT_EQ(Hex(got), Hex(expected.v));
  }
}

TEST_F(ServerTest, VersionQueryIsAnsweredBeforeTheBlockGoesOn) {
  int fd = Client("99 100 3a.f 111\n");
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  EXPECT_STREQ(req->file_name, "a.f");
  int result = -1;
  ByteVec got = Finish(req, fd, &result);
  EXPECT_EQ(Hex(got), Hex(Bytes().raw(std::string("\0\0\0\6V0.30\0", 10)).append(EndWithMessages()).v));
  EXPECT_EQ(result, 0);
}

TEST_F(ServerTest, VersionQueryIsFlushedBeforeTheRestIsRead) {
  // The peer sends only the query and waits for the answer before the rest.
  int fd = Client("99 ");
  std::string reply(10, '\0');
  pid_t pid = fork();
  if (pid == 0) {
    // The kit's side runs here; the test's side stays in the parent.
    ParseRequest* req = pi_begin_request();
    _exit(req != nullptr && req->file_name != nullptr && strcmp(req->file_name, "b.f") == 0 &&
                  pi_end_request(req) == 0
              ? 0
              : 1);
  }
  ssize_t n = 0, got = 0;
  while (got < 10 && (n = read(fd, &reply[static_cast<size_t>(got)], 10 - got)) > 0) got += n;
  EXPECT_EQ(reply, std::string("\0\0\0\6V0.30\0", 10));
  SendAll(fd, " 100 3b.f 111\n");
  ReadAll(fd);
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ServerTest, StopCodeEndsTheExchangeAndYieldsNoRequest) {
  int fd = Client("99999", true);
  EXPECT_EQ(pi_begin_request(), nullptr);
  ByteVec got = ReadAll(fd);
  close(fd);
  EXPECT_EQ(Hex(got), Hex(EndWithMessages().v));
  // The server is ready for the next connection.
  fd = Client("100 1a 111\n");
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  Finish(req, fd);
}

TEST_F(ServerTest, AcknowledgementDecidesTheResult) {
  const struct {
    const char* ack;
    bool close_writing;
    int result;
  } cases[] = {{" 111", true, 0}, {" 111\n", false, 0}, {" 112\n", false, 1}, {"", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ack);
    int fd = Client(std::string("100 1a") + c.ack, c.close_writing);
    ParseRequest* req = pi_begin_request();
    ASSERT_NE(req, nullptr);
    int result = -1;
    Finish(req, fd, &result);
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(pi_end_request(nullptr), 1);  // no request open
}

TEST_F(ServerTest, NoSecondRequestWhileOneIsOpen) {
  std::string gen = MakeTempDir();
  int fd = Client("46 " + std::to_string(gen.size()) + gen + " 100 1a 111\n");
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  SymbolRecord f = Rec("f", 1, 2, SR_IMPLEMENTATION);
  pi_function(&f);
  SymbolRecord m = Rec("x", 3, 3, SR_VARIABLE);
  pi_member_ref(&m);
  EXPECT_EQ(pi_begin_request(), nullptr);
  int result = -1;
  Finish(req, fd, &result);
  EXPECT_EQ(result, 0);
  // The refused call left the open request's member references in place.
  std::string path = gen + "/a.ref.V0.31";
  EXPECT_GT(ReadFile(path).size(), 7u);
  unlink(path.c_str());
  rmdir(gen.c_str());
}

TEST_F(ServerTest, FunctionIdsRunPerRequest) {
  for (int round = 0; round < 2; ++round) {
    int fd = Client("100 1a 111\n");
    ParseRequest* req = pi_begin_request();
    ASSERT_NE(req, nullptr);
    SymbolRecord f = Rec("f", 1, 2, 0, "int");
    EXPECT_EQ(pi_function(&f), 1);
    EXPECT_EQ(pi_function(&f), 2);
    SymbolRecord c = Rec("C", 1, 2, SR_CLASS);
    pi_class_begin(&c);  // left open: the kit ends it, and no depth carries over
    ByteVec got = Finish(req, fd);
    EXPECT_EQ(pi_class_depth(), 0);
    Bytes fn = Bytes().code(13).str("f").pair(1, 2).code(32).code(30).str("int").code(29).code(36).pair(-1, -1);
    Bytes expected;
    expected.append(fn).append(fn).code(15).str("C").pair(1, 2).code(36);
    expected.code(111).pair(0, 0).append(EndWithMessages());
    EXPECT_EQ(Hex(got), Hex(expected.v));
  }
}

TEST_F(ServerTest, MessageListHoldsNineHundredNinetyNineAndTheOverflowNote) {
  int fd = Client("100 1a 111\n");
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  std::vector<std::string> texts;
  for (int i = 0; i < 1005; ++i) {
    std::string t = "E message " + std::to_string(i);
    EXPECT_EQ(pi_add_message(t.c_str()), i < 999 ? 0 : 1) << i;
    texts.push_back(t);
  }
  ByteVec got = Finish(req, fd);
  Bytes expected;
  expected.code(111).code(61).i32(1000);
  for (int i = 0; i < 999; ++i) expected.str(texts[static_cast<size_t>(i)].c_str());
  expected.str("Too much errors.");
  EXPECT_EQ(Hex(got), Hex(expected.v));

  // The next request starts with an empty list.
  fd = Client("100 1a 111\n");
  req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  pi_add_message("W only one");
  got = Finish(req, fd);
  EXPECT_EQ(Hex(got), Hex(EndWithMessages({"W only one"}).v));
}

// Texts that tell that a request's work was cut short or its output lost
// (pi_add_failure_message) arrive however full the list is: they take the
// places of the latest ordinary texts, and the client still receives at most
// 999 texts and then "Too much errors.". A few places are kept for them; a
// failure text beyond those is refused too.
TEST_F(ServerTest, FailureTextsArriveBehindAFullList) {
  // The adds of a request, in runs of ordinary ('o') or failure ('f') texts,
  // each text named by its kind and its number within the kind; what arrives,
  // as ranges of those numbers, with "Too much errors." after them or not.
  struct Run {
    char kind;
    int count;
  };
  struct Range {
    char kind;
    int first, last;
  };
  const struct {
    const char* what;
    std::vector<Run> adds;
    int refused;
    std::vector<Range> arrived;
    bool cut;
  } cases[] = {
      {"failures after the overflow", {{'o', 1005}, {'f', 2}}, 6, {{'o', 0, 996}, {'f', 0, 1}}, true},
      {"a failure that fits", {{'o', 998}, {'f', 1}}, 0, {{'o', 0, 997}, {'f', 0, 0}}, false},
      {"failures that fill the list", {{'o', 998}, {'f', 3}}, 0, {{'o', 0, 995}, {'f', 0, 2}}, true},
      {"a failure first", {{'f', 1}, {'o', 1005}}, 7, {{'f', 0, 0}, {'o', 0, 997}}, true},
      {"failures beyond the kept places", {{'o', 999}, {'f', 10}, {'o', 1}}, 3, {{'o', 0, 990}, {'f', 0, 7}}, true},
      {"failures only", {{'f', 1010}}, 3, {{'f', 0, 998}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = Client("100 1a 111\n");
    ParseRequest* req = pi_begin_request();
    ASSERT_NE(req, nullptr);
    int numbers[2] = {0, 0};
    int refused = 0;
    for (const Run& run : c.adds) {
      for (int i = 0; i < run.count; ++i) {
        bool failure = run.kind == 'f';
        std::string text = run.kind + std::to_string(numbers[failure]++);
        refused += failure ? pi_add_failure_message(text.c_str()) : pi_add_message(text.c_str());
      }
    }
    ByteVec got = Finish(req, fd);
    std::vector<std::string> texts;
    for (const Range& r : c.arrived)
      for (int i = r.first; i <= r.last; ++i) texts.push_back(r.kind + std::to_string(i));
    if (c.cut) texts.push_back("Too much errors.");
    Bytes expected;
    expected.code(111).code(61).i32(static_cast<int>(texts.size()));
    for (const std::string& t : texts) expected.str(t.c_str());
    EXPECT_EQ(Hex(got), Hex(expected.v));
    EXPECT_EQ(refused, c.refused);
  }
}

TEST_F(ServerTest, ProjectQueryReadsLinesUpToTheNLine) {
  std::string long_line(4095, 'x');
  const struct {
    int flag;
    std::string reply;
    const char* expected;
    Bytes codes;
  } cases[] = {
      {1, "R one\nP two\nN\n", "R one\nP two\n", Bytes().code(102).code(104).code(103)},
      {0, "N\nR never\n", nullptr, Bytes().code(102).code(103)},
      {0, "F a\n", "F a\n", Bytes().code(102).code(103)},  // end of input ends the reply
      // A line longer than the buffer whose continuation starts with N is no end line.
      {0, long_line + "Nope\nN\n", nullptr, Bytes().code(102).code(103)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 20));
    bool ends_input = c.reply.find("N\n") == std::string::npos;
    int fd = Client("100 1a" + c.reply, ends_input);
    ParseRequest* req = pi_begin_request();
    ASSERT_NE(req, nullptr);
    char* reply = pi_query(c.flag);
    if (c.expected == nullptr && c.reply.size() > 4095)
      EXPECT_EQ(Text(reply), long_line + "Nope\n");
    else
      EXPECT_EQ(Text(reply), Text(c.expected));
    free(reply);
    if (!ends_input) SendAll(fd, "111\n");
    ByteVec got = Finish(req, fd);
    EXPECT_EQ(Hex(got), Hex(Bytes(c.codes).append(EndWithMessages()).v));
  }
}

// ------------------------------------------------------ cross-reference

// A reply that never ends is cut at 64 MiB instead of growing without bound.
TEST_F(ServerTest, ProjectQueryReplyIsBounded) {
  int fd = Client("100 1a 111\n");
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  fflush(nullptr);
  pid_t writer = fork();
  if (writer == 0) {
    std::string line(1023, 'p');
    line += '\n';
    std::string chunk;
    for (int i = 0; i < 64; ++i) chunk += line;
    for (int i = 0; i < 1100; ++i) SendAll(fd, chunk);  // 68.75 MiB, no "N" line
    _exit(0);
  }
  // 64 MiB through a socket takes a sanitizer build on a loaded machine
  // longer than the default deadline; the writer, blocked on a full socket
  // once the reader stops, is ended whatever the outcome, so that it never
  // outlives the test.
  int saved_timeout = pi_peer_timeout();
  pi_set_peer_timeout(120000);
  char* reply = pi_query(0);
  pi_set_peer_timeout(saved_timeout);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(strlen(reply), 64u * 1024 * 1024);
  free(reply);
  shutdown(fd, SHUT_RDWR);
  Finish(req, fd);
}

TEST_F(ServerTest, CrossReferenceFileIsWrittenIntoTheGenerateDirectory) {
  std::string gen = MakeTempDir();
  std::string block = "46 " + std::to_string(gen.size()) + gen + " 100 7src/a.f 111\n";

  // Without member references: the header and the end code only.
  int fd = Client(block);
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  SymbolRecord f = Rec("f", 1, 2, SR_IMPLEMENTATION, "int");
  pi_function(&f);
  Finish(req, fd);
  std::string path = gen + "/a.f.ref.V0.31";
  EXPECT_EQ(ReadFile(path), std::string("eV0.31o"));

  // With a member reference: index and records.
  fd = Client(block);
  req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  pi_function(&f);
  SymbolRecord p = Rec("n", 3, 3, 0, "int");
  EXPECT_EQ(pi_parameter(&p), -1);
  SymbolRecord m = Rec("x", 7, 7, SR_VARIABLE | SR_REF_VIS_HIGH);
  EXPECT_EQ(pi_member_ref(&m), -1);
  SymbolRecord plain = Rec("g", 9, 9, 0, "int");  // not entered in the table
  pi_function(&plain);
  SymbolRecord q = Rec("q", 10, 10, 0, "real");  // g's parameter, not f's
  EXPECT_EQ(pi_parameter(&q), -1);
  Finish(req, fd);
  Bytes expected;
  expected.code(101).raw("V0.31").code(56).i32(2).str("f").str("x");
  expected.code(53).code(13).str("f").i32(1).i32(0).i32(0).code(97).i32(1).code(2).str("n").code(30)
      .str("int").code(32).code(30).str("int");
  expected.code(8).str("x").i32(7).i32(0).i32(2 << 29);
  expected.code(111);
  std::string file = ReadFile(path);
  EXPECT_EQ(Hex(ByteVec(file.begin(), file.end())), Hex(expected.v));

  // The next request starts without member references of its own.
  fd = Client(block);
  req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  pi_function(&f);
  Finish(req, fd);
  EXPECT_EQ(ReadFile(path), std::string("eV0.31o"));
  unlink(path.c_str());
  rmdir(gen.c_str());
}

// A reference entry is in the cross-reference table only: the stream holds
// the pending function and nothing of the entry's, the member references
// after it are its own, and function ids go on after its id.
TEST_F(ServerTest, ReferenceEntryIsWrittenToTheTableOnly) {
  std::string gen = MakeTempDir();
  std::string block = "46 " + std::to_string(gen.size()) + gen + " 100 7src/a.f 111\n";
  SymbolRecord f = Rec("f", 1, 2, SR_IMPLEMENTATION, "int");
  SymbolRecord g = Rec("g", 9, 9, SR_IMPLEMENTATION, "int");

  int fd = Client(block);
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  pi_function(&f);
  pi_function(&g);
  ByteVec without = Finish(req, fd);

  fd = Client(block);
  req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(pi_function(&f), 1);
  SymbolRecord e = Rec("~p", 5, 5, SR_IMPLEMENTATION);
  e.class_text = "p";
  EXPECT_EQ(pi_ref_entry(&e), 2);
  SymbolRecord m = Rec("x", 3, 3, SR_VARIABLE | SR_REF_VIS_LOW);
  EXPECT_EQ(pi_member_ref(&m), -1);
  EXPECT_EQ(pi_function(&g), 3);
  EXPECT_EQ(Hex(Finish(req, fd)), Hex(without));
  Bytes expected;
  expected.code(101).raw("V0.31").code(56).i32(3).str("~p").str("p").str("x");
  expected.code(53).code(26).str("~p").i32(5).i32(0).i32(0).code(17).str("p");
  expected.code(8).str("x").i32(3).i32(0).i32(1 << 29);
  expected.code(111);
  std::string path = gen + "/a.f.ref.V0.31";
  std::string file = ReadFile(path);
  EXPECT_EQ(Hex(ByteVec(file.begin(), file.end())), Hex(expected.v));
  EXPECT_EQ(pi_ref_entry(&e), -3);  // no table outside a request
  unlink(path.c_str());
  rmdir(gen.c_str());
}

TEST_F(ServerTest, MemberReferenceNeedsAnEntry) {
  int fd = Client("46 8/nowhere 100 1a 111\n");
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  SymbolRecord m = Rec("x", 7, 7, SR_VARIABLE);
  EXPECT_EQ(pi_member_ref(&m), -2);  // no function entered yet
  SymbolRecord p = Rec("p");
  EXPECT_EQ(pi_parameter(&p), -1);  // to the (absent) current member: dropped
  Finish(req, fd);
  EXPECT_EQ(pi_member_ref(&m), -3);  // no table outside a request
}

TEST_F(ServerTest, FunctionFlagsDecideWhetherItEntersTheTable) {
  const struct {
    const char* what;
    uint32_t flags;
    int member_result;  // -1 found the function, -2 did not
  } cases[] = {
      {"inline", SR_INLINE, -1},
      {"implementation", SR_IMPLEMENTATION, -1},
      {"method declaration", SR_METHOD_DECL, -1},
      {"reference mark", SR_REF_ENTRY, -1},
      {"no flags", 0, -2},
      {"function kind bit alone", SR_FUNCTION, -2},
      {"other marks", SR_STATIC | SR_VIRTUAL | SR_CONST, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = Client("46 8/nowhere 100 1a 111\n");
    ParseRequest* req = pi_begin_request();
    ASSERT_NE(req, nullptr);
    SymbolRecord f = Rec("f", 1, 2, c.flags);
    EXPECT_EQ(pi_function(&f), 1);
    SymbolRecord m = Rec("x", 7, 7, SR_VARIABLE);
    EXPECT_EQ(pi_member_ref(&m), c.member_result);
    Finish(req, fd);
  }
}

// Whatever stands at the file's path ends up a regular file holding exactly
// the new bytes, and nothing but the user's own file is opened: a link does
// not get another file written, a FIFO does not block the server. Only a
// directory stays, and the file is skipped.
TEST_F(ServerTest, CrossReferenceFileReplacesWhatStandsAtItsPath) {
  const struct {
    const char* what;
    std::function<int(const std::string& path, const std::string& target)> make;
    bool replaced;
  } cases[] = {
      {"symbolic link", [](auto& path, auto& target) { return symlink(target.c_str(), path.c_str()); }, true},
      {"hard link", [](auto& path, auto& target) { return link(target.c_str(), path.c_str()); }, true},
      {"FIFO", [](auto& path, auto&) { return mkfifo(path.c_str(), 0600); }, true},
      {"shorter old file", [](auto& path, auto&) { return std::ofstream(path) << "old" ? 0 : -1; }, true},
      {"longer old file",
       [](auto& path, auto&) { return std::ofstream(path) << std::string(100, 'o') ? 0 : -1; }, true},
      {"directory", [](auto& path, auto&) { return mkdir(path.c_str(), 0700); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string gen = MakeTempDir();
    std::string target = gen + "/target";
    { std::ofstream(target) << "keep"; }
    std::string path = gen + "/a.f.ref.V0.31";
    ASSERT_EQ(c.make(path, target), 0);
    int fd = Client("46 " + std::to_string(gen.size()) + gen + " 100 3a.f 111\n");
    ParseRequest* req = pi_begin_request();
    ASSERT_NE(req, nullptr);
    Finish(req, fd);
    EXPECT_EQ(ReadFile(target), "keep");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(S_ISREG(st.st_mode), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(ReadFile(path), "eV0.31o");
    }
    // Nothing is left beside it: the generate directory holds the two names.
    std::string cmd = "rm -rf '" + gen + "'";
    std::string listing = "ls -A '" + gen + "' | wc -l";
    FILE* ls = popen(listing.c_str(), "r");
    int count = -1;
    ASSERT_EQ(fscanf(ls, "%d", &count), 1);
    pclose(ls);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
}

// A generate directory of blanks is the working directory, not the root.
TEST(RefPath, BlankGenerateDirectoryIsTheWorkingDirectory) {
  RefTable* table = RefTableNew(nullptr);
  EXPECT_STREQ(pi_ref_path(table, "  \t ", "src/a.py"), "a.py.ref.V0.31");
  EXPECT_STREQ(pi_ref_path(table, "", "src/a.py"), "a.py.ref.V0.31");
  EXPECT_STREQ(pi_ref_path(table, " /gen", "src/a.py"), "/gen/a.py.ref.V0.31");
  RefTableFree(table);
}

// ------------------------------------------------------ $NAME expansion

TEST(ExpandEnvVars, ExpandsSetVariablesAndCutsAtUnsetOnes) {
  setenv("KIT_T_HOME", "/home/ann", 1);
  setenv("KIT_T_NESTED", "$KIT_T_HOME/sub", 1);
  setenv("KIT_T_LOOP", "x$KIT_T_LOOP", 1);
  setenv("KIT_T_EMPTY", "", 1);
  unsetenv("KIT_T_UNSET");
  const struct {
    const char* in;
    const char* out;  // what the caller ends up with
  } cases[] = {
      {"$KIT_T_HOME/gen", "/home/ann/gen"},
      {"$KIT_T_UNSET/gen", ""},
      {"pre/$KIT_T_UNSET/x", "pre/"},
      {"a/$KIT_T_HOME/$KIT_T_UNSET/b", "a//home/ann/"},
      {"$KIT_T_NESTED/x", "/home/ann/sub/x"},
      {"$KIT_T_HOME$KIT_T_HOME", "/home/ann/home/ann"},
      {"v $KIT_T_HOME w", "v /home/ann w"},
      {"$KIT_T_EMPTY/z", "/z"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char* text = strdup(c.in);
    char* result = ExpandEnvVars(text);
    EXPECT_STREQ(result != nullptr ? result : text, c.out);
    free(result);
    free(text);
  }
}

TEST(ExpandEnvVars, SelfReferenceAndLongValuesStayBounded) {
  setenv("KIT_T_LOOP", "x$KIT_T_LOOP", 1);
  char* text = strdup("$KIT_T_LOOP");
  char* result = ExpandEnvVars(text);
  ASSERT_NE(result, nullptr);
  EXPECT_LE(strlen(result), 9999u);
  EXPECT_EQ(std::string(result).substr(0, 3), "xxx");
  free(result);
  free(text);

  setenv("KIT_T_LONG", std::string(20000, 'L').c_str(), 1);
  text = strdup("$KIT_T_LONG/tail");
  result = ExpandEnvVars(text);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(strlen(result), 9999u);
  free(result);
  free(text);
}

TEST_F(ServerTest, GenerateDirectoryAndIgnoreStringAreExpanded) {
  setenv("KIT_T_GEN", "/home/ann", 1);
  unsetenv("KIT_T_UNSET");
  int fd = Client("37 12$KIT_T_UNSET46 14$KIT_T_GEN/gen58 6$KIT_T 100 1a 111\n");
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  EXPECT_STREQ(req->ignore_string, "");
  EXPECT_STREQ(req->generate_dir, "/home/ann/gen");
  EXPECT_STREQ(req->option_text, "$KIT_T");  // options are taken as they stand
  Finish(req, fd);
}

// ----------------------------------------------------------- safe forms

TEST_F(ServerTest, ForeignUsersAreShutOutUnread) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  chmod(pi_socket_path(), 0666);  // let the foreign peer reach the socket at all
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::string path = pi_socket_path();
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = ConnectTo(path);
    if (fd < 0) _exit(3);
    SendAll(fd, "100 7evil.f 111\n");
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(4);
    char buf[16];
    ssize_t n = read(fd, buf, sizeof buf);
    _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 5);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  int fd = Client("100 5own.f 111\n");
  ParseRequest* req = pi_begin_request();
  ASSERT_NE(req, nullptr);
  EXPECT_STREQ(req->file_name, "own.f");
  Finish(req, fd);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  chmod(pi_socket_path(), 0600);
}

std::string SocketPathFor(const std::string& program) {
  return std::string("/tmp/.quarndir2/") + program + "V0.30_" + sock_UserName();
}

TEST(ServerStart, StaleSocketIsReplacedButOtherFilesAreLeftAlone) {
  std::string stale = UniqueName("stale");
  std::string stale_path = SocketPathFor(stale);
  EXPECT_EQ(InChild([&] {
              // A socket left by an earlier run.
              if (pi_start_server(0, stale.c_str()) != 0) return 1;
              _exit(0);  // no clean exit: the file stays
            }),
            0);
  struct stat st;
  ASSERT_EQ(lstat(stale_path.c_str(), &st), 0);
  EXPECT_EQ(InChild([&] { return pi_start_server(0, stale.c_str()); }), 0);
  unlink(stale_path.c_str());

  std::string other = UniqueName("file");
  std::string other_path = SocketPathFor(other);
  { std::ofstream(other_path) << "data"; }
  EXPECT_EQ(InChild([&] { return pi_start_server(0, other.c_str()); }), 1);
  EXPECT_EQ(ReadFile(other_path), "data");
  unlink(other_path.c_str());
}

TEST(ServerStart, NamesTooLongAndTcpFailTheStart) {
  std::string name(300, 'n');
  EXPECT_EQ(InChild([&] { return pi_start_server(0, name.c_str()); }), 1);
  std::string fits_name_but_not_path(120, 'p');
  EXPECT_EQ(InChild([&] { return pi_start_server(0, fits_name_but_not_path.c_str()); }), 1);
  EXPECT_EQ(InChild([&] { return pi_start_server(1, "kittcp"); }), 1);

  // A socket path of 107 characters still fits its address, one of 108 does not.
  for (size_t length : {107, 108}) {
    SCOPED_TRACE(length);
    std::string program = UniqueName("len");
    program += std::string(length - SocketPathFor(program).size(), 'p');
    ASSERT_EQ(SocketPathFor(program).size(), length);
    int result = InChild([&] {
      int started = pi_start_server(0, program.c_str());
      pi_shutdown();
      return started;
    });
    EXPECT_EQ(result, length == 107 ? 0 : 1);
  }
}

TEST(ServerDirectory, OnlySafeDirectoriesAreAccepted) {
  std::string base = MakeTempDir();
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    int result;
  };
  std::vector<Case> cases = {
      {"missing: created sticky and open to all", [](const std::string&) {}, 0},
      {"private directory", [](const std::string& p) { mkdir(p.c_str(), 0700); }, 0},
      {"open directory with sticky bit", [](const std::string& p) { mkdir(p.c_str(), 0); chmod(p.c_str(), 01777); }, 0},
      {"open directory without sticky bit", [](const std::string& p) { mkdir(p.c_str(), 0); chmod(p.c_str(), 0777); }, -1},
      {"group-writable without sticky bit", [](const std::string& p) { mkdir(p.c_str(), 0); chmod(p.c_str(), 0770); }, -1},
      {"symbolic link to a good directory",
       [&](const std::string& p) {
         std::string real = p + ".real";
         mkdir(real.c_str(), 0700);
         symlink(real.c_str(), p.c_str());
       },
       -1},
      {"regular file", [](const std::string& p) { std::ofstream(p) << "x"; }, -1},
  };
  if (getuid() == 0) {
    cases.push_back({"owned by another user",
                     [](const std::string& p) {
                       mkdir(p.c_str(), 0755);
                       if (chown(p.c_str(), 65534, 65534) != 0) perror("chown");
                     },
                     -1});
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = base + "/d" + std::to_string(++n);
    c.make(path);
    EXPECT_EQ(sock_SetDirectory(path.c_str()), c.result);
    EXPECT_STREQ(sock_GetDirectory(), path.c_str());
    if (n == 1) {
      struct stat st;
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 01777u);
    }
  }
  sock_SetDirectory(system_GetServerPath());
  std::string cleanup = "rm -rf '" + base + "'";
  EXPECT_EQ(kit_system(cleanup.c_str()), 0);
}

// ----------------------------------------------------------- clean exit

struct ExitRun {
  int status;
  std::string err;
  bool socket_left;
};

// A child server that installs the clean exit and gets SIGTERM. replace_socket
// puts another file at the socket's path before the signal.
ExitRun RunCleanExit(bool debug, bool replace_socket) {
  std::string name = UniqueName("exit");
  std::string path = SocketPathFor(name);
  int ready[2], err[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(err), 0);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(err[0]);
    dup2(err[1], 2);
    if (debug)
      setenv("QUaRN_PARSER_DEBUG", "", 1);
    else
      unsetenv("QUaRN_PARSER_DEBUG");
    if (pi_start_server(0, name.c_str()) != 0) _exit(3);
    sig_Init();
    for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM}) sig_Install(sig, pi_clean_exit_handler);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(4);
    for (;;) pause();
  }
  close(ready[1]);
  close(err[1]);
  char byte;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  if (replace_socket) {
    unlink(path.c_str());
    std::ofstream(path) << "someone else's";
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ExitRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char buf[256];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) run.err.append(buf, static_cast<size_t>(n));
  close(err[0]);
  run.socket_left = lstat(path.c_str(), &st) == 0;
  unlink(path.c_str());
  return run;
}

TEST(CleanExit, SignalRemovesTheSocketAndExitsWithZero) {
  ExitRun quiet = RunCleanExit(false, false);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_FALSE(quiet.socket_left);

  ExitRun debug = RunCleanExit(true, false);
  EXPECT_EQ(debug.status, 0);
  EXPECT_EQ(debug.err, "PARSER: terminated.\n");
  EXPECT_FALSE(debug.socket_left);
}

TEST(CleanExit, AFileThatReplacedTheSocketIsLeftAlone) {
  ExitRun run = RunCleanExit(true, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.socket_left);
}

// The next two need a process that has not started a server or looked up
// the user's name yet: they run in a fresh one.
TEST(CleanExit, ShutdownWithoutServerDoesNothing) {
  KIT_EXPECT_IN_A_FRESH_PROCESS(1, [] { return pi_shutdown(); });
}

// Gives the calling process a /tmp of its own: an empty file system open to
// all, in a mount namespace of the process's own that ends with it. A server
// started there makes its directory afresh, whoever it runs as, and the
// machine's server directory is neither used nor made. 0, or the error number
// of the step that failed.
int MakeOwnTmp() {
  if (unshare(CLONE_NEWNS) != 0) return errno;
  // Private first: the new /tmp must not reach the namespace it came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  if (mount("none", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=1m") != 0) return errno;
  return 0;
}

TEST(CleanExit, UserWithoutPasswordEntryIsNamedByNumber) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to become a user without an entry";
  uid_t uid = 54321;
  while (getpwuid(uid) != nullptr) ++uid;
  // The server, run as that user, needs a server directory it may write in.
  // The machine's may be missing (the server would leave it made and owned by
  // that user) or closed to others (made by another program as root): the
  // server gets a /tmp of its own where this machine lets a process have one.
  // Elsewhere the machine's directory will do only when it is open to all
  // with the sticky bit and its owner is one the server accepts.
  int own_tmp_error = InChild(MakeOwnTmp);
  bool own_tmp = own_tmp_error == 0;
  if (!own_tmp) {
    struct stat st;
    const char* dir = system_GetServerPath();
    bool open_to_all = lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == uid) &&
                       (st.st_mode & 01777) == 01777;
    if (!open_to_all)
      GTEST_SKIP() << "no /tmp of its own for the server ("
                   << (own_tmp_error > 0 ? std::strerror(own_tmp_error) : "the trial did not end") << "), and "
                   << dir << " is not a directory of root's open to all with the sticky bit";
  }
  auto server_as_that_user = [uid, own_tmp] {
    if (own_tmp && MakeOwnTmp() != 0) return 8;
    std::string name = UniqueName("nouser");
    std::string path = std::string(system_GetServerPath()) + "/" + name + "V0.30_" + std::to_string(uid) + "d";
    if (setgid(uid) != 0 || setuid(uid) != 0) return 2;
    if (std::string(sock_UserName()) != std::to_string(uid) + "d") return 3;
    if (pi_start_server(0, name.c_str()) != 0) return 4;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return 5;
    if (pi_shutdown() != 0) return 6;
    return lstat(path.c_str(), &st) == 0 ? 7 : 0;
  };
  KIT_EXPECT_IN_A_FRESH_PROCESS(0, server_as_that_user);
}

TEST(Versions, ProtocolAndCrossReferenceVersions) {
  EXPECT_STREQ(ProtocolVersion(), "V0.30");
  EXPECT_STREQ(RefFileVersion(), "V0.31");
  EXPECT_STREQ(gVersionStrings[0].Text(), "Version 3.0");
  const char* saved = gVersionStrings[1].Text();
  EXPECT_STREQ(gVersionStrings[1].Set("V9.99"), "V9.99");
  EXPECT_STREQ(ProtocolVersion(), "V9.99");
  InitVersionStrings();
  EXPECT_STREQ(ProtocolVersion(), saved);
  EXPECT_STREQ(RefFileVersion(), "V0.31");
}

}  // namespace
