#pragma once

// Client side of the parser protocol, for tests and demos: builds request
// blocks, talks to a parser over its Unix socket, and turns the byte-encoded
// record stream and cross-reference files into one readable line per record.
//
// Decoding never trusts its input: a truncated or garbled stream ends with a
// line starting "error: " instead of a crash or an endless wait.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace protoclient {

// ---------------------------------------------------------------------------
// Naming of the server socket.

inline constexpr const char* kServerDir = "/tmp/.quarndir2";
inline constexpr const char* kProtocolVersion = "V0.30";
inline constexpr const char* kRefVersion = "V0.31";

// How long a client waits for a server before it gives up: for the server to
// listen, and for each piece of its answer. The bound only ends a hang. It is
// no measure of speed: a request of a few seconds of CPU takes many times
// that on a machine whose cores are all busy, and must still be answered.
inline constexpr int kServerWaitMs = 120000;

// Login name of the real user, or the decimal uid followed by 'd' when the
// password database has no entry for it.
std::string UserName();
// <server dir>/<program><protocol version>_<user name>.
std::string SocketPathFor(const std::string& program, const std::string& server_dir = kServerDir);
// "<base>.ref.V0.31" in the generate directory; the base name is what follows
// the last '/' or '$' of the source file name.
std::string RefFilePath(const std::string& generate_dir, const std::string& file_name);
// True when /proc/net/unix lists a listening socket bound to socket_path.
bool IsListening(const std::string& socket_path);

// ---------------------------------------------------------------------------
// Request block encoding.

// One parse request. Fields left unset are not sent. The server reads the
// codes in one fixed order (37, 46, 57, 58, 59, 60, 64, 54, 45, 100), which is
// the order EncodeRequest writes them in.
struct Request {
  bool version_query = false;               // 99, always first
  std::vector<std::string> ignore_strings;  // 37, repeatable; the last one counts
  std::optional<std::string> generate_dir;  // 46
  bool include = false;                     // 57
  std::optional<std::string> options;       // 58
  std::optional<std::string> include_options;  // 59
  std::optional<std::string> file_dir;      // 60
  bool generation_disabled = false;         // 64
  bool lexer_dump = false;                  // 54
  std::optional<int> comments;              // 45 and its value (1 switches reporting on)
  std::optional<std::string> file_name;     // 100, ends the block
};

// A text on the wire: its decimal length immediately followed by its bytes.
std::string EncodeText(const std::string& text);
// The whole block, codes separated by blanks, ending with the file name's
// last byte. The server reads one more code after every item until it meets
// the file name; a block without a file name therefore ends in the code 0 and
// a newline: 0 matches no request item and so closes the block instead of
// leaving the server waiting. An empty file name, whose length 0 has no text
// after it to end its digits, is followed by a newline too. (Such a newline
// stays unread in the server's input, where a project-description query of
// the same request sees it as an empty first reply line, which the project
// description skips.)
std::string EncodeRequest(const Request& request);
// Why the block cannot be sent faithfully, or empty. A text that begins with
// a digit would run into its own length on the wire.
std::string RequestProblem(const Request& request);
// The stop code.
std::string EncodeStop();
// The acknowledgement the client sends after the message list.
std::string EncodeAck();

// ---------------------------------------------------------------------------
// Byte sources for the decoders.

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Next byte (0..255), or -1 at the end of the input.
  int Next() {
    if (pos_ == end_ && !Underflow()) return -1;
    ++offset_;
    return *pos_++;
  }
  // The byte Next would return, without consuming it; -1 at the end.
  int Peek() { return pos_ != end_ || Underflow() ? *pos_ : -1; }
  // Up to n bytes into out, fewer only at the end of the input: how many.
  size_t Read(char* out, size_t n);
  // Bytes consumed so far.
  uint64_t Offset() const { return offset_; }
  // Why the input ended ("end of input", "timeout", ...).
  virtual std::string EndReason() const { return "end of input"; }

 protected:
  // Hands the next bytes to SetBuffer; false at the end of the input. Called
  // only when every byte handed before has been consumed.
  virtual bool Refill() = 0;
  void SetBuffer(const unsigned char* bytes, size_t n) {
    pos_ = bytes;
    end_ = bytes + n;
  }

 private:
  // Refills an empty buffer; false at the end, after which it stays empty.
  bool Underflow();
  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  uint64_t offset_ = 0;
  bool ended_ = false;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}

 protected:
  bool Refill() override;

 private:
  std::string bytes_;
  bool handed_ = false;
};

// ---------------------------------------------------------------------------
// Record stream decoding.

using LineSink = std::function<void(const std::string&)>;
// Answers a project-description query (102, optionally 104, 103). `full` is
// true when 104 was part of it. Returns the number of lines sent.
using QueryHandler = std::function<int(bool full)>;

struct StreamOptions {
  // The request began with the version query: the stream starts with the
  // version string.
  bool expect_version = false;
  // Called on a project-description query; without one the query is only
  // reported as a line and nothing is answered.
  QueryHandler on_query;
};

struct StreamStatus {
  bool complete = false;  // the end code and the whole message list were read
  bool error = false;     // an "error: " line was emitted
  std::vector<std::string> messages;  // texts of the message list
  size_t lines = 0;  // CheckStream: the lines DecodeStream gives, error lines aside
};

// Reads records until the message list after the end code is complete, or
// until the first error. Emits one line per record.
StreamStatus DecodeStream(ByteSource& source, const StreamOptions& options, const LineSink& sink);
// Reads and checks the stream exactly as DecodeStream does, answering
// queries too, but forms no lines: it counts them, and hands only an error
// line on.
StreamStatus CheckStream(ByteSource& source, const StreamOptions& options, const LineSink& error_sink);
// Convenience form over a byte string.
std::vector<std::string> DecodeStreamBytes(const std::string& bytes, bool expect_version = false);

// ---------------------------------------------------------------------------
// Cross-reference file decoding.

// One line per item: header, index names, entries and members, end; an
// "error: " line for anything truncated, garbled or left over.
std::vector<std::string> DecodeRefBytes(const std::string& bytes);
// Reads and decodes a file; a file that cannot be read gives one error line.
std::vector<std::string> DecodeRefFile(const std::string& path);
// The entry and member lines of the cross-reference file that a request for
// the file wrote into the generate directory.
std::vector<std::string> RefEntries(const std::string& generate_dir, const std::string& file_name);

// ---------------------------------------------------------------------------
// Talking to a server.

class Connection {
 public:
  // Connects to the socket at `path`; on failure returns null and sets *error.
  // A server that runs as another user is a failure: nothing is sent to it.
  // `timeout_ms` bounds every single read and write (0: no bound).
  static std::unique_ptr<Connection> Open(const std::string& path, int timeout_ms, std::string* error);
  // As Open, but while nothing listens at `path` (no socket there, or a socket
  // that no server accepts on, such as one a server left behind or one that
  // is not listening yet) tries again for at most `wait_ms`: a server is
  // ready when its socket answers.
  static std::unique_ptr<Connection> OpenWhenListening(const std::string& path, int timeout_ms, int wait_ms,
                                                       std::string* error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Send(const std::string& bytes);
  // No more bytes from this side; the server sees the end of input.
  void ShutdownWrite();
  // Reads from the connection.
  ByteSource& Source();
  int fd() const { return fd_; }

 private:
  explicit Connection(int fd, int timeout_ms);
  // Open, with the error number of a failed connect in *connect_errno (0
  // when the failure was another one).
  static std::unique_ptr<Connection> OpenOnce(const std::string& path, int timeout_ms, std::string* error,
                                              int* connect_errno);
  class SocketSource;
  int fd_;
  int timeout_ms_;
  std::unique_ptr<SocketSource> source_;
};

struct Exchange {
  std::vector<std::string> lines;     // decoded lines, errors included
  std::vector<std::string> messages;  // texts of the message list
  size_t line_count = 0;              // decoded lines, errors included, kept or not
  bool complete = false;              // end code and message list arrived
  bool ok = false;                    // complete, no error, nothing left over
};

struct ExchangeOptions {
  int timeout_ms = kServerWaitMs;
  // While no server listens at the path, connect again for at most this long
  // (0: one try).
  int wait_ms = 0;
  bool send_ack = true;
  // On: the query answer (when there is one) and the acknowledgement go out
  // with the request block, before a byte of the answer is read, so that the
  // server never waits for this client. For a server whose wait for its peer
  // is cut short on purpose: on a busy machine the client's turn may come
  // later than that.
  bool send_ahead = false;
  // Lines of the answer to a project-description query; the client adds the
  // closing line "N". Without them the answer is the "N" line alone.
  std::vector<std::string> query_answer;
  LineSink sink;  // also receives every line as it is decoded (optional)
  // Off: Exchange::lines keeps only the error lines. Without a sink either,
  // the lines are not even formed (CheckStream).
  bool keep_lines = true;
  // Off: the client closes the connection once it has acknowledged, as an
  // environment does, instead of waiting for the server to close it first
  // and checking that nothing more arrives.
  bool await_close = true;
};

// Sends `request` to the socket at `path`, decodes the reply, answers queries,
// acknowledges and (unless told otherwise) waits for the server to close the
// connection.
Exchange RunRequest(const std::string& path, const Request& request, const ExchangeOptions& options);
// Sends the stop code and decodes what the server answers before it closes.
Exchange RunStop(const std::string& path, const ExchangeOptions& options);

// Lines of a file, without their newlines (for query answers).
bool ReadLines(const std::string& path, std::vector<std::string>* lines);

// Quoting used in all decoded lines: double quotes, with \\, \", \n, \t, \r
// and \xNN for other non-printable bytes.
std::string Quote(const std::string& text);

}  // namespace protoclient
