// Parser server: the listening socket, the request block, the end of a
// request, the project-description query and the clean exit.

#include "kit/server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kit/memory.h"
#include "kit/messages.h"
#include "kit/records.h"
#include "kit/reftable.h"
#include "kit/signals.h"
#include "kit/sockets.h"
#include "kit/sysutil.h"
#include "kit/version.h"
#include "kit_state.h"

// ------------------------------------------------------------- versions

namespace {
constexpr const char* kVersionTable[9] = {"Version 3.0", "V2.4",  "V0.30", "V0.30", "V0.30",
                                      "V0.31",       "V0.30", "V0.30", "V0.30"};
constexpr int kVersionEntry[8] = {0, 2, 3, 5, 5, 6, 7, 8};
}  // namespace

VersionString gVersionStrings[8] = {
    VersionString(kVersionTable[0]), VersionString(kVersionTable[2]),
    VersionString(kVersionTable[3]), VersionString(kVersionTable[5]),
    VersionString(kVersionTable[5]), VersionString(kVersionTable[6]),
    VersionString(kVersionTable[7]), VersionString(kVersionTable[8]),
};

void InitVersionStrings() {
  for (int i = 0; i < 7; ++i) gVersionStrings[i].Set(kVersionTable[kVersionEntry[i]]);
}

const char* ProtocolVersion() {
  const char* v = gVersionStrings[1].Text();
  return v != nullptr ? v : "";
}

const char* RefFileVersion() {
  const char* v = gVersionStrings[3].Text();
  return v != nullptr ? v : "";
}

// ---------------------------------------------------------- module state

namespace {

char g_server_name[256];
// Whether the clean exit reports itself, read at start: the clean exit runs in
// a signal handler, where the environment is better left alone.
bool g_debug_exit = false;
int g_conn_fd = -1;
ParseRequest g_request;

// Longest request text accepted; a longer announced length ends the block.
constexpr long kMaxTextLength = 64L * 1024 * 1024;
// Longest project-description reply kept; the rest is left unread.
constexpr size_t kMaxQueryLength = 64UL * 1024 * 1024;
// Output buffer of the connection: an answer up to this size leaves in one write.
constexpr size_t kAnswerBufferSize = 1024 * 1024;
// Rounds of $NAME expansion before the text is taken as it stands.
constexpr int kMaxExpansions = 100;
// Expanded texts are cut to this many characters.
constexpr size_t kMaxExpandedLength = 9999;

// The waiting for a peer to read its answer that each MiB of the answer buys
// it, beyond one peer timeout: a tenth of the timeout, and at most a second
// (the default timeout gives one second per MiB). A local client decodes at
// hundreds of MiB a second; with the default timeout, one that reads less
// than a MiB a second on average while the server waits for it has used up
// its allowance, and is dropped once another client waits to be served.
constexpr long long kAnswerBytesPerAllowance = 1024 * 1024;
constexpr long long kMaxAllowancePerMiBMs = 1000;

long long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A wait of at most ms milliseconds, as poll takes it.
int poll_ms(long long ms) { return ms > INT_MAX ? INT_MAX : static_cast<int>(ms); }

// How long the server has waited, in all, for the peer of the open request
// to make room for its answer, how many bytes of the answer it took, and how
// long the server has waited since the peer last took some.
long long g_answer_waited_ms = 0;
long long g_answer_bytes = 0;
long long g_answer_stalled_ms = 0;

// Buffered read side of the connection. The descriptor stays the caller's.
// Every exchange the server waits for (the request block, the reply to a
// query, the acknowledgement) has a deadline of its own: a peer that trickles
// its bytes cannot hold the server longer than that.
//
// The first read of an exchange is one plain receive: the connection's
// receives give up after bound_ms of their own (ServerAccept sets that bound),
// which for an exchange of that length ends at its deadline when the read
// starts within the millisecond the exchange began in. Later reads of the
// exchange, and a first one that starts later, wait with poll for what is
// left of the deadline. A request is served in one receive for its block and
// one for the acknowledgement, where waiting first and reading then took four
// calls.
class Reader {
 public:
  // Starts over on a new connection.
  void Reset(int fd, int bound_ms) {
    fd_ = fd;
    bound_ms_ = bound_ms;
    deadline_ms_ = 0;
    plain_receive_ = false;
    pos_ = end_ = 0;
    eof_ = timed_out_ = false;
  }

  // The bytes read from now on must arrive within ms milliseconds.
  void Expect(int ms) {
    deadline_ms_ = now_ms() + ms;
    plain_receive_ = ms == bound_ms_;
  }

  // Whether a wait for the peer ran out of time.
  bool timed_out() const { return timed_out_; }

  int Get() {
    if (pos_ == end_ && !Fill()) return EOF;
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  void Unget() {
    if (pos_ > 0) --pos_;
  }
  // Up to n bytes, fewer only at the end of input.
  size_t Read(char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (pos_ == end_ && !Fill()) break;
      size_t take = std::min(n - done, end_ - pos_);
      memcpy(out + done, buf_ + pos_, take);
      pos_ += take;
      done += take;
    }
    return done;
  }
  // One line of at most size - 1 bytes with its newline, as fgets reads it.
  bool Line(char* out, size_t size) {
    size_t n = 0;
    while (n + 1 < size) {
      int c = Get();
      if (c == EOF) break;
      out[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    out[n] = '\0';
    return n > 0;
  }

 private:
  bool Fill() {
    if (eof_) return false;
    for (;;) {
      long long left = deadline_ms_ - now_ms();
      ssize_t n;
      if (plain_receive_ && left >= bound_ms_) {
        // Waits within the connection's own bound; a receive that gives up
        // finds the deadline passed on the next round.
        plain_receive_ = false;
        n = recv(fd_, buf_, sizeof buf_, 0);
      } else {
        struct pollfd p = {fd_, POLLIN, 0};
        int ready = left > 0 ? poll(&p, 1, poll_ms(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
          eof_ = timed_out_ = true;
          return false;
        }
        n = ready > 0 ? recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT) : -1;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) {
        eof_ = true;
        return false;
      }
      pos_ = 0;
      end_ = static_cast<size_t>(n);
      return true;
    }
  }
  int fd_ = -1;
  int bound_ms_ = 0;
  long long deadline_ms_ = 0;
  bool plain_receive_ = false;
  char buf_[4096];
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  bool timed_out_ = false;
};

// Marks the open request's peer as gone: its output is dropped from then on,
// and its sources read their end so that the parse ends early.
void lose_connection() {
  kit::g_conn_lost = true;
  kit::EndSources();
}

// How long, in all, the server may wait for the peer to read an answer of
// which it took so many bytes while other clients wait: one peer timeout, and
// the allowance of each MiB taken (a tenth of the timeout, at most
// kMaxAllowancePerMiBMs). As the peer takes at most the whole answer, a
// client queued behind it waits at most one timeout and a second per MiB of
// the answer.
long long answer_allowance_ms(long long bytes) {
  long long timeout = pi_peer_timeout();
  long long per_mib = std::min(timeout / 10, kMaxAllowancePerMiBMs);
  return timeout + per_mib * (bytes / kAnswerBytesPerAllowance) +
         per_mib * (bytes % kAnswerBytesPerAllowance) / kAnswerBytesPerAllowance;
}

// Waits for room in the connection's socket. A peer that makes no room for
// one peer timeout is dropped. One that has used up its allowance is dropped
// too as soon as another client waits to be served (the listening socket is
// readable): the slow reader then gives way. Until another client waits,
// only the peer's own progress counts, so that a client that is slow only
// because it gets little CPU still receives its whole answer. (A server that
// stopped listening finds its listening socket readable for good: there a
// peer past its allowance gives way, as the clients still queued may wait.)
// True when there is room, false when the peer is to be dropped.
bool wait_for_room(int fd) {
  const long long timeout = pi_peer_timeout();
  for (;;) {
    long long stall_left = timeout - g_answer_stalled_ms;
    if (stall_left <= 0) return false;
    long long allowance_left = answer_allowance_ms(g_answer_bytes) - g_answer_waited_ms;
    int listen_fd = allowance_left <= 0 ? ServerListenDescriptor() : -1;
    long long wait = allowance_left <= 0 ? stall_left : std::min(stall_left, allowance_left);
    struct pollfd p[2] = {{fd, POLLOUT, 0}, {listen_fd, POLLIN, 0}};
    long long start = now_ms();
    int ready = poll(p, listen_fd >= 0 ? 2 : 1, poll_ms(wait));
    long long waited = now_ms() - start;
    g_answer_waited_ms += waited;
    g_answer_stalled_ms += waited;
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;  // interrupted, or a part of the wait is over
    if (listen_fd >= 0 && p[1].revents != 0) return false;
    if (p[0].revents != 0) return true;
  }
}

// Write side of the connection: a stream whose bytes go out with send, so that
// a vanished peer is an error and never a signal. A send that fails, a socket
// that stays full for longer than the peer timeout, or a peer that keeps the
// server waiting longer in all than its answer allows (reading a little now
// and then) while another client waits to be served marks the connection
// lost; from then on the request's output is dropped.
ssize_t connection_write(void* cookie, const char* bytes, size_t size) {
  if (kit::g_conn_lost) return static_cast<ssize_t>(size);
  int fd = *static_cast<const int*>(cookie);
  size_t done = 0;
  while (done < size) {
    ssize_t n = send(fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for_room(fd)) continue;
    if (n <= 0) {
      lose_connection();
      return static_cast<ssize_t>(size);
    }
    done += static_cast<size_t>(n);
    g_answer_bytes += n;
    g_answer_stalled_ms = 0;
  }
  return static_cast<ssize_t>(size);
}

// The descriptor is the connection's and is closed apart from the stream.
int connection_close(void*) { return 0; }

// The descriptor the connection's stream writes to.
int g_stream_fd = -1;

// The write stream of the connection to fd: one stream, made at the first
// request and kept, so that a request does not pay for making and closing
// one. Its buffer is empty between requests (drop_connection flushes it).
FILE* open_connection_stream(int fd) {
  static FILE* out = nullptr;
  if (out == nullptr) {
    cookie_io_functions_t io = {nullptr, connection_write, nullptr, connection_close};
    out = fopencookie(&g_stream_fd, "w", io);
    if (out == nullptr) return nullptr;
    static char* buffer = static_cast<char*>(malloc(kAnswerBufferSize));
    if (buffer != nullptr) setvbuf(out, buffer, _IOFBF, kAnswerBufferSize);
  }
  g_stream_fd = fd;
  return out;
}

// The read side of the open request's connection, or none.
Reader* g_in = nullptr;
Reader g_reader;

bool read_request_block(Reader* in, ParseRequest* req);

// The blanks of "%d" in the C locale, which the servers keep.
inline bool is_blank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A decimal number as "%d" reads it: blanks skipped, optional sign, digits up
// to the first other byte. Values beyond the int range are held at its
// limits. False when no number could be read.
bool read_number(Reader* in, int* out) {
  if (in == nullptr) return false;
  int c;
  do c = in->Get();
  while (c != EOF && is_blank(c));
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = in->Get();
  }
  if (c == EOF || !is_digit(c)) {
    if (c != EOF) in->Unget();
    return false;
  }
  long long value = 0;
  while (c != EOF && is_digit(c)) {
    if (value <= INT_MAX) value = value * 10 + (c - '0');
    c = in->Get();
  }
  if (c != EOF) in->Unget();
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  *out = static_cast<int>(value);
  return true;
}

// A text: its length, then exactly that many bytes. False when the length is
// missing, negative or absurd; a text cut short by the end of input holds the
// bytes that arrived. Memory grows with the bytes, not with the announcement.
bool read_text(Reader* in, char** out) {
  int length;
  if (!read_number(in, &length)) return false;
  if (length < 0 || length > kMaxTextLength) return false;
  std::string text;
  char chunk[65536];
  size_t left = static_cast<size_t>(length);
  while (left > 0) {
    size_t want = left < sizeof chunk ? left : sizeof chunk;
    size_t got = in->Read(chunk, want);
    text.append(chunk, got);
    left -= got;
    if (got < want) break;
  }
  *out = static_cast<char*>(malloc(text.size() + 1));
  if (*out == nullptr) return false;
  memcpy(*out, text.data(), text.size());
  (*out)[text.size()] = '\0';
  return true;
}

int next_code(Reader* in) {
  int code;
  return read_number(in, &code) ? code : -1;
}

char* expanded(char* text) {
  char* e = ExpandEnvVars(text);
  if (e == nullptr) return text;
  free(text);
  return e;
}

void replace(char** field, char* text) {
  free(*field);
  *field = text;
}

// One round of $NAME expansion. Cuts the text at its first '$'; yields a new
// text of prefix, value and rest, or none when there is nothing to expand or
// the variable is unset (the text then keeps only its prefix).
char* ExpandEnvVar(char* text) {
  if (text == nullptr || *text == '\0') return nullptr;
  char* dollar = strchr(text, '$');
  if (dollar == nullptr) return nullptr;
  *dollar = '\0';
  const char* name = dollar + 1;
  const char* end = name;
  while (*end != '\0' && *end != '/' && *end != '$' && *end != ' ') ++end;
  std::string var(name, static_cast<size_t>(end - name));
  const char* value = getenv(var.c_str());
  if (value == nullptr) return nullptr;
  std::string result = std::string(text) + value + end;
  if (result.size() > kMaxExpandedLength) result.resize(kMaxExpandedLength);
  return kit::CopyText(result.c_str());
}

}  // namespace

char* ExpandEnvVars(char* text) {
  char* last = nullptr;
  char* current = text;
  for (int round = 0; round < kMaxExpansions; ++round) {
    char* next = ExpandEnvVar(current);
    if (next == nullptr) break;
    free(last);
    last = current = next;
  }
  return last;
}

// ---------------------------------------------------------------- start

namespace {

// Descriptors 0 to 2 closed at start would be handed to the listening socket
// or a connection, and what is written on standard error would land in a
// client's record stream: they get /dev/null first.
void fill_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int start_failed(const char* program, const char* what, const char* why) {
  fprintf(stderr, "%s: %s: %s\n", program, what, why);
  return 1;
}

}  // namespace

int pi_start_server(int tcp, const char* program_base_name) {
  fill_standard_descriptors();
  // A server whose memory runs out where its program cannot give the request
  // up ends with a message and status 1, not by a signal.
  EndOnUnhandledOutOfMemory();
  const char* program = program_base_name != nullptr ? program_base_name : "";
  int n = snprintf(g_server_name, sizeof g_server_name, "%s%s", program, ProtocolVersion());
  if (n < 0 || static_cast<size_t>(n) >= sizeof g_server_name) {
    g_server_name[0] = '\0';
    return start_failed(program, "cannot start the server", "program name too long");
  }
  g_debug_exit = getenv("QUaRN_PARSER_DEBUG") != nullptr;
  // Under a limit on the size of its files, a cross-reference file beyond it
  // is a write that fails (EFBIG) and is reported, not the end of the server.
  sig_Install(SIGXFSZ, SIG_IGN);
  KeepFreedMemoryUntilGiveBack();
  // Tests shorten the waits for a peer; unset, the default stands.
  if (const char* ms = getenv("QUaRN_PARSER_PEER_TIMEOUT_MS")) pi_set_peer_timeout(atoi(ms));
  if (sock_Init() < 0) return start_failed(program, "cannot start the server", sock_ErrorText());
  const char* dir = system_GetServerPath();
  if (sock_SetDirectory(dir) < 0)
    return start_failed(program, form("cannot use the server directory %s", dir), sock_ErrorText());
  sock_UserName();  // looked up now, not in the clean exit
  if (tcp) {
    if (ServerListenTcp("quarnparser") < 0)
      return start_failed(program, "cannot listen on TCP service quarnparser", sock_ErrorText());
    return 0;
  }
  if (ServerListenUnix(g_server_name) < 0) {
    int code = sock_ErrorCode();
    struct sockaddr_un addr;
    const char* path = sock_SocketPath(&addr, g_server_name) == 0 ? addr.sun_path : g_server_name;
    sock_SetError(code);
    return start_failed(program, form("cannot listen on %s", path), sock_ErrorText());
  }
  return 0;
}

const char* pi_socket_path() { return kit::BoundSocketPath(); }
void pi_stop_listening() { ServerStopListening(); }
int pi_connection_lost() { return kit::g_conn_lost ? 1 : 0; }

// ------------------------------------------------------------- requests

namespace {

// Ends the connection of the request without a word to the peer.
void drop_connection() {
  g_in = nullptr;
  if (kit::g_out != nullptr) {
    fflush(kit::g_out);
    kit::g_out = nullptr;
  }
  g_stream_fd = -1;
  if (g_conn_fd >= 0) close(g_conn_fd);
  g_conn_fd = -1;
  kit::g_conn_lost = false;
}

}  // namespace

ParseRequest* pi_begin_request() {
  // A call while a request is open must not clear that request's mark.
  if (!kit::g_no_request_open) return nullptr;
  ParseRequest* req = &g_request;
  for (;;) {
    kit::g_member_ref = 0;
    // Memory that requests made the server take goes back once no client
    // has come for a while, not between requests that follow each other.
    if (MemoryGiveBackPending() && !ServerAwaitConnection(kGiveBackIdleMs)) GiveBackPendingMemory();
    int fd = ServerAccept();
    if (fd < 0) return nullptr;
    g_conn_fd = fd;
    kit::g_conn_lost = false;
    g_answer_waited_ms = 0;
    g_answer_bytes = 0;
    g_answer_stalled_ms = 0;
    kit::g_out = open_connection_stream(fd);
    if (kit::g_out != nullptr) {
      g_reader.Reset(fd, pi_peer_timeout());
      g_in = &g_reader;
    }
    if (g_in == nullptr) {
      // This connection cannot be served; the next one may.
      drop_connection();
      continue;
    }
    g_in->Expect(pi_peer_timeout());
    if (read_request_block(g_in, req)) break;
    // The peer stalled in the middle of its block: drop it, serve the next.
    pi_clear_request(req);
    drop_connection();
  }
  if (g_conn_fd < 0) return nullptr;  // the stop code
  kit::g_no_request_open = 0;
  if (req->generate_dir == nullptr) req->generate_dir = kit::CopyText("invalid_generate_dir");
  if (kit::g_ref_table == nullptr) kit::g_ref_table = RefTableNew(req);
  if (kit::g_id_counter == nullptr) kit::g_id_counter = new int(0);
  return req;
}

namespace {

// Reads the request block into the request. False when the peer stalled; on
// the stop code the exchange is finished here and the connection closed.
bool read_request_block(Reader* in, ParseRequest* req) {
  int code = next_code(in);
  if (code == kCodeStop) {
    kit::g_no_request_open = 0;
    pi_end_request(req);
    return true;
  }
  if (code == kCodeVersionQuery) {
    pi_put_string(ProtocolVersion());
    fflush(kit::g_out);
    code = next_code(in);
  }

  // The codes come in this fixed order, each at most once (37 may repeat);
  // the first code out of order ends the block unread.
  char* text = nullptr;
  do {
    while (code == eIgnoreString) {
      if (!read_text(in, &text)) goto done;
      replace(&req->ignore_string, expanded(text));
      code = next_code(in);
    }
    if (code == eGenerateDir) {
      if (!read_text(in, &text)) break;
      replace(&req->generate_dir, expanded(text));
      code = next_code(in);
    }
    if (code == eCppOn) {
      req->include_flag = 1;
      code = next_code(in);
    }
    if (code == eCppFlags) {
      if (!read_text(in, &text)) break;
      replace(&req->option_text, text);
      code = next_code(in);
    }
    if (code == eCppIncludes) {
      if (!read_text(in, &text)) break;
      replace(&req->include_option_text, text);
      code = next_code(in);
    }
    if (code == eCppFileDir) {
      if (!read_text(in, &text)) break;
      replace(&req->file_dir_text, text);
      code = next_code(in);
    }
    if (code == eGenerateDisabled) {
      req->generation_disabled = 1;
      code = next_code(in);
    }
    if (code == eLexDumpOnly) {
      req->lexer_dump = 1;
      code = next_code(in);
    }
    if (code == eComment) {
      int value;
      if (!read_number(in, &value)) break;
      kit::g_comment_reporting = value == 1;
      code = next_code(in);
    }
    if (code == kCodeFileName) {
      if (!read_text(in, &text)) break;
      replace(&req->file_name, text);
    }
  } while (false);
done:
  return !in->timed_out();
}

}  // namespace

void pi_clear_request(ParseRequest* req) {
  if (req != nullptr) {
    char** texts[] = {&req->file_name,     &req->option_text,  &req->include_option_text,
                      &req->ignore_string, &req->generate_dir, &req->file_dir_text};
    for (char** t : texts) {
      free(*t);
      *t = nullptr;
    }
    req->include_flag = 0;
    req->generation_disabled = 0;
    req->lexer_dump = 0;
  }
  kit::g_comment_reporting = 0;
}

int pi_end_request(ParseRequest* req) {
  if (kit::g_no_request_open) return 1;
  kit::g_no_request_open = 1;
  pi_flush_function();
  // A program that left classes open still balances the stream: every class
  // begin gets its end.
  while (kit::g_class_depth > 0) {
    SymbolRecord end;
    pi_init_symbol(&end);
    pi_class_end(&end);
  }
  pi_send_comments();
  if (kit::g_ref_table != nullptr) {
    if (kit::g_xref_switch) pi_write_ref_file(kit::g_ref_table, !kit::g_member_ref);
    RefTableFree(kit::g_ref_table);
    kit::g_ref_table = nullptr;
  }
  delete kit::g_id_counter;
  kit::g_id_counter = nullptr;
  pi_put_code(kCodeEnd);
  pi_send_messages();
  if (kit::g_out != nullptr) fflush(kit::g_out);
  kit::g_class_depth = 0;
  pi_clear_request(req);

  // A peer that is gone or does not read sends no acknowledgement either.
  int ack = 0;
  if (g_in != nullptr && !kit::g_conn_lost) {
    g_in->Expect(pi_peer_timeout());
    if (!read_number(g_in, &ack)) ack = 0;
  }
  drop_connection();
  return ack == kCodeEnd ? 0 : 1;
}

char* pi_query(int flag) {
  pi_put_code(kCodeQueryBegin);
  if (flag) pi_put_code(kCodeQueryFull);
  pi_put_code(kCodeQueryEnd);
  if (kit::g_out != nullptr) fflush(kit::g_out);
  if (g_in == nullptr || kit::g_conn_lost) return nullptr;

  // Lines longer than the buffer arrive in pieces; only a piece that starts a
  // line can be the closing "N" line. A reply beyond the bound is cut there.
  // A reply that is not complete by its deadline loses the peer.
  g_in->Expect(pi_peer_timeout());
  char line[4096];
  std::string result;
  bool at_line_start = true;
  bool any = false;
  while (result.size() < kMaxQueryLength && g_in->Line(line, sizeof line)) {
    if (at_line_start && line[0] == 'N') break;
    size_t n = strlen(line);
    result.append(line, std::min(n, kMaxQueryLength - result.size()));
    any = true;
    at_line_start = n > 0 && line[n - 1] == '\n';
  }
  if (g_in->timed_out()) {
    lose_connection();
    return nullptr;
  }
  if (!any) return nullptr;
  return kit::CopyText(result.c_str());
}

// ----------------------------------------------------------- clean exit

int pi_shutdown() {
  if (g_server_name[0] == '\0') return 1;
  sock_Cleanup();
  sig_Cleanup();
  kit::RemoveBoundSocket();
  if (g_debug_exit) {
    static const char kText[] = "PARSER: terminated.\n";
    ssize_t ignored = write(2, kText, sizeof kText - 1);
    (void)ignored;
  }
  return 0;
}

void pi_clean_exit_handler(int sig) {
  pi_shutdown();
  _exit(0);
}
