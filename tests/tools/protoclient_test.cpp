// Encoder and decoders of the protocol client against hand-written bytes, and
// a whole exchange against a scripted peer on a real Unix socket.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iterator>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

using namespace protoclient;

namespace {

// Builds wire bytes: codes, big-endian ints, NUL-terminated length-prefixed strings.
struct Bytes {
  std::string s;
  Bytes& c(int code) {
    s += static_cast<char>(code);
    return *this;
  }
  Bytes& i(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int k = 3; k >= 0; --k) s += static_cast<char>((u >> (8 * k)) & 0xff);
    return *this;
  }
  Bytes& str(const std::string& t) {
    i(static_cast<int32_t>(t.size() + 1));
    s += t;
    s += '\0';
    return *this;
  }
  Bytes& pair(int32_t a, int32_t b) { return i(a).i(b); }
  Bytes& raw(const std::string& t) {
    s += t;
    return *this;
  }
  Bytes& end(std::vector<std::string> msgs = {}) {
    c(111).c(61).i(static_cast<int32_t>(msgs.size()));
    for (auto& m : msgs) str(m);
    return *this;
  }
};

std::vector<std::string> WithEnd(std::vector<std::string> lines, int messages = 0) {
  lines.push_back("end");
  lines.push_back("messages count=" + std::to_string(messages));
  return lines;
}

bool IsError(const std::string& line) { return line.rfind("error: ", 0) == 0; }

// ---------------------------------------------------------------------------

TEST(ProtoClientEncode, RequestBlocks) {
  struct Case {
    const char* name;
    Request request;
    std::string block;
  };
  Request full;
  full.version_query = true;
  full.ignore_strings = {"abc", "x y"};
  full.generate_dir = "/gen";
  full.include = true;
  full.options = "-E";
  full.include_options = "-I /inc";
  full.file_dir = "";
  full.generation_disabled = true;
  full.lexer_dump = true;
  full.comments = 1;
  full.file_name = "/a/b.py";
  Request comments_off;
  comments_off.comments = 0;
  comments_off.file_name = "/f";
  Request version_only;
  version_only.version_query = true;
  Request empty_name;
  empty_name.file_name = "";
  const Case cases[] = {
      {"empty block ends in a terminator code", Request{}, "0\n"},
      // Every code, in the one order the server accepts, whatever was set first.
      {"every code", full,
       "99 37 3abc 37 3x y 46 4/gen 57 58 2-E 59 7-I /inc 60 0 64 54 45 1 100 7/a/b.py"},
      {"comment value 0", comments_off, "45 0 100 2/f"},
      {"version query alone", version_only, "99 0\n"},
      // The length's digits need a byte after them, as every other text has.
      {"empty file name", empty_name, "100 0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeRequest(c.request), c.block) << c.name;
  EXPECT_EQ(EncodeStop(), "99999\n");
  EXPECT_EQ(EncodeAck(), "111\n");
}

TEST(ProtoClientEncode, TextsThatCannotTravelAreRefused) {
  Request ok;
  ok.file_name = "/x/1.py";
  ok.options = "-E 1";
  EXPECT_EQ(RequestProblem(ok), "");
  Request bad;
  bad.file_name = "1.py";
  EXPECT_NE(RequestProblem(bad).find("begins with a digit"), std::string::npos);
  Request bad_ignore;
  bad_ignore.ignore_strings = {"ok", "9rules"};
  EXPECT_NE(RequestProblem(bad_ignore), "");
  // RunRequest refuses before it connects anywhere.
  ExchangeOptions o;
  Exchange ex = RunRequest("/nonexistent/socket", bad, o);
  ASSERT_EQ(ex.lines.size(), 1u);
  EXPECT_TRUE(IsError(ex.lines[0]));
  EXPECT_NE(ex.lines[0].find("digit"), std::string::npos);
}

TEST(ProtoClientNames, PathsFollowTheServerRules) {
  EXPECT_EQ(RefFilePath("/gen", "src/a.f"), "/gen/a.f.ref.V0.31");
  EXPECT_EQ(RefFilePath("/gen/", "$SRC/b.py"), "/gen/b.py.ref.V0.31");
  EXPECT_EQ(RefFilePath("/gen", "a/$X/c"), "/gen/c.ref.V0.31");
  EXPECT_EQ(RefFilePath("/gen", "plain"), "/gen/plain.ref.V0.31");
  std::string user = UserName();
  ASSERT_FALSE(user.empty());
  EXPECT_EQ(SocketPathFor("quarnpython", "/d"), "/d/quarnpythonV0.30_" + user);
  EXPECT_EQ(SocketPathFor("p"), std::string("/tmp/.quarndir2/pV0.30_") + user);
}

TEST(ProtoClientQuote, EscapesEverythingUnprintable) {
  EXPECT_EQ(Quote(""), "\"\"");
  EXPECT_EQ(Quote("a\"b\\c\n\t\r"), "\"a\\\"b\\\\c\\n\\t\\r\"");
  EXPECT_EQ(Quote(std::string("\x01\xff", 2)), "\"\\x01\\xff\"");
}

// ---------------------------------------------------------------------------
// Record stream: one case per record form, each followed by the end code and
// an empty message list.

struct StreamCase {
  const char* name;
  std::string bytes;  // records only; the end is appended
  std::vector<std::string> lines;
};

std::vector<StreamCase> RecordCases() {
  std::vector<StreamCase> cs;
  cs.push_back({"include with text",
                Bytes().c(0).str("stdio.h").c(66).pair(3, 9).c(67).i(1).c(31).str("<stdio.h>").s,
                {"include name=\"stdio.h\" pos=3..9 std=1 text=\"<stdio.h>\""}});
  cs.push_back({"include without text", Bytes().c(0).str("a").c(66).pair(0, 0).c(67).i(0).s,
                {"include name=\"a\" pos=0..0 std=0"}});
  cs.push_back({"macro with value", Bytes().c(1).str("M").pair(1, 2).c(65).str("42").s,
                {"macro name=\"M\" pos=1..2 value=\"42\""}});
  cs.push_back({"macro without value", Bytes().c(1).str("M").pair(1, 2).s, {"macro name=\"M\" pos=1..2"}});
  cs.push_back({"enum outside a class", Bytes().c(3).str("E").pair(4, 5).c(29).s, {"enum name=\"E\" pos=4..5"}});
  cs.push_back({"enum item", Bytes().c(4).str("RED").pair(6, 8).s, {"enum-item name=\"RED\" pos=6..8"}});
  cs.push_back({"typedef outside a class", Bytes().c(5).str("T").pair(1, 1).c(30).str("int").s,
                {"typedef name=\"T\" pos=1..1 type=\"int\""}});
  cs.push_back({"const variable", Bytes().c(8).str("v").pair(10, 10).c(10).c(30).str("int").c(9).s,
                {"variable name=\"v\" pos=10..10 static type=\"int\" const"}});
  cs.push_back({"missing texts travel as empty strings", Bytes().c(8).str("").pair(0, 0).c(29).c(30).str("").s,
                {"variable name=\"\" pos=0..0 type=\"\""}});
  cs.push_back({"function with parameters",
                Bytes().c(13).str("f").pair(12, 13).c(97).i(2).c(2).str("a").c(30).str("int").c(2).str("b")
                    .c(30).str("char").c(33).c(32).c(30).str("void").c(10).c(36).pair(-1, -1).c(14).s,
                {"function name=\"f\" pos=12..13 params=(\"a\" \"int\", \"b\" \"char\" default) ret=\"void\" "
                 "static second=-1..-1 inline"}});
  cs.push_back({"function without parameters",
                Bytes().c(13).str("g").pair(1, 1).c(32).c(30).str("").c(29).c(36).pair(5, 9).s,
                {"function name=\"g\" pos=1..1 ret=\"\" second=5..9"}});
  cs.push_back({"method declaration, every modifier",
                Bytes().c(22).str("m").pair(2, 3).c(32).c(30).str("int").c(29).c(23).pair(40, 50).c(24).c(25)
                    .c(9).c(108).c(106).c(109).c(21).s,
                {"method-decl name=\"m\" pos=2..3 ret=\"int\" second=40..50 abstract virtual const mod108 "
                 "mod106 mod109 vis=protected"}});
  cs.push_back({"method declaration, bare", Bytes().c(22).str("m").pair(2, 3).c(32).c(30).str("").c(10).c(19).s,
                {"method-decl name=\"m\" pos=2..3 ret=\"\" static vis=private"}});
  cs.push_back({"method implementation with template",
                Bytes().c(26).str("C").c(98).str("T").str("m").pair(7, 8).c(97).i(0).c(32).c(30).str("int")
                    .c(31).pair(1, 99).c(9).c(14).c(108).c(106).c(109).s,
                {"method-impl class=\"C\" template-text=\"T\" name=\"m\" pos=7..8 params=() ret=\"int\" "
                 "second=1..99 const inline mod108 mod106 mod109"}});
  cs.push_back({"method implementation without template",
                Bytes().c(26).str("C").c(34).str("m").pair(7, 8).c(32).c(30).str("").c(31).pair(-1, -1).s,
                {"method-impl class=\"C\" name=\"m\" pos=7..8 ret=\"\" second=-1..-1"}});
  cs.push_back({"super A?B", Bytes().c(17).str("B").c(75).str("A").c(18).s,
                {"super name=\"B\" scope=\"A\" vis=public"}});
  cs.push_back({"super A?", Bytes().c(17).c(75).str("A").c(19).s, {"super scope=\"A\" vis=private"}});
  cs.push_back({"super with template", Bytes().c(17).str("Base").c(21).c(98).str("X").str("<T>").s,
                {"super name=\"Base\" vis=protected class-text=\"X\" template-text=\"<T>\""}});
  cs.push_back({"user object", Bytes().c(71).str("loop").c(66).pair(3, 4).c(72).str("DO").s,
                {"user-object name=\"loop\" pos=3..4 type=\"DO\""}});
  cs.push_back({"comment", Bytes().c(45).pair(100, 120).s, {"comment pos=100..120"}});
  // Classes: 111 is a class end here and the end of the stream afterwards.
  cs.push_back({"class with members",
                Bytes().c(15).str("C").pair(1, 2).c(98).str("Outer").str("<T>").c(35).c(108).c(24)
                    .c(20).str("x").pair(3, 3).c(29).c(30).str("int").c(9).c(108).c(110).c(107).c(18)
                    .c(3).str("E").pair(4, 4).c(10).c(21)
                    .c(5).str("T").pair(5, 5).c(30).str("long").c(19)
                    .c(108).c(111).pair(0, 90).s,
                {"class-begin kind=class name=\"C\" pos=1..2 class-text=\"Outer\" template-text=\"<T>\" templated "
                 "mod108 abstract",
                 "instvar name=\"x\" pos=3..3 type=\"int\" const mod108 mod110 mod107 vis=public",
                 "enum name=\"E\" pos=4..4 static vis=protected", "typedef name=\"T\" pos=5..5 type=\"long\" vis=private",
                 "class-end pos=0..90 mod108"}});
  cs.push_back({"nested struct and union",
                Bytes().c(16).str("S").pair(1, 1).c(36).c(41).str("U").pair(2, 2).c(36).c(111).pair(2, 3)
                    .c(111).pair(1, 4).s,
                {"class-begin kind=struct name=\"S\" pos=1..1", "class-begin kind=union name=\"U\" pos=2..2",
                 "class-end pos=2..3", "class-end pos=1..4"}});
  // The server resets its class depth at the end of a request: a class left
  // open is still followed by a normal end.
  cs.push_back({"class left open", Bytes().c(15).str("C").pair(1, 2).c(36).s,
                {"class-begin kind=class name=\"C\" pos=1..2"}});
  cs.push_back({"class end without a begin", Bytes().c(111).pair(0, 0).s, {"class-end pos=0..0 unbalanced"}});
  cs.push_back({"project-description query", Bytes().c(102).c(104).c(103).c(102).c(103).s,
                {"query full=1 unanswered", "query full=0 unanswered"}});
  return cs;
}

TEST(ProtoClientStream, EveryRecordForm) {
  for (const auto& c : RecordCases()) {
    std::string bytes = c.bytes + Bytes().end().s;
    EXPECT_EQ(DecodeStreamBytes(bytes), WithEnd(c.lines)) << c.name;
  }
}

TEST(ProtoClientStream, VersionReplyAndMessageList) {
  std::string bytes = Bytes().str("V0.30").c(4).str("A").pair(1, 1).end({"Ifirst", "E  3,  4: bad \"x\""}).s;
  EXPECT_EQ(DecodeStreamBytes(bytes, true),
            (std::vector<std::string>{"version \"V0.30\"", "enum-item name=\"A\" pos=1..1", "end",
                                      "messages count=2", "message \"Ifirst\"",
                                      "message \"E  3,  4: bad \\\"x\\\"\""}));
  // The stop answer: the end code and an empty list, nothing else.
  EXPECT_EQ(DecodeStreamBytes(Bytes().end().s), WithEnd({}));
}

TEST(ProtoClientStream, QueryHandlerIsAskedWithTheFullFlag) {
  std::vector<bool> asked;
  StreamOptions o;
  o.on_query = [&](bool full) {
    asked.push_back(full);
    return 3;
  };
  MemorySource src(Bytes().c(102).c(103).c(102).c(104).c(103).end().s);
  std::vector<std::string> lines;
  StreamStatus st = DecodeStream(src, o, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(st.complete);
  EXPECT_FALSE(st.error);
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
  EXPECT_EQ(lines, WithEnd({"query full=0 answered=3", "query full=1 answered=3"}));
}

TEST(ProtoClientStream, GarbledInputEndsInOneErrorLine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error_part;
  };
  const Case cases[] = {
      {"empty input", "", "input ended before the end code"},
      {"unknown record code", Bytes().c(4).str("A").pair(1, 1).c(200).s, "unknown record code 200"},
      {"negative string length", Bytes().c(4).i(-5).s, "bad string length -5"},
      {"huge string length", Bytes().c(4).i(0x7fffffff).s, "bad string length 2147483647"},
      {"zero string length", Bytes().c(4).i(0).s, "bad string length 0"},
      {"string without its NUL", Bytes().c(4).i(2).raw("ab").pair(1, 1).s, "lacks its closing NUL"},
      {"bad static code", Bytes().c(3).str("E").pair(1, 1).c(7).s, "expected 10 or 29 but found 7"},
      {"missing visibility", Bytes().c(22).str("m").pair(1, 1).c(32).c(30).str("").c(29).c(111).s,
       "expected a visibility code"},
      {"bad template code on class", Bytes().c(15).str("C").pair(1, 1).c(99).s, "expected 35 or 36"},
      {"108 not before a class end", Bytes().c(108).c(4).s, "expected code 111 but found 4"},
      {"negative parameter count", Bytes().c(13).str("f").pair(1, 1).c(97).i(-1).s, "implausible parameter count"},
      {"huge message count", Bytes().c(111).c(61).i(50000000).s, "implausible message count"},
      {"query without its closing code", Bytes().c(102).c(104).c(4).s, "expected code 103 but found 4"},
      {"trailing bytes after the list", Bytes().end().c(0).s, "unexpected bytes after the message list"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = DecodeStreamBytes(c.bytes);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_TRUE(IsError(lines.back())) << c.name << ": " << lines.back();
    EXPECT_NE(lines.back().find(c.error_part), std::string::npos) << c.name << ": " << lines.back();
    for (size_t k = 0; k + 1 < lines.size(); ++k) EXPECT_FALSE(IsError(lines[k])) << c.name;
  }
}

// Every record form in one stream; every cut of it must give an error line,
// and every single-byte change must end (complete or with an error), never crash.
// Checking a stream without forming its lines reaches the same verdict at the
// same byte, with as many lines and the same error line.
void ExpectCheckAgrees(const std::string& bytes, const std::string& what) {
  StreamOptions options;
  options.expect_version = true;
  MemorySource decoded_source(bytes), checked_source(bytes);
  std::vector<std::string> lines, errors;
  StreamStatus decoded = DecodeStream(decoded_source, options, [&](const std::string& l) { lines.push_back(l); });
  StreamStatus checked = CheckStream(checked_source, options, [&](const std::string& l) { errors.push_back(l); });
  EXPECT_EQ(checked.complete, decoded.complete) << what;
  EXPECT_EQ(checked.error, decoded.error) << what;
  EXPECT_EQ(checked.messages, decoded.messages) << what;
  EXPECT_EQ(checked_source.Offset(), decoded_source.Offset()) << what;
  if (decoded.error) {
    ASSERT_EQ(errors.size(), 1u) << what;
    EXPECT_EQ(errors[0], lines.back()) << what;
    lines.pop_back();
  } else {
    EXPECT_TRUE(errors.empty()) << what;
  }
  EXPECT_EQ(checked.lines, lines.size()) << what;
}

TEST(ProtoClientStream, EveryTruncationAndByteFlipIsHandled) {
  std::string all = Bytes().str("V0.30").s;
  for (const auto& c : RecordCases()) all += c.bytes;
  all += Bytes().end({"Ione", "Wtwo"}).s;
  std::vector<std::string> whole = DecodeStreamBytes(all, true);
  ASSERT_FALSE(whole.empty());
  ASSERT_EQ(whole.back(), "message \"Wtwo\"");
  for (const auto& l : whole) ASSERT_FALSE(IsError(l)) << l;

  ExpectCheckAgrees(all, "whole stream");
  for (size_t cut = 0; cut < all.size(); ++cut) {
    std::vector<std::string> lines = DecodeStreamBytes(all.substr(0, cut), true);
    ASSERT_FALSE(lines.empty()) << "cut at " << cut;
    EXPECT_TRUE(IsError(lines.back())) << "cut at " << cut << ": " << lines.back();
    ExpectCheckAgrees(all.substr(0, cut), "cut at " + std::to_string(cut));
  }
  const unsigned char flips[] = {0x00, 0x01, 0x3d, 0x6f, 0x80, 0xff};
  for (size_t at = 0; at < all.size(); ++at) {
    for (unsigned char v : flips) {
      std::string bad = all;
      bad[at] = static_cast<char>(v);
      std::vector<std::string> lines = DecodeStreamBytes(bad, true);
      ASSERT_FALSE(lines.empty());
      bool ended = IsError(lines.back()) || lines.back().rfind("message", 0) == 0;
      EXPECT_TRUE(ended) << "byte " << at << " := " << int(v) << ": " << lines.back();
      ExpectCheckAgrees(bad, "byte " + std::to_string(at) + " := " + std::to_string(v));
    }
  }
}

// A source that hands its bytes on in pieces of a few bytes, as a socket
// may: strings and numbers that span pieces, and the offsets in error lines,
// come out as from the whole stream at once.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}

 protected:
  bool Refill() override {
    if (at_ >= bytes_.size()) return false;
    size_t n = std::min(piece_, bytes_.size() - at_);
    SetBuffer(reinterpret_cast<const unsigned char*>(bytes_.data()) + at_, n);
    at_ += n;
    return true;
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t at_ = 0;
};

TEST(ProtoClientStream, BytesInPiecesDecodeAsTheWhole) {
  std::string all = Bytes().str("V0.30").s;
  for (const auto& c : RecordCases()) all += c.bytes;
  all += Bytes().end({"Ione", std::string(70000, 'W')}).s;
  StreamOptions options;
  options.expect_version = true;
  for (size_t piece : {1, 2, 3, 7, 4096}) {
    for (size_t cut : {all.size(), all.size() - 1, all.size() - 69999, size_t{3}, size_t{9}}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + ", cut at " + std::to_string(cut));
      PieceSource source(all.substr(0, cut), piece);
      std::vector<std::string> lines;
      StreamStatus status = DecodeStream(source, options, [&](const std::string& l) { lines.push_back(l); });
      EXPECT_EQ(lines, DecodeStreamBytes(all.substr(0, cut), true));
      EXPECT_EQ(status.complete, cut == all.size());
      if (status.complete) { EXPECT_EQ(source.Offset(), all.size()); }
    }
  }
}

// ---------------------------------------------------------------------------
// Cross-reference files.

TEST(ProtoClientRef, Layouts) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const int vis_read = 1 << 29;
  std::vector<Case> cases = {
      {"header only (7 bytes)", Bytes().c(101).raw("V0.31").c(111).s,
       {"ref-header version=\"V0.31\"", "end"}},
      {"constructor entry and members",
       Bytes().c(101).raw("V0.31").c(56).i(4).str("C").str("C").str("_CTOR_C").str("x")
           .c(53)
           .c(26).str("C").i(10).i(0).i(0).c(17).str("C").c(97).i(1).c(2).str("").c(30).str("int")
           .c(32).c(30).str("void")
           .c(8).str("x").i(30).i(0).i(vis_read)
           .c(111).s,
       {"ref-header version=\"V0.31\"", "index count=4", "index-name \"C\"", "index-name \"C\"",
        "index-name \"_CTOR_C\"", "index-name \"x\"",
        "entry method-impl name=\"C\" begin=10 vis=0 class=\"C\" params=(\"\" \"int\") ret=\"void\"",
        "member variable name=\"x\" begin=30 vis=1", "end"}},
      {"scoped class text, template form, two entries",
       Bytes().c(101).raw("V0.31").c(56).i(0)
           .c(53).c(13).str("f").i(-1).i(0).i(3 << 29)
           .c(20).str("m").i(5).i(0).i(2 << 29).c(17).str("B").c(17).str("A")
           .c(53).c(22).str("g").i(7).i(0).i(0).c(17).str("K").c(98).str("<T>")
           .c(7).str("D").i(9).i(0).i(0).c(16).c(17).str("E").c(98).str("<U>")
           .c(52).str("?").i(1).i(0).i(0)
           .c(111).s,
       {"ref-header version=\"V0.31\"", "index count=0", "entry function name=\"f\" begin=-1 vis=3",
        "member instvar name=\"m\" begin=5 vis=2 class=\"A::B\"",
        "entry method-decl name=\"g\" begin=7 vis=0 class=\"K\" template-text=\"<T>\"",
        "member struct name=\"D\" begin=9 vis=0 form=7 class=\"E\" template-text=\"<U>\"",
        "member undefined name=\"?\" begin=1 vis=0", "end"}},
      {"class member as its kind 15", Bytes().c(101).raw("V0.31").c(56).i(0).c(53).c(13).str("f").i(1).i(0).i(0)
           .c(15).str("K").i(2).i(0).i(0).c(111).s,
       {"ref-header version=\"V0.31\"", "index count=0", "entry function name=\"f\" begin=1 vis=0",
        "member class name=\"K\" begin=2 vis=0", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeRefBytes(c.bytes), c.lines) << c.name;
}

TEST(ProtoClientRef, GarbledFilesEndInAnErrorLine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error_part;
  };
  const Case cases[] = {
      {"not a reference file", "hello", "expected code 101"},
      {"unknown body code", Bytes().c(101).raw("V0.31").c(57).s, "expected 56 or 111"},
      {"unknown record kind", Bytes().c(101).raw("V0.31").c(56).i(0).c(53).c(2).s, "unknown record kind 2"},
      {"template form of a function", Bytes().c(101).raw("V0.31").c(56).i(0).c(53).c(7).str("x").i(0).i(0).i(0)
           .c(13).s, "code 7 must be followed by 15, 16 or 41"},
      {"trailing bytes", Bytes().c(101).raw("V0.31").c(111).c(0).s, "unexpected bytes after the end code"},
      {"missing file", "", "truncated input"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = DecodeRefBytes(c.bytes);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_TRUE(IsError(lines.back())) << c.name;
    EXPECT_NE(lines.back().find(c.error_part), std::string::npos) << c.name << ": " << lines.back();
  }
  std::string full = Bytes().c(101).raw("V0.31").c(56).i(2).str("f").str("x").c(53).c(13).str("f").i(1).i(0).i(0)
                         .c(97).i(1).c(2).str("a").c(30).str("int").c(32).c(30).str("int")
                         .c(8).str("x").i(2).i(0).i(0).c(111).s;
  ASSERT_EQ(DecodeRefBytes(full).back(), "end");
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<std::string> lines = DecodeRefBytes(full.substr(0, cut));
    EXPECT_TRUE(IsError(lines.back())) << "cut at " << cut << ": " << lines.back();
  }
  EXPECT_TRUE(IsError(DecodeRefFile("/nonexistent/a.ref.V0.31").back()));
}

// ---------------------------------------------------------------------------
// A scripted peer on a real socket: checks what the client sends and when.

class ScriptedPeer {
 public:
  // With `listen_as`, the socket listens as that user (the process must be
  // root): a client then sees that user as its peer. With `at`, the socket is
  // made there (in the caller's directory), in place of a file left there, as
  // a server does; otherwise in a directory of its own.
  explicit ScriptedPeer(std::optional<uid_t> listen_as = std::nullopt, const std::string& at = "") {
    if (at.empty()) {
      char tmpl[] = "/tmp/protoclient_test_XXXXXX";
      dir_ = mkdtemp(tmpl);
      path_ = dir_ + "/peer";
    } else {
      path_ = at;
      unlink(path_.c_str());
    }
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, path_.c_str());
    EXPECT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    uid_t self = geteuid();
    if (listen_as) {
      EXPECT_EQ(seteuid(*listen_as), 0);
    }
    EXPECT_EQ(listen(listen_fd_, 1), 0);
    if (listen_as) {
      EXPECT_EQ(seteuid(self), 0);
    }
  }
  ~ScriptedPeer() {
    if (thread_.joinable()) thread_.join();
    close(listen_fd_);
    unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

  // Runs `script` on the accepted connection in a thread.
  void Serve(std::function<void(int fd)> script) {
    thread_ = std::thread([this, script] {
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      script(fd);
      close(fd);
    });
  }

  // Reads up to and including `terminator`, or to the end of input.
  static std::string ReadUntil(int fd, const std::string& terminator) {
    std::string got;
    char ch;
    while (read(fd, &ch, 1) == 1) {
      got += ch;
      if (!terminator.empty() && got.size() >= terminator.size() &&
          got.compare(got.size() - terminator.size(), terminator.size(), terminator) == 0) {
        break;
      }
    }
    return got;
  }
  static void Write(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  std::string dir_, path_;
  int listen_fd_ = -1;
  std::thread thread_;
};

TEST(ProtoClientExchange, RequestQueryAndAcknowledgement) {
  ScriptedPeer peer;
  std::string block, answer, ack;
  peer.Serve([&](int fd) {
    block = ScriptedPeer::ReadUntil(fd, "a.adb");
    ScriptedPeer::Write(fd, Bytes().str("V0.30").c(4).str("A").pair(1, 2).c(102).c(104).c(103).s);
    answer = ScriptedPeer::ReadUntil(fd, "N\n");
    ScriptedPeer::Write(fd, Bytes().c(45).pair(3, 4).end({"Idone"}).s);
    ack = ScriptedPeer::ReadUntil(fd, "");  // the client shuts its side after the ack
  });
  Request r;
  r.version_query = true;
  r.generate_dir = "/g";
  r.file_name = "/src/a.adb";
  ExchangeOptions o;
  o.query_answer = {"P proj", "F a.adb"};
  std::vector<std::string> streamed;
  o.sink = [&](const std::string& l) { streamed.push_back(l); };
  Exchange ex = RunRequest(peer.path(), r, o);
  EXPECT_TRUE(ex.ok);
  EXPECT_TRUE(ex.complete);
  EXPECT_EQ(ex.lines, (std::vector<std::string>{"version \"V0.30\"", "enum-item name=\"A\" pos=1..2",
                                                "query full=1 answered=2", "comment pos=3..4", "end",
                                                "messages count=1", "message \"Idone\""}));
  EXPECT_EQ(streamed, ex.lines);
  EXPECT_EQ(ex.messages, std::vector<std::string>{"Idone"});
  EXPECT_EQ(block, "99 46 2/g 100 10/src/a.adb");
  EXPECT_EQ(answer, "P proj\nF a.adb\nN\n");
  EXPECT_EQ(ack, "111\n");
}

// Sent ahead, the query answer and the acknowledgement follow the request
// block before the server has written a byte, and nothing more comes after
// them: a server that reads all of it first still gets a whole exchange.
TEST(ProtoClientExchange, SendAheadPutsTheQueryAnswerAndTheAckBehindTheBlock) {
  for (bool with_answer : {true, false}) {
    SCOPED_TRACE(with_answer ? "with a query answer" : "without one");
    ScriptedPeer peer;
    std::string first, rest;
    peer.Serve([&](int fd) {
      first = ScriptedPeer::ReadUntil(fd, "111\n");
      ScriptedPeer::Write(fd, (with_answer ? Bytes().c(102).c(103).s : "") + Bytes().c(45).pair(3, 4).end({"Idone"}).s);
      rest = ScriptedPeer::ReadUntil(fd, "");
    });
    Request r;
    r.generate_dir = "/g";
    r.file_name = "/src/a.adb";
    ExchangeOptions o;
    o.send_ahead = true;
    if (with_answer) o.query_answer = {"P proj", "F a.adb"};
    Exchange ex = RunRequest(peer.path(), r, o);
    EXPECT_TRUE(ex.ok) << ::testing::PrintToString(ex.lines);
    EXPECT_EQ(ex.lines.front(), with_answer ? "query full=0 answered=2" : "comment pos=3..4");
    EXPECT_EQ(first, std::string("46 2/g 100 10/src/a.adb") + (with_answer ? "P proj\nF a.adb\nN\n" : "") + "111\n");
    EXPECT_EQ(rest, "");
  }
}

// As an environment does it: every record is still read and checked and the
// acknowledgement sent, but only error lines are kept (and without a sink no
// line is formed at all), and the client closes without waiting for the
// server to close first (the peer here holds its end open until the exchange
// has returned).
TEST(ProtoClientExchange, TimingOnlyExchangeChecksEverythingAndKeepsErrorsAlone) {
  Request r;
  r.file_name = "/x";
  struct Case {
    const char* name;
    std::string answer;
    bool ok;
    size_t kept;  // error lines kept
  };
  const Case cases[] = {
      {"whole answer", Bytes().c(4).str("A").pair(1, 2).c(45).pair(3, 4).end({"Idone"}).s, true, 0},
      {"garbled answer", Bytes().c(4).str("A").pair(1, 2).c(200).s, false, 1},
  };
  for (const auto& c : cases) {
    for (bool with_sink : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (with_sink ? ", with a sink" : ""));
      std::string ack;
      Exchange ex;
      std::vector<std::string> streamed;
      {
        std::promise<void> returned;
        ScriptedPeer peer;
        peer.Serve([&](int fd) {
          ScriptedPeer::ReadUntil(fd, "100 2/x");
          ScriptedPeer::Write(fd, c.answer);
          ack = ScriptedPeer::ReadUntil(fd, "");  // up to the client's close
          returned.get_future().wait();
        });
        ExchangeOptions o;
        o.keep_lines = false;
        o.await_close = false;
        if (with_sink) o.sink = [&](const std::string& l) { streamed.push_back(l); };
        ex = RunRequest(peer.path(), r, o);
        returned.set_value();
      }  // the peer is joined here
      std::vector<std::string> decoded = DecodeStreamBytes(c.answer);
      EXPECT_EQ(ex.ok, c.ok);
      EXPECT_EQ(ex.complete, c.ok);
      ASSERT_EQ(ex.lines.size(), c.kept) << ::testing::PrintToString(ex.lines);
      if (c.kept > 0) { EXPECT_EQ(ex.lines.back(), decoded.back()); }
      EXPECT_EQ(ex.line_count, decoded.size());
      if (with_sink) { EXPECT_EQ(streamed, decoded); }
      if (c.ok) { EXPECT_EQ(ex.messages, std::vector<std::string>{"Idone"}); }
      EXPECT_EQ(ack, c.ok ? "111\n" : "");
    }
  }
}

TEST(ProtoClientExchange, StopSendsTheStopCodeAndNoAck) {
  ScriptedPeer peer;
  std::string got;
  peer.Serve([&](int fd) {
    got = ScriptedPeer::ReadUntil(fd, "\n");
    ScriptedPeer::Write(fd, Bytes().end().s);
    got += ScriptedPeer::ReadUntil(fd, "");
  });
  ExchangeOptions o;
  Exchange ex = RunStop(peer.path(), o);
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(ex.lines, WithEnd({}));
  EXPECT_EQ(got, "99999\n");
}

// Whoever owns the socket at the path is not trusted: a server of another
// user gets not a byte of the request.
TEST(ProtoClientExchange, ServerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "listening as another user needs root";
  constexpr uid_t kOtherUser = 65534;
  std::string received = "(not connected)";
  Exchange ex;
  {
    ScriptedPeer peer(kOtherUser);
    peer.Serve([&](int fd) { received = ScriptedPeer::ReadUntil(fd, ""); });
    Request r;
    r.file_name = "/secret/path.py";
    ExchangeOptions o;
    ex = RunRequest(peer.path(), r, o);
  }
  EXPECT_FALSE(ex.ok);
  ASSERT_EQ(ex.lines.size(), 1u);
  EXPECT_TRUE(IsError(ex.lines[0]));
  EXPECT_NE(ex.lines[0].find("runs as another user; nothing sent"), std::string::npos) << ex.lines[0];
  EXPECT_EQ(received, "");
}

TEST(ProtoClientExchange, PeerFaultsGiveErrorLines) {
  ExchangeOptions o;
  Request r;
  r.file_name = "/x";
  {
    // The peer vanishes in the middle of a record.
    ScriptedPeer peer;
    peer.Serve([](int fd) {
      ScriptedPeer::ReadUntil(fd, "100 2/x");
      ScriptedPeer::Write(fd, Bytes().c(4).str("AB").s.substr(0, 6));
    });
    Exchange ex = RunRequest(peer.path(), r, o);
    EXPECT_FALSE(ex.ok);
    EXPECT_FALSE(ex.complete);
    ASSERT_EQ(ex.lines.size(), 1u);
    EXPECT_NE(ex.lines[0].find("truncated input (end of input"), std::string::npos) << ex.lines[0];
  }
  {
    // The peer sends more after the message list.
    ScriptedPeer peer;
    peer.Serve([](int fd) {
      ScriptedPeer::ReadUntil(fd, "100 2/x");
      ScriptedPeer::Write(fd, Bytes().end().c(1).c(2).s);
      ScriptedPeer::ReadUntil(fd, "");
    });
    Exchange ex = RunRequest(peer.path(), r, o);
    EXPECT_TRUE(ex.complete);
    EXPECT_FALSE(ex.ok);
    EXPECT_NE(ex.lines.back().find("2 unexpected bytes after the message list"), std::string::npos);
  }
  {
    // The peer never answers: the bounded wait gives up with an error line.
    ScriptedPeer peer;
    peer.Serve([](int fd) { ScriptedPeer::ReadUntil(fd, "never comes"); });
    ExchangeOptions quick = o;
    quick.timeout_ms = 200;
    Exchange ex = RunRequest(peer.path(), r, quick);
    EXPECT_FALSE(ex.ok);
    ASSERT_FALSE(ex.lines.empty());
    EXPECT_NE(ex.lines.back().find("timeout"), std::string::npos) << ex.lines.back();
    // The peer's read ends when the client closes; the destructor joins.
  }
  {
    Exchange ex = RunRequest("/nonexistent-dir/sock", r, o);
    EXPECT_FALSE(ex.ok);
    ASSERT_EQ(ex.lines.size(), 1u);
    EXPECT_NE(ex.lines[0].find("cannot connect to /nonexistent-dir/sock"), std::string::npos);
  }
}

// The command-line client on an answer that does not decode: what decoded
// is on standard output, the error on standard error, and the exit status is
// not 0.
TEST(ProtoClientCommandLine, AnswerThatDoesNotDecodeFails) {
  ScriptedPeer peer;
  peer.Serve([](int fd) {
    ScriptedPeer::ReadUntil(fd, "100 2/x");
    ScriptedPeer::Write(fd, Bytes().c(4).str("AB").pair(1, 2).c(200).s);
  });
  std::string err = peer.path() + ".err";
  std::string cmd = std::string(QUARNCLIENT) + " --socket " + peer.path() + " /x 2>" + err;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  std::ifstream in(err);
  std::stringstream err_text;
  err_text << in.rdbuf();
  unlink(err.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out, "enum-item name=\"AB\" pos=1..2\n");
  EXPECT_EQ(err_text.str(),
            "quarnclient: error: unknown record code 200 at offset 16 in record stream starting at offset 16\n");
}

// The command-line client as a child process of its own, its output in files
// of a temporary directory, in which it also runs.
class ClientProcess {
 public:
  explicit ClientProcess(const std::vector<std::string>& args) {
    char tmpl[] = "/tmp/protoclient_cli_XXXXXX";
    dir_ = mkdtemp(tmpl);
    char* real = realpath(dir_.c_str(), nullptr);
    real_dir_ = real ? real : dir_;
    free(real);
    std::vector<std::string> all = {QUARNCLIENT};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out_path = dir_ + "/out", err_path = dir_ + "/err";
    pid_ = fork();
    if (pid_ == 0) {
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (chdir(dir_.c_str()) != 0 || out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~ClientProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    unlink((dir_ + "/out").c_str());
    unlink((dir_ + "/err").c_str());
    rmdir(dir_.c_str());
  }
  // The exit status (-1: the client did not exit normally).
  int Wait() {
    while (pid_ > 0 && waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  bool Running() {
    if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  // The state letter of /proc/PID/stat ('S': asleep).
  char State() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
  }
  // How many times the client has gone to sleep so far.
  long Sleeps() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    }
    return -1;
  }
  // Waits (bounded) until `ready` holds; false when the client ended first.
  bool Until(const std::function<bool()>& ready) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerWaitMs);
    while (!ready()) {
      if (!Running() || std::chrono::steady_clock::now() > deadline) return false;
      poll(nullptr, 0, 1);
    }
    return true;
  }
  std::string Out() const { return ReadAll(dir_ + "/out"); }
  std::string Err() const { return ReadAll(dir_ + "/err"); }
  const std::string& dir() const { return real_dir_; }

 private:
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string dir_, real_dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// A client that waits is started before any server: it tries again while
// there is no socket and while the socket there is one nobody accepts on (a
// server's socket before it listens, or one a stopped server left behind),
// and gets its answer once the server listens.
TEST(ProtoClientCommandLine, WaitingClientIsServedOnceTheServerListens) {
  char tmpl[] = "/tmp/protoclient_wait_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string path = dir + "/server";
  // Gone however the test ends.
  struct Cleanup {
    const std::string& dir;
    ~Cleanup() {
      unlink((dir + "/server").c_str());
      rmdir(dir.c_str());
    }
  } cleanup{dir};
  {
    ClientProcess client({"--wait", std::to_string(kServerWaitMs / 1000), "--socket", path, "/x"});
    // Asleep between two tries: the first found no socket.
    ASSERT_TRUE(client.Until([&] { return client.State() == 'S'; })) << client.Err();
    // A socket file that nobody listens on.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(stale);
    // Three more sleeps: at least one try in between found that socket.
    long sleeps = client.Sleeps();
    ASSERT_TRUE(client.Until([&] { return client.Sleeps() >= sleeps + 3; })) << client.Err();
    ScriptedPeer peer(std::nullopt, path);
    peer.Serve([](int fd) {
      ScriptedPeer::ReadUntil(fd, "100 2/x");
      ScriptedPeer::Write(fd, Bytes().c(4).str("AB").pair(1, 2).end().s);
      ScriptedPeer::ReadUntil(fd, "");
    });
    EXPECT_EQ(client.Wait(), 0) << client.Err();
    EXPECT_EQ(client.Out(), "enum-item name=\"AB\" pos=1..2\nend\nmessages count=0\n");
    EXPECT_EQ(client.Err(), "");
  }
}

// Without a server the waiting client gives up after the time it was given,
// not before, and says so.
TEST(ProtoClientCommandLine, WaitingClientGivesUpWithoutAServer) {
  const std::string path = "/tmp/protoclient-no-such-dir/server";
  auto start = std::chrono::steady_clock::now();
  ClientProcess client({"--wait", "0.3", "--socket", path, "--stop"});
  EXPECT_EQ(client.Wait(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(client.Out(), "");
  EXPECT_EQ(client.Err(), "quarnclient: error: cannot connect to " + path +
                              ": No such file or directory (nothing answered within 0.3 s)\n");
}

// Every path the client sends is absolute, a relative one taken from the
// client's directory: the file, the generate directory and each rule file of
// the --ignore list (where the server would expand $NAME, the text is left
// to it).
TEST(ProtoClientCommandLine, RelativePathsAreSentFromTheClientsDirectory) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<int, std::string>> block;  // codes and texts; DIR: the client's directory
  };
  const Case cases[] = {
      {{"--ignore", "6r2.txt", "f.f"}, {{37, "DIR/6r2.txt"}, {100, "DIR/f.f"}}},
      {{"--ignore=a.rules;/abs/b.rules;;$RULES/c;sub/d", "--gen", "gen", "/src/f.f"},
       {{37, "DIR/a.rules;/abs/b.rules;;$RULES/c;DIR/sub/d"}, {46, "DIR/gen"}, {100, "/src/f.f"}}},
      {{"--gen", "$HOME/gen", "--ignore", "", "f.f"}, {{37, ""}, {46, "$HOME/gen"}, {100, "DIR/f.f"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--print-request");
    ClientProcess client(args);
    ASSERT_EQ(client.Wait(), 0) << client.Err();
    std::string want;
    for (auto [code, text] : c.block) {
      for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, client.dir());
      want += (want.empty() ? "" : " ") + std::to_string(code) + " " + EncodeText(text);
    }
    EXPECT_EQ(client.Out(), want + "\n");
    EXPECT_EQ(client.Err(), "");
  }
}

// The printed block ends with a line end: one of its own where the block's
// last byte is none, none added where it is one.
TEST(ProtoClientCommandLine, PrintedRequestEndsWithALineEnd) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"/x"}, "100 2/x\n"},
      {{"--options", "-E", "--comments", "/src/f.f"}, "58 2-E 45 1 100 8/src/f.f\n"},
      {{"--version"}, "99 0\n"},
      {{""}, "100 0\n"},
      {{"--stop"}, "99999\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--print-request");
    ClientProcess client(args);
    EXPECT_EQ(client.Wait(), 0) << c.out << client.Err();
    EXPECT_EQ(client.Out(), c.out);
  }
}

// --wait and --timeout take 0 to 86400 seconds; anything else is a usage
// error that says so.
TEST(ProtoClientCommandLine, SecondsOutOfRangeSayWhatTheyTake) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the first line
  };
  const Case cases[] = {
      {{"--wait", "-1"}, "quarnclient: --wait takes seconds from 0 to 86400, not \"-1\"\n"},
      {{"--wait=86400.5"}, "quarnclient: --wait takes seconds from 0 to 86400, not \"86400.5\"\n"},
      {{"--wait", "1e9"}, "quarnclient: --wait takes seconds from 0 to 86400, not \"1e9\"\n"},
      {{"--timeout", "nan"}, "quarnclient: --timeout takes seconds from 0 to 86400, not \"nan\"\n"},
      {{"--timeout", "5s"}, "quarnclient: --timeout takes seconds from 0 to 86400, not \"5s\"\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--socket", "/nowhere", "/x"});
    ClientProcess client(args);
    EXPECT_EQ(client.Wait(), 2) << c.err;
    std::string err = client.Err();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.err);
    EXPECT_EQ(client.Out(), "");
  }
  // The ends of the range are taken.
  ClientProcess bounds({"--wait", "86400", "--timeout=0", "--print-request", "/x"});
  EXPECT_EQ(bounds.Wait(), 0) << bounds.Err();
  EXPECT_EQ(bounds.Out(), "100 2/x\n");
}

#if defined(QUARN_FORTRAN_PATH) && defined(QUARNADA_PATH) && defined(QUARNITCL_PATH) && defined(QUARNPYTHON_PATH)
// --version without FILE shows the version alone, from each of the four
// servers. The version query starts a parse request, and the server goes on
// to parse no file: where it says so (quarnpython always, the others when
// their messages are routed), the client tells that the server wants a FILE
// instead of passing its complaint on.
TEST(ProtoClientCommandLine, VersionWithoutAFileIsTheVersionAlone) {
  const std::string note =
      "quarnclient: this server parses a file with every request, the version query too; without FILE it had "
      "nothing to parse (the version above is its answer all the same)\n";
  struct Case {
    const char* program;
    const char* prefix;
    std::vector<std::string> options;
    bool noted;
  };
  const Case cases[] = {
      {QUARN_FORTRAN_PATH, "vf", {}, false},
      {QUARN_FORTRAN_PATH, "vf", {"--options", "-E"}, true},
      {QUARNADA_PATH, "va", {}, false},
      {QUARNITCL_PATH, "vt", {}, false},
      {QUARNITCL_PATH, "vt", {"--options", "-E"}, true},
      {QUARNPYTHON_PATH, "vp", {}, true},
  };
  for (const auto& c : cases) {
    ServerProcess server(c.program, c.prefix);
    std::vector<std::string> args = {"--timeout", "120", "--socket", server.socket(), "--version"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ClientProcess client(args);
    EXPECT_EQ(client.Wait(), 0) << server.name() << client.Err();
    EXPECT_EQ(client.Out(), "version \"V0.30\"\n") << server.name();
    EXPECT_EQ(client.Err(), c.noted ? note : "") << server.name();
    // With a file the answer is the whole parse, as before.
    std::string file = server.WriteFile("empty.src", "\n");
    ClientProcess parse({"--timeout", "120", "--socket", server.socket(), "--version", file});
    EXPECT_EQ(parse.Wait(), 0) << server.name() << parse.Err();
    std::string out = parse.Out();
    EXPECT_EQ(out.rfind("version \"V0.30\"\n", 0), 0u) << out;
    EXPECT_NE(out.find("\nend\nmessages count="), std::string::npos) << out;
    EXPECT_EQ(parse.Err(), "") << server.name();
  }
}
#endif

}  // namespace
