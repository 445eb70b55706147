// Symbol entry points: the records they make, as a real kit server writes
// them on the connection.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "fixture_server.h"
#include "kit/sockets.h"
#include "kit/sysutil.h"
#include "protoclient/protoclient.h"

namespace {

// Expected bytes of a record stream.
class Bytes {
 public:
  // Appends a single byte.
  Bytes& Code(int c) {
    s_ += static_cast<char>(c);
    return *this;
  }
  // Appends v as four bytes, most significant first: 300 gives 00 00 01 2c.
  Bytes& Int(int v) {
    unsigned u = static_cast<unsigned>(v);
    for (int shift = 24; shift >= 0; shift -= 8) s_ += static_cast<char>((u >> shift) & 0xFF);
    return *this;
  }
  // Writes a length that counts the trailing NUL, then the text and the NUL. "f" becomes 00 00 00
  // 02 66 00.
  Bytes& Str(const std::string& t) {
    Int(static_cast<int>(t.size()) + 1);
    s_ += t;
    s_ += '\0';
    return *this;
  }
  Bytes& Pair(int a, int b) { return Int(a).Int(b); }
  Bytes& Name(const std::string& t, int begin, int end) { return Str(t).Pair(begin, end); }
  // End code and the message list.
  Bytes& End(const std::vector<std::string>& messages) {
    Code(111).Code(61).Int(static_cast<int>(messages.size()));
    for (const std::string& m : messages) Str(m);
    return *this;
  }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// Spells bytes as two hex digits and a space each, so a mismatch can be diffed. The 4-byte buffer
// holds "ff " and its NUL.
std::string Hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x ", c);
    out += b;
  }
  return out;
}

// All tests share one server and one output directory for the whole suite.
class EntryPointTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char templ[] = "/tmp/kitentryXXXXXX";
    // mkdtemp fills in the template in place. Its result is copied into the string before the
    // local array goes away.
    generate_dir_ = mkdtemp(templ);
    server_ = new kittest::FixtureServer(kittest::UniqueProgramName("entry"));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Runs one request whose option text names the fixture's scenario; returns
  // everything the server wrote.
  static std::string Run(const std::string& scenario) {
    EXPECT_TRUE(server_->listening());
    int fd = sock_ConnectUnix(server_->ServerName().c_str());
    EXPECT_GE(fd, 0) << sock_ErrorText();
    if (fd < 0) return "";
    // Only whole seconds of the wait are used, so 2500 ms gives a 2 s timeout. A read that times
    // out then ends the loop below.
    struct timeval tv = {protoclient::kServerWaitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Each field is a number followed by the text's decimal length and the text itself. The
    // directory goes under 46, the scenario under 58 and "3x.f" (length 3, "x.f") under 100, and
    // the block ends with 111 and a newline.
    std::string block = "46 " + std::to_string(generate_dir_.size()) + generate_dir_ + " 58 " +
                        std::to_string(scenario.size()) + scenario + " 100 3x.f 111\n";
    sock_Write(fd, block.data(), block.size());
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = sock_Read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, n);
    close(fd);
    return reply;
  }

  static std::string RefFile() {
    // Reads the cross-reference file of x.f from the output directory. If the file is missing the
    // result is empty.
    std::ifstream in(generate_dir_ + "/x.f.ref.V0.31", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static kittest::FixtureServer* server_;
  static std::string generate_dir_;
};

kittest::FixtureServer* EntryPointTest::server_ = nullptr;
std::string EntryPointTest::generate_dir_;

TEST_F(EntryPointTest, FunctionsAreImplementationsAndKeepTheSecondBeginOnlyWithAClass) {
  Bytes b;
  // f: no class text, so the second begin passed (20) stays -1.
  b.Code(13).Name("f", 10, 11).Code(32).Code(30).Str("int").Code(29).Code(36).Pair(-1, 30);
  // g: with a class text: a method implementation with both second offsets.
  b.Code(26).Str("Cls").Code(34).Name("g", 1, 2).Code(32).Code(30).Str("real").Code(31).Pair(3, 4);
  // h: the caller's flags stay: static and inline.
  b.Code(13).Name("h", 5, 6).Code(32).Code(30).Str("int").Code(10).Code(36).Pair(-1, 8).Code(14);
  b.End({"f=1", "g=2", "h=3"});
  std::string got = Run("function");
  // Both streams are printed in hex so that the first differing byte can be found.
  EXPECT_EQ(got, b.str()) << Hex(got) << "\n" << Hex(b.str());
}

TEST_F(EntryPointTest, MethodsAreFunctionsOutsideAClassAndDeclarationsInside) {
  Bytes b;
  b.Code(13).Name("m", 1, 2).Code(32).Code(30).Str("void").Code(29).Code(36).Pair(3, 4);
  b.Code(15).Name("C", 5, 6).Code(36);
  b.Code(22).Name("n", 7, 8).Code(32).Code(30).Str("int").Code(29).Code(23).Pair(9, 10).Code(18);
  b.Code(111).Pair(11, 12);
  b.End({"m=1", "n=2"});
  std::string got = Run("method");
  EXPECT_EQ(got, b.str()) << Hex(got) << "\n" << Hex(b.str());
}

TEST_F(EntryPointTest, OtherRecords) {
  Bytes b;
  b.Code(1).Name("M", 1, 2);
  b.Code(0).Str("inc.h").Code(66).Pair(3, 4).Code(67).Int(0);  // the nameless include writes nothing
  b.Code(71).Str("U").Code(66).Pair(5, 6).Code(72).Str("T9");
  b.Code(3).Name("E", 7, 8).Code(29);   // public, but outside a class no visibility
  b.Code(3).Name("TE", 9, 10).Code(29);
  b.Code(4).Name("EI", 11, 12);
  b.Code(8).Name("v", 13, 14).Code(29).Code(30).Str("real").Code(9);
  b.Code(16).Name("S", 15, 16).Code(36);
  b.Code(20).Name("w", 17, 18).Code(29).Code(30).Str("int").Code(18);
  b.Code(3).Name("F", 19, 20).Code(29).Code(18);  // inside: public
  b.Code(111).Pair(21, 22);
  b.Code(17).Str("B").Code(75).Str("A").Code(19);
  b.Code(17).Str("Base").Code(21);
  b.Code(41).Name("Un", 27, 28).Code(36);
  b.Code(111).Pair(0, 0);
  b.End({"comment=-1", "hello", "message=0"});
  std::string got = Run("records");
  EXPECT_EQ(got, b.str()) << Hex(got) << "\n" << Hex(b.str());
}

TEST_F(EntryPointTest, ParametersAreDefaultedAndMemberReferencesFindTheirFunction) {
  Bytes b;
  b.Code(13).Name("p", 1, 2).Code(97).Int(2);
  b.Code(2).Str("a").Code(30).Str("int").Code(33);
  b.Code(2).Str("b").Code(30).Str("real").Code(33);
  b.Code(32).Code(30).Str("int").Code(29).Code(36).Pair(-1, 4);
  b.End({"p=1", "a=-1", "b=-1", "x=-1", "y=-1", "z=-2"});
  std::string got = Run("references");
  EXPECT_EQ(got, b.str()) << Hex(got) << "\n" << Hex(b.str());
  // With member references the cross-reference file has its body: the
  // function with both references under it.
  std::string ref = RefFile();
  // Each name is searched with its trailing NUL, so a hit is a stored name that ends there.
  size_t p = ref.find(std::string("p\0", 2));
  size_t x = ref.find(std::string("x\0", 2));
  size_t y = ref.find(std::string("y\0", 2));
  EXPECT_NE(p, std::string::npos) << Hex(ref);
  EXPECT_NE(x, std::string::npos);
  EXPECT_NE(y, std::string::npos);
  // z, reported as -2 in the message list, must not be in the cross-reference body.
  EXPECT_EQ(ref.find(std::string("z\0", 2)), std::string::npos);
}

}  // namespace
