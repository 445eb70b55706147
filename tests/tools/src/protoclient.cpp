#include "protoclient/protoclient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "kit_state.h"  // the kit's own check of a peer's user

namespace protoclient {

// ---------------------------------------------------------------------------
// Names

std::string UserName() {
  uid_t uid = getuid();
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return found->pw_name;
  }
  return std::to_string(static_cast<unsigned long>(uid)) + "d";
}

std::string SocketPathFor(const std::string& program, const std::string& server_dir) {
  return server_dir + "/" + program + kProtocolVersion + "_" + UserName();
}

std::string RefFilePath(const std::string& generate_dir, const std::string& file_name) {
  size_t cut = file_name.find_last_of("/$");
  std::string base = cut == std::string::npos ? file_name : file_name.substr(cut + 1);
  std::string name = base + ".ref." + kRefVersion;
  if (generate_dir.empty()) return name;
  if (generate_dir.back() == '/') return generate_dir + name;
  return generate_dir + "/" + name;
}

bool IsListening(const std::string& socket_path) {
  std::ifstream in("/proc/net/unix");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string num, refs, proto, flags, type, state, inode, bound;
    fields >> num >> refs >> proto >> flags >> type >> state >> inode >> bound;
    // Flag 0x10000 marks a socket that accepts connections.
    if (bound == socket_path && (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000u) != 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Encoding

std::string EncodeText(const std::string& text) { return std::to_string(text.size()) + text; }

std::string RequestProblem(const Request& request) {
  auto check = [](const std::optional<std::string>& text, const char* what) -> std::string {
    // The server reads the length with a decimal conversion that takes every
    // digit it meets, so a text that begins with a digit would lend its digits
    // to the length and shift the whole rest of the block.
    if (text && !text->empty() && (*text)[0] >= '0' && (*text)[0] <= '9') {
      return std::string(what) + " text " + Quote(*text) +
             " begins with a digit, which the server would read as part of its length";
    }
    return "";
  };
  std::string problem;
  for (const auto& s : request.ignore_strings) {
    if (problem.empty()) problem = check(s, "ignore-string");
  }
  if (problem.empty()) problem = check(request.generate_dir, "generate-directory");
  if (problem.empty()) problem = check(request.options, "option");
  if (problem.empty()) problem = check(request.include_options, "include-option");
  if (problem.empty()) problem = check(request.file_dir, "file-directory");
  if (problem.empty()) problem = check(request.file_name, "file-name");
  return problem;
}

std::string EncodeRequest(const Request& request) {
  std::vector<std::string> parts;
  if (request.version_query) parts.push_back("99");
  for (const auto& s : request.ignore_strings) parts.push_back("37 " + EncodeText(s));
  if (request.generate_dir) parts.push_back("46 " + EncodeText(*request.generate_dir));
  if (request.include) parts.push_back("57");
  if (request.options) parts.push_back("58 " + EncodeText(*request.options));
  if (request.include_options) parts.push_back("59 " + EncodeText(*request.include_options));
  if (request.file_dir) parts.push_back("60 " + EncodeText(*request.file_dir));
  if (request.generation_disabled) parts.push_back("64");
  if (request.lexer_dump) parts.push_back("54");
  if (request.comments) parts.push_back("45 " + std::to_string(*request.comments));
  // The server reads nothing after the file name, and whatever follows it
  // would be taken as the first line of a project-description reply: the
  // block ends with the name's last byte. A length is ended by the first byte
  // after its digits, so an empty name (whose length has no text after it)
  // and a block without a file name (which ends in the code 0) end in a
  // newline: a reply line that holds nothing.
  if (!request.file_name) {
    parts.push_back("0\n");
  } else if (request.file_name->empty()) {
    parts.push_back("100 0\n");
  } else {
    parts.push_back("100 " + EncodeText(*request.file_name));
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ' ';
    out += parts[i];
  }
  return out;
}

std::string EncodeStop() { return "99999\n"; }
std::string EncodeAck() { return "111\n"; }

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// ---------------------------------------------------------------------------
// Byte sources

bool ByteSource::Underflow() {
  if (ended_) return false;
  if (Refill() && pos_ != end_) return true;
  ended_ = true;
  pos_ = end_ = nullptr;
  return false;
}

size_t ByteSource::Read(char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && !Underflow()) break;
    size_t take = std::min(n - done, static_cast<size_t>(end_ - pos_));
    std::memcpy(out + done, pos_, take);
    pos_ += take;
    done += take;
  }
  offset_ += done;
  return done;
}

bool MemorySource::Refill() {
  if (handed_ || bytes_.empty()) return false;
  handed_ = true;
  SetBuffer(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
  return true;
}

// ---------------------------------------------------------------------------
// Decoding primitives

namespace {

// Limits that keep garbled lengths from turning into huge allocations or
// endless loops. Real streams stay far below them.
constexpr int32_t kMaxString = 16 * 1024 * 1024;
constexpr int32_t kMaxCount = 1000000;

struct DecodeError {
  std::string text;
};

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// A line that is never formed: checking a stream reads and checks every byte
// as decoding it does, and joins no texts.
struct NoText {
  NoText() = default;
  NoText(const char*) {}
  NoText(const std::string&) {}
  NoText& operator+=(const NoText&) { return *this; }
  friend NoText operator+(const NoText&, const NoText&) { return {}; }
};

// The quoted text and the number as the line of type T holds them.
template <class T>
T Quoted(const std::string& text) {
  return Quote(text);
}
template <>
NoText Quoted<NoText>(const std::string&) {
  return {};
}
template <class T>
T Number(long long value) {
  return std::to_string(value);
}
template <>
NoText Number<NoText>(long long) {
  return {};
}

class Reader {
 public:
  explicit Reader(ByteSource& source) : source_(source) {}

  // Names the item being read, for error lines.
  void Begin(const char* what) {
    what_ = what;
    start_ = source_.Offset();
  }

  [[noreturn]] void Fail(const std::string& why) {
    throw DecodeError{Format("error: %s in %s starting at offset %llu", why.c_str(), what_,
                             static_cast<unsigned long long>(start_))};
  }

  uint8_t Byte() {
    int c = source_.Next();
    if (c < 0) {
      Fail(Format("truncated input (%s at offset %llu)", source_.EndReason().c_str(),
                  static_cast<unsigned long long>(source_.Offset())));
    }
    return static_cast<uint8_t>(c);
  }

  int Peek() { return source_.Peek(); }

  bool Accept(uint8_t code) {
    if (source_.Peek() == code) {
      source_.Next();
      return true;
    }
    return false;
  }

  void Expect(uint8_t code) {
    uint64_t at = source_.Offset();
    uint8_t got = Byte();
    if (got != code) {
      Fail(Format("expected code %d but found %d at offset %llu", code, got,
                  static_cast<unsigned long long>(at)));
    }
  }

  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }

  int32_t Count(const char* of) {
    uint64_t at = source_.Offset();
    int32_t n = Int();
    if (n < 0 || n > kMaxCount) {
      Fail(Format("implausible %s count %d at offset %llu", of, n, static_cast<unsigned long long>(at)));
    }
    return n;
  }

  // Length including the NUL, the bytes, the NUL.
  std::string String() {
    uint64_t at = source_.Offset();
    int32_t len = Int();
    if (len < 1 || len > kMaxString) {
      Fail(Format("bad string length %d at offset %llu", len, static_cast<unsigned long long>(at)));
    }
    // Read as the bytes come, so that a garbled length costs no more memory
    // than the bytes that arrive.
    std::string text;
    const size_t want = static_cast<size_t>(len - 1);
    while (text.size() < want) {
      size_t old = text.size();
      size_t chunk = std::min<size_t>(want - old, 65536);
      text.resize(old + chunk);
      size_t got = source_.Read(&text[old], chunk);
      if (got < chunk) {
        text.resize(old + got);
        Byte();  // fails: the input ended
      }
    }
    uint64_t nul_at = source_.Offset();
    if (Byte() != 0) {
      Fail(Format("string at offset %llu lacks its closing NUL (offset %llu)",
                  static_cast<unsigned long long>(at), static_cast<unsigned long long>(nul_at)));
    }
    return text;
  }

  template <class T = std::string>
  T Pair() {
    int32_t a = Int();
    int32_t b = Int();
    return Number<T>(a) + ".." + Number<T>(b);
  }

  // 18 public, 21 protected, 19 private.
  static bool IsVisibility(int c) { return c == 18 || c == 19 || c == 21; }
  template <class T = std::string>
  T Visibility() {
    uint64_t at = source_.Offset();
    uint8_t c = Byte();
    switch (c) {
      case 18: return T("vis=public");
      case 21: return T("vis=protected");
      case 19: return T("vis=private");
    }
    Fail(Format("expected a visibility code (18, 19, 21) but found %d at offset %llu", c,
                static_cast<unsigned long long>(at)));
  }

  // 10 static, 29 not static (printed as nothing).
  template <class T = std::string>
  T Static() {
    uint64_t at = source_.Offset();
    uint8_t c = Byte();
    if (c == 10) return T(" static");
    if (c == 29) return T("");
    Fail(Format("expected 10 or 29 but found %d at offset %llu", c, static_cast<unsigned long long>(at)));
  }

  uint64_t Offset() const { return source_.Offset(); }

 private:
  ByteSource& source_;
  const char* what_ = "stream";
  uint64_t start_ = 0;
};

// Name string and its begin/end pair.
template <class T = std::string>
T NamePos(Reader& r) {
  std::string name = r.String();
  return "name=" + Quoted<T>(name) + " pos=" + r.Pair<T>();
}

// After 97: count, per parameter 2 name 30 type, and [33] where defaults may
// be marked.
template <class T = std::string>
T ParamList(Reader& r, bool defaults) {
  int32_t n = r.Count("parameter");
  T out = " params=(";
  for (int32_t i = 0; i < n; ++i) {
    r.Expect(2);
    std::string name = r.String();
    r.Expect(30);
    std::string type = r.String();
    if (i) out += ", ";
    out += Quoted<T>(name) + " " + Quoted<T>(type);
    if (defaults && r.Accept(33)) out += " default";
  }
  return out + ")";
}

// 97 and the parameter list with defaults; absent when no 97 follows.
template <class T>
T StreamParams(Reader& r) {
  return r.Accept(97) ? ParamList<T>(r, true) : T("");
}

// Optional modifier codes in the order the writers put them.
template <class T>
T Modifiers(Reader& r, std::initializer_list<int> codes) {
  T out;
  for (int code : codes) {
    if (!r.Accept(static_cast<uint8_t>(code))) continue;
    switch (code) {
      case 9: out += " const"; break;
      case 14: out += " inline"; break;
      case 24: out += " abstract"; break;
      case 25: out += " virtual"; break;
      default: out += " mod" + Number<T>(code); break;
    }
  }
  return out;
}

template <class T>
T FunctionRecord(Reader& r, uint8_t kind) {
  T line;
  if (kind == 13) {
    r.Begin("function record");
    line = "function ";
  } else if (kind == 22) {
    r.Begin("method declaration record");
    line = "method-decl ";
  } else {
    r.Begin("method implementation record");
    std::string cls = r.String();
    line = "method-impl class=" + Quoted<T>(cls) + " ";
    if (r.Accept(98)) {
      line += "template-text=" + Quoted<T>(r.String()) + " ";
    } else {
      r.Expect(34);
    }
  }
  line += NamePos<T>(r);
  line += StreamParams<T>(r);
  r.Expect(32);
  r.Expect(30);
  line += " ret=" + Quoted<T>(r.String());
  if (kind == 13) {
    line += r.Static<T>();
    r.Expect(36);
    line += " second=" + r.Pair<T>();
    line += Modifiers<T>(r, {14});
  } else if (kind == 22) {
    line += r.Static<T>();
    if (r.Accept(23)) line += " second=" + r.Pair<T>();
    line += Modifiers<T>(r, {24, 25, 9, 108, 106, 109});
    line += " " + r.Visibility<T>();
  } else {
    r.Expect(31);
    line += " second=" + r.Pair<T>();
    line += Modifiers<T>(r, {9, 14, 108, 106, 109});
  }
  return line;
}

}  // namespace

// ---------------------------------------------------------------------------
// Record stream

namespace {

// The decoding of a record stream, with its lines formed as T: std::string,
// or NoText to read and check without forming them. Each line goes to sink,
// an error line (always a std::string) to error_sink.
template <class T, class Sink>
StreamStatus Decode(ByteSource& source, const StreamOptions& options, Sink&& sink,
                    const LineSink& error_sink) {
  StreamStatus status;
  Reader r(source);
  int depth = 0;
  try {
    if (options.expect_version) {
      r.Begin("version reply");
      sink("version " + Quoted<T>(r.String()));
    }
    for (;;) {
      r.Begin("record stream");
      uint64_t at = r.Offset();
      int first = source.Next();
      if (first < 0) {
        r.Fail(Format("input ended before the end code (%s)", source.EndReason().c_str()));
      }
      uint8_t code = static_cast<uint8_t>(first);
      switch (code) {
        case 0: {
          r.Begin("include record");
          T line = "include name=" + Quoted<T>(r.String());
          r.Expect(66);
          line += " pos=" + r.Pair<T>();
          r.Expect(67);
          line += " std=" + Number<T>(r.Int());
          if (r.Accept(31)) line += " text=" + Quoted<T>(r.String());
          sink(line);
          break;
        }
        case 1: {
          r.Begin("macro record");
          T line = "macro " + NamePos<T>(r);
          if (r.Accept(65)) line += " value=" + Quoted<T>(r.String());
          sink(line);
          break;
        }
        case 3: {
          r.Begin("enum record");
          T line = "enum " + NamePos<T>(r);
          line += r.Static<T>();  // a separate statement: the reads must happen in order
          if (Reader::IsVisibility(r.Peek())) line += " " + r.Visibility<T>();
          sink(line);
          break;
        }
        case 4: {
          r.Begin("enum item record");
          sink("enum-item " + NamePos<T>(r));
          break;
        }
        case 5: {
          r.Begin("typedef record");
          T line = "typedef " + NamePos<T>(r);
          r.Expect(30);
          line += " type=" + Quoted<T>(r.String());
          if (Reader::IsVisibility(r.Peek())) line += " " + r.Visibility<T>();
          sink(line);
          break;
        }
        case 8:
        case 20: {
          r.Begin("variable record");
          T line = T(code == 8 ? "variable " : "instvar ") + NamePos<T>(r);
          line += r.Static<T>();
          r.Expect(30);
          line += " type=" + Quoted<T>(r.String());
          line += Modifiers<T>(r, {9, 108, 110, 107});
          if (Reader::IsVisibility(r.Peek())) line += " " + r.Visibility<T>();
          sink(line);
          break;
        }
        case 13:
        case 22:
        case 26:
          sink(FunctionRecord<T>(r, code));
          break;
        case 15:
        case 16:
        case 41: {
          r.Begin("class begin record");
          ++depth;
          const char* kind = code == 15 ? "class" : code == 16 ? "struct" : "union";
          T line = T("class-begin kind=") + kind + " " + NamePos<T>(r);
          if (r.Accept(98)) {
            line += " class-text=" + Quoted<T>(r.String());
            line += " template-text=" + Quoted<T>(r.String());
          }
          uint64_t tat = r.Offset();
          uint8_t t = r.Byte();
          if (t == 35) {
            line += " templated";
          } else if (t != 36) {
            r.Fail(Format("expected 35 or 36 but found %d at offset %llu", t,
                          static_cast<unsigned long long>(tat)));
          }
          // A trailing 108 here could also open a following class end that
          // carries 108; the bytes cannot tell the two apart, and the writers'
          // callers hand the same flags to a class's begin and end, so the
          // modifier is taken by the record it follows.
          line += Modifiers<T>(r, {108, 24});
          sink(line);
          break;
        }
        case 17: {
          r.Begin("super record");
          T line = "super";
          // A string starts with the high byte of its length, never 75 for a
          // sane length, so 75 right after 17 means the name part is absent.
          if (r.Peek() != 75) line += " name=" + Quoted<T>(r.String());
          if (r.Accept(75)) line += " scope=" + Quoted<T>(r.String());
          line += " " + r.Visibility<T>();
          if (r.Accept(98)) {
            line += " class-text=" + Quoted<T>(r.String());
            line += " template-text=" + Quoted<T>(r.String());
          }
          sink(line);
          break;
        }
        case 108:
        case 111: {
          // 111 closes a class (followed by a position pair) and also ends the
          // record stream (followed by 61 and the message list). The class
          // depth alone cannot decide: the server resets its depth at the end
          // of a request, so a parser may end a request with classes still
          // open, and a stray class end may come at depth 0. The byte after
          // 111 decides instead: a class end's pair begins with the high byte
          // of a non-negative offset (unknown offsets go out as 0), which is 0
          // for any file below 16 MiB and can never be 61 short of a 1 GiB
          // file, while the end of the stream is always followed by 61.
          // A 108 in front marks a class end for certain.
          bool marked = code == 108;
          if (marked) {
            r.Begin("class end record");
            r.Expect(111);
          }
          if (!marked && r.Peek() == 61) {
            r.Begin("message list");
            r.Expect(61);
            int32_t n = r.Count("message");
            sink(T("end"));
            sink("messages count=" + Number<T>(n));
            for (int32_t i = 0; i < n; ++i) {
              std::string text = r.String();
              status.messages.push_back(text);
              sink("message " + Quoted<T>(text));
            }
            status.complete = true;
            return status;
          }
          r.Begin("class end record");
          --depth;
          T line = "class-end pos=" + r.Pair<T>();
          if (marked) line += " mod108";
          if (depth < 0) line += " unbalanced";
          sink(line);
          break;
        }
        case 71: {
          r.Begin("user object record");
          T line = "user-object name=" + Quoted<T>(r.String());
          r.Expect(66);
          line += " pos=" + r.Pair<T>();
          r.Expect(72);
          line += " type=" + Quoted<T>(r.String());
          sink(line);
          break;
        }
        case 45: {
          r.Begin("comment record");
          sink("comment pos=" + r.Pair<T>());
          break;
        }
        case 102: {
          r.Begin("project-description query");
          bool full = r.Accept(104);
          r.Expect(103);
          T line = T("query full=") + (full ? "1" : "0");
          if (options.on_query) {
            int sent = options.on_query(full);
            line += " answered=" + Number<T>(sent);
          } else {
            line += " unanswered";
          }
          sink(line);
          break;
        }
        default:
          r.Fail(Format("unknown record code %d at offset %llu", code, static_cast<unsigned long long>(at)));
      }
    }
  } catch (const DecodeError& e) {
    status.error = true;
    error_sink(e.text);
  }
  return status;
}

}  // namespace

StreamStatus DecodeStream(ByteSource& source, const StreamOptions& options, const LineSink& sink) {
  return Decode<std::string>(source, options, sink, sink);
}

StreamStatus CheckStream(ByteSource& source, const StreamOptions& options, const LineSink& error_sink) {
  size_t lines = 0;
  StreamStatus status = Decode<NoText>(source, options, [&lines](const NoText&) { ++lines; }, error_sink);
  status.lines = lines;
  return status;
}

std::vector<std::string> DecodeStreamBytes(const std::string& bytes, bool expect_version) {
  std::vector<std::string> lines;
  MemorySource source(bytes);
  StreamOptions options;
  options.expect_version = expect_version;
  StreamStatus status = DecodeStream(source, options, [&](const std::string& l) { lines.push_back(l); });
  if (status.complete && source.Peek() >= 0) {
    lines.push_back(Format("error: %llu unexpected bytes after the message list at offset %llu",
                           static_cast<unsigned long long>(bytes.size() - source.Offset()),
                           static_cast<unsigned long long>(source.Offset())));
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Cross-reference file

namespace {

const char* RefKindName(int kind) {
  switch (kind) {
    case 1: return "macro";
    case 3: return "enum";
    case 4: return "enum-item";
    case 5: return "typedef";
    case 8: return "variable";
    case 9: return "const";
    case 13: return "function";
    case 15: return "class";
    case 16: return "struct";
    case 20: return "instvar";
    case 22: return "method-decl";
    case 26: return "method-impl";
    case 41: return "union";
    case 52: return "undefined";
  }
  return nullptr;
}

// 17 and the class text, split at its last "::" into 17 tail 17 head; then
// 98 and the template text. Absent when no 17 follows.
std::string RefClassPart(Reader& r) {
  std::string out;
  if (r.Accept(17)) {
    std::string cls = r.String();
    if (r.Accept(17)) cls = r.String() + "::" + cls;
    out += " class=" + Quote(cls);
  }
  if (r.Accept(98)) out += " template-text=" + Quote(r.String());
  return out;
}

std::string RefParamPart(Reader& r) {
  std::string out;
  if (r.Accept(97)) out += ParamList(r, false);
  if (r.Accept(32)) {
    r.Expect(30);
    out += " ret=" + Quote(r.String());
  }
  return out;
}

std::string RefRecord(Reader& r, const char* role) {
  r.Begin(role);
  uint64_t at = r.Offset();
  uint8_t kind = r.Byte();
  bool late_kind = kind == 7;
  if (!late_kind && RefKindName(kind) == nullptr) {
    r.Fail(Format("unknown record kind %d at offset %llu", kind, static_cast<unsigned long long>(at)));
  }
  std::string name = r.String();
  int32_t begin = r.Int();
  int32_t zero = r.Int();
  uint32_t vis = static_cast<uint32_t>(r.Int());
  std::string tail;
  if (late_kind) {
    at = r.Offset();
    kind = r.Byte();
    if (kind != 15 && kind != 16 && kind != 41) {
      r.Fail(Format("code 7 must be followed by 15, 16 or 41, found %d at offset %llu", kind,
                    static_cast<unsigned long long>(at)));
    }
    tail = " form=7" + RefClassPart(r);
  } else {
    switch (kind) {
      case 13: tail = RefParamPart(r); break;
      case 22:
      case 26: tail = RefClassPart(r); tail += RefParamPart(r); break;
      case 3:
      case 4:
      case 5:
      case 9:
      case 20: tail = RefClassPart(r); break;
      default: break;
    }
  }
  std::string line = std::string(role) + " " + RefKindName(kind) + " name=" + Quote(name) +
                     " begin=" + std::to_string(begin);
  if (zero != 0) line += " reserved=" + std::to_string(zero);
  line += " vis=" + std::to_string((vis >> 29) & 3u);
  if (vis & ~(3u << 29)) line += Format(" vis-word=0x%x", vis);
  return line + tail;
}

}  // namespace

std::vector<std::string> DecodeRefBytes(const std::string& bytes) {
  std::vector<std::string> lines;
  MemorySource source(bytes);
  Reader r(source);
  try {
    r.Begin("cross-reference header");
    r.Expect(101);
    std::string version;
    for (int i = 0; i < 5; ++i) version += static_cast<char>(r.Byte());
    lines.push_back("ref-header version=" + Quote(version));
    r.Begin("cross-reference body");
    uint64_t at = r.Offset();
    uint8_t code = r.Byte();
    if (code == 56) {
      r.Begin("cross-reference index");
      int32_t n = r.Count("index name");
      lines.push_back("index count=" + std::to_string(n));
      for (int32_t i = 0; i < n; ++i) lines.push_back("index-name " + Quote(r.String()));
      for (;;) {
        r.Begin("cross-reference body");
        at = r.Offset();
        code = r.Byte();
        if (code == 111) break;
        if (code != 53) {
          r.Fail(Format("expected 53 or 111 but found %d at offset %llu", code,
                        static_cast<unsigned long long>(at)));
        }
        lines.push_back(RefRecord(r, "entry"));
        // Members follow until the next entry (53) or the end (111); no record
        // kind shares either code.
        while (r.Peek() >= 0 && r.Peek() != 53 && r.Peek() != 111) lines.push_back(RefRecord(r, "member"));
      }
    } else if (code != 111) {
      r.Fail(Format("expected 56 or 111 but found %d at offset %llu", code, static_cast<unsigned long long>(at)));
    }
    lines.push_back("end");
    if (source.Peek() >= 0) {
      lines.push_back(Format("error: %llu unexpected bytes after the end code at offset %llu",
                             static_cast<unsigned long long>(bytes.size() - source.Offset()),
                             static_cast<unsigned long long>(source.Offset())));
    }
  } catch (const DecodeError& e) {
    lines.push_back(e.text);
  }
  return lines;
}

std::vector<std::string> DecodeRefFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {"error: cannot read " + path + ": " + strerror(errno)};
  std::ostringstream data;
  data << in.rdbuf();
  return DecodeRefBytes(data.str());
}

std::vector<std::string> RefEntries(const std::string& generate_dir, const std::string& file_name) {
  std::vector<std::string> out;
  for (const std::string& line : DecodeRefFile(RefFilePath(generate_dir, file_name))) {
    if (line.rfind("entry ", 0) == 0 || line.rfind("member ", 0) == 0) out.push_back(line);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Connection

// Reads block for at most the connection's timeout each (the socket's own
// receive bound): one call a read, where waiting first and reading then took
// two.
class Connection::SocketSource : public ByteSource {
 public:
  SocketSource(int fd, int timeout_ms) : fd_(fd), timeout_ms_(timeout_ms) {}
  std::string EndReason() const override { return reason_; }

 protected:
  bool Refill() override {
    for (;;) {
      ssize_t got = recv(fd_, buf_, sizeof buf_, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return End("timeout: no data within " + std::to_string(timeout_ms_) + " ms");
      if (got < 0) return End(std::string("read failed: ") + strerror(errno));
      if (got == 0) return End("end of input");
      SetBuffer(buf_, static_cast<size_t>(got));
      return true;
    }
  }

 private:
  bool End(const std::string& why) {
    reason_ = why;
    return false;
  }

  int fd_;
  int timeout_ms_;
  unsigned char buf_[65536];
  std::string reason_ = "end of input";
};

Connection::Connection(int fd, int timeout_ms)
    : fd_(fd), timeout_ms_(timeout_ms), source_(new SocketSource(fd, timeout_ms)) {}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<Connection> Connection::Open(const std::string& path, int timeout_ms, std::string* error) {
  int connect_errno = 0;
  return OpenOnce(path, timeout_ms, error, &connect_errno);
}

std::unique_ptr<Connection> Connection::OpenWhenListening(const std::string& path, int timeout_ms, int wait_ms,
                                                          std::string* error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    int connect_errno = 0;
    std::unique_ptr<Connection> conn = OpenOnce(path, timeout_ms, error, &connect_errno);
    if (conn || wait_ms <= 0) return conn;
    // No socket file yet (or no server directory), or a file that nobody
    // accepts on: a server may still come. Anything else will not mend.
    if (connect_errno != ENOENT && connect_errno != ECONNREFUSED) return conn;
    if (std::chrono::steady_clock::now() >= deadline) {
      *error += Format(" (nothing answered within %g s)", wait_ms / 1000.0);
      return conn;
    }
    poll(nullptr, 0, 10);
  }
}

std::unique_ptr<Connection> Connection::OpenOnce(const std::string& path, int timeout_ms, std::string* error,
                                                 int* connect_errno) {
  *connect_errno = 0;
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    *error = "socket path too long: " + path;
    return nullptr;
  }
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + strerror(errno);
    return nullptr;
  }
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    *connect_errno = errno;
    *error = "cannot connect to " + path + ": " + strerror(errno);
    close(fd);
    return nullptr;
  }
  // Anybody may have put a socket at the path in the shared server directory:
  // nothing is sent to, and nothing taken from, a server of another user.
  if (!kit::PeerIsThisUser(fd)) {
    *error = "the server at " + path + " runs as another user; nothing sent";
    close(fd);
    return nullptr;
  }
  if (timeout_ms > 0) {
    struct timeval tv;
    tv.tv_sec = timeout_ms / 1000;
    tv.tv_usec = (timeout_ms % 1000) * 1000;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
      *error = std::string("cannot bound the reads of the connection: ") + strerror(errno);
      close(fd);
      return nullptr;
    }
  }
  return std::unique_ptr<Connection>(new Connection(fd, timeout_ms));
}

// A send that finds no room waits for it, at most the timeout.
bool Connection::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL: a server that has gone must not kill the client.
    ssize_t put = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd_, POLLOUT, 0};
      int n = poll(&p, 1, timeout_ms_ > 0 ? timeout_ms_ : -1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      continue;
    }
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

void Connection::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

ByteSource& Connection::Source() { return *source_; }

// ---------------------------------------------------------------------------
// Exchanges

namespace {

// After the message list the server reads the acknowledgement and closes;
// anything else arriving is a fault, and so is a connection left open.
void AwaitClose(Connection& conn, Exchange* ex, const LineSink& emit) {
  ByteSource& src = conn.Source();
  uint64_t at = src.Offset();
  uint64_t extra = 0;
  while (src.Next() >= 0) {
    if (++extra > kMaxString) break;
  }
  if (extra) {
    emit(Format("error: %llu unexpected bytes after the message list at offset %llu",
                static_cast<unsigned long long>(extra), static_cast<unsigned long long>(at)));
  } else if (src.EndReason() != "end of input") {
    emit("error: the server did not close the connection (" + src.EndReason() + ")");
  } else {
    ex->ok = true;
  }
}

Exchange Run(const std::string& path, const std::string& block, bool expect_version,
             const ExchangeOptions& options) {
  Exchange ex;
  bool failed = false;
  LineSink emit = [&](const std::string& line) {
    bool error = line.compare(0, 7, "error: ") == 0;
    failed = failed || error;
    ++ex.line_count;
    if (options.keep_lines || error) ex.lines.push_back(line);
    if (options.sink) options.sink(line);
  };
  std::string error;
  std::unique_ptr<Connection> conn = Connection::OpenWhenListening(path, options.timeout_ms, options.wait_ms, &error);
  if (!conn) {
    emit("error: " + error);
    return ex;
  }
  std::string answer;
  for (const auto& l : options.query_answer) answer += l + "\n";
  answer += "N\n";
  std::string ahead;
  if (options.send_ahead) {
    if (!options.query_answer.empty()) ahead += answer;
    if (options.send_ack) ahead += EncodeAck();
  }
  if (!conn->Send(block + ahead)) {
    emit(std::string("error: cannot send the request: ") + strerror(errno));
    return ex;
  }
  StreamOptions so;
  so.expect_version = expect_version;
  so.on_query = [&](bool) {
    if (!options.send_ahead && !conn->Send(answer)) emit("error: cannot send the query answer");
    return static_cast<int>(options.query_answer.size());
  };
  const bool check_only = !options.keep_lines && !options.sink;
  StreamStatus st = check_only ? CheckStream(conn->Source(), so, emit) : DecodeStream(conn->Source(), so, emit);
  ex.line_count += st.lines;
  ex.complete = st.complete;
  ex.messages = st.messages;
  if (!st.complete) return ex;
  if (options.send_ack && !options.send_ahead && !conn->Send(EncodeAck()))
    emit("error: cannot send the acknowledgement");
  if (!options.await_close) {
    ex.ok = !failed;
    return ex;
  }
  conn->ShutdownWrite();
  AwaitClose(*conn, &ex, emit);
  ex.ok = ex.ok && !failed;
  return ex;
}

}  // namespace

Exchange RunRequest(const std::string& path, const Request& request, const ExchangeOptions& options) {
  std::string problem = RequestProblem(request);
  if (!problem.empty()) {
    Exchange ex;
    ex.lines.push_back("error: " + problem);
    ex.line_count = 1;
    if (options.sink) options.sink(ex.lines.back());
    return ex;
  }
  return Run(path, EncodeRequest(request), request.version_query, options);
}

Exchange RunStop(const std::string& path, const ExchangeOptions& options) {
  // The server answers the stop code with the end code and an empty message
  // list and then reads an acknowledgement it does not need; sending none
  // keeps the exchange as short as the environment's.
  ExchangeOptions o = options;
  o.send_ack = false;
  return Run(path, EncodeStop(), false, o);
}

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) lines->push_back(line);
  return true;
}

}  // namespace protoclient
