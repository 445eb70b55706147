// Error-message module: texts, routing, fatal reports, storing mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/bitset.h"
#include "kit/idents.h"
#include "kit/messages.h"
#include "kit/records.h"
#include "kit/sysutil.h"

namespace {

// Collects what is written on a stream.
class Capture {
 public:
  // open_memstream grows its buffer as data is written. The destructor closes the stream before
  // freeing that buffer.
  Capture() { stream_ = open_memstream(&text_, &size_); }
  ~Capture() {
    if (stream_) std::fclose(stream_);
    std::free(text_);
  }
  FILE* stream() { return stream_; }
  std::string Text() {
    // The flush makes text_ and size_ reflect everything written so far.
    std::fflush(stream_);
    return std::string(text_, size_);
  }

 private:
  FILE* stream_ = nullptr;
  char* text_ = nullptr;
  size_t size_ = 0;
};

// Counts fatal reports in place of the default fatal action.
int fatal_calls = 0;
void CountFatal() { fatal_calls++; }

// Routing off, handler PrintMessage on a captured message stream, fatal action
// counted instead of ending the process.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStoreMessages(0);
    pi_message_routing = 0;
    pi_message_stream = out_.stream();
    pi_message_fatal_action = CountFatal;
    fatal_calls = 0;
    // Sends and discards anything a previous test left in the message list.
    DrainMessageList();
  }
  void TearDown() override {
    SetStoreMessages(0);
    pi_message_routing = 0;
    // Puts the process-wide defaults back: stdout and MessageFatalExit.
    pi_message_stream = stdout;
    pi_message_fatal_action = MessageFatalExit;
    DrainMessageList();
  }
  // The texts of the message list, which sending empties.
  static std::vector<std::string> DrainMessageList() {
    Capture wire;
    // Points the record stream at a capture only for the send, then restores the old stream.
    FILE* old = pi_set_write_stream(wire.stream());
    pi_send_messages();
    pi_set_write_stream(old);
    std::string bytes = wire.Text();
    std::vector<std::string> texts;
    auto int_at = [&](size_t at) {
      return static_cast<int>((static_cast<unsigned char>(bytes[at]) << 24) |
                              (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                              (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                              static_cast<unsigned char>(bytes[at + 3]));
    };
    // The expected bytes are 61, a four-byte big-endian count, then one length-prefixed text per
    // message. For "hello" that is a length of 6 and an advance of 10 bytes.
    EXPECT_GE(bytes.size(), 5u);
    if (bytes.size() < 5) return texts;
    EXPECT_EQ(bytes[0], 61);
    int count = int_at(1);
    size_t at = 5;
    for (int i = 0; i < count && at + 4 <= bytes.size(); i++) {
      int length = int_at(at);  // with the NUL
      texts.push_back(bytes.substr(at + 4, length - 1));
      at += 4 + length;
    }
    // The texts must use up every byte, with nothing trailing.
    EXPECT_EQ(at, bytes.size());
    return texts;
  }
  Capture out_;
};

TEST_F(MessageTest, PrintedLinesByCodeAndByText) {
  SourcePosition pos = MakePosition(12, 7);
  struct Case {
    int code, message_class;
    const char* line;
  } cases[] = {
      {1, MC_FATAL, "  12,  7: Fatal       syntax error\n"},
      {2, MC_RESTRICTION, "  12,  7: Restriction expected tokens\n"},
      {3, MC_ERROR, "  12,  7: Error       restart point\n"},
      {4, MC_WARNING, "  12,  7: Warning     token inserted \n"},
      {5, MC_REPAIR, "  12,  7: Repair      too many errors \n"},
      {0, MC_NOTE, "  12,  7: Note        \n"},
      {7, MC_INFORMATION, "  12,  7: Information  error code: 7\n"},
      {1, 9, "  12,  7: Error class: 9 syntax error\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    // Each line starts with the line number right-aligned in 4 columns, then the column in 3, then
    // the class padded to 12 characters. A class outside the known ones prints as "Error class:
    // n", and a code without a text prints as " error code: n".
    MessageByCode(c.code, c.message_class, pos);
    expected += c.line;
  }
  MessageByText("cannot access file", MC_ERROR, kNoPosition);
  expected += "   0,  0: Error       cannot access file\n";
  EXPECT_EQ(out_.Text(), expected);
  EXPECT_EQ(fatal_calls, 1);  // only the class-1 report
  EXPECT_TRUE(DrainMessageList().empty());
}

TEST_F(MessageTest, InfoValuesByClass) {
  int i = -42;
  short s = 7;
  long l = 1234567890123L;
  float r = 1.5f;
  int yes = 3, no = 0;
  char c = 'x';
  BitSet set;
  ASSERT_TRUE(MakeSet(&set, 40));
  SetAdd(&set, 1);
  SetAdd(&set, 2);
  Ident id = EnterIdent("IDENTIFIER_TEXT");
  struct Case {
    int info_class;
    const void* info;
    const char* value;
  } cases[] = {
      {INFO_NONE, nullptr, ""},          {INFO_INT, &i, ": -42"},
      {INFO_SHORT, &s, ": 7"},           {INFO_LONG, &l, ": 1234567890123"},
      {INFO_REAL, &r, ": 1.500000e+00"}, {INFO_BOOL, &yes, ": T"},
      {INFO_BOOL, &no, ": F"},           {INFO_CHAR, &c, ": x"},
      {INFO_TEXT, "a.f", ": a.f"},       {INFO_BITSET, &set, ": { 1 2}"},
      {INFO_IDENT, &id, ": IDENTIFIER_TEXT"}, {12, &i, ": info class: 12"},
  };
  for (const Case& k : cases) {
    Capture out;
    pi_message_stream = out.stream();
    // Each value must read the same in a full report, from InfoText and from PrintInfo. A real
    // prints in %e form, a bool prints T or F, and an unknown class prints "info class: n".
    MessageByCodeInfo(2, MC_ERROR, MakePosition(3, 4), k.info_class, k.info);
    EXPECT_EQ(out.Text(), std::string("   3,  4: Error       expected tokens") + k.value + "\n");
    EXPECT_STREQ(InfoText(k.info_class, k.info), k.value);

    Capture out2;
    pi_message_stream = out2.stream();
    PrintInfo(k.info_class, k.info);
    EXPECT_EQ(out2.Text(), k.value);
  }
  // The loop's captures have closed their streams by now, so the message stream is pointed back at
  // the fixture's capture.
  pi_message_stream = out_.stream();
  MessageByTextInfo("parsing", MC_INFORMATION, kNoPosition, INFO_TEXT, "/src/a.f");
  EXPECT_EQ(out_.Text(), "   0,  0: Information parsing: /src/a.f\n");
  DeleteSet(&set);
}

TEST_F(MessageTest, TextBuilders) {
  SourcePosition pos = MakePosition(12, 7);
  EXPECT_STREQ(PositionText(pos), "  12,  7");
  EXPECT_STREQ(ClassText(MC_FATAL, pos), "  12,  7: Fatal       ");
  EXPECT_STREQ(ClassText(MC_INFORMATION, kNoPosition), "   0,  0: Information ");
  // Class 0 is not a known class.
  EXPECT_STREQ(ClassText(0, pos), "  12,  7: Error class: 0 ");
  EXPECT_STREQ(CodeText(0), "");
  EXPECT_STREQ(CodeText(4), "token inserted ");
  // A code without a text of its own gets a generic text with its number.
  EXPECT_STREQ(CodeText(-3), " error code: -3");
  EXPECT_STREQ(IdentMessageText(EnterIdent("abc")), "abc");
  BitSet set;
  ASSERT_TRUE(MakeSet(&set, 100));
  EXPECT_STREQ(BitSetText(&set), "{}");
  SetAdd(&set, 0);
  SetAdd(&set, 99);
  EXPECT_STREQ(BitSetText(&set), "{ 0 99}");
  DeleteSet(&set);
  PrintClass(MC_WARNING);
  PrintCode(1);
  // PrintClass and PrintCode write no position and no newline.
  EXPECT_EQ(out_.Text(), "Warning     syntax error");
}

TEST_F(MessageTest, RoutedReportsBecomeMessageTexts) {
  pi_message_routing = 1;
  MessageByTextInfo("parsing", MC_INFORMATION, kNoPosition, INFO_TEXT, "/src/a.f");
  MessageByCode(1, MC_ERROR, MakePosition(120, 33));
  MessageByCode(9, 8, MakePosition(1, 2));
  int n = 5;
  MessageByCodeInfo(3, MC_FATAL, MakePosition(4, 5), INFO_INT, &n);
  // Numbers wider than their fields, texts without a value or with a
  // character, a code's text with an empty one.
  MessageByText("line too long!", MC_WARNING, MakePosition(65535, 1234));
  // A null text value still adds ": ".
  MessageByTextInfo("cannot access file", MC_ERROR, MakePosition(7, 100), INFO_TEXT, nullptr);
  char c = '$';
  MessageByTextInfo("illegal character", MC_ERROR, MakePosition(10, 9), INFO_CHAR, &c);
  MessageByCodeInfo(4, MC_REPAIR, MakePosition(9999, 999), INFO_TEXT, ")");
  EXPECT_EQ(out_.Text(), "");  // nothing on the message stream
  EXPECT_EQ(fatal_calls, 1);   // routed Fatal reports still end the process
  std::vector<std::string> texts = DrainMessageList();
  std::vector<std::string> expected = {
      "I   0,  0: Information parsing: /src/a.f",
      "I 120, 33: Error       syntax error",
      "I   1,  2: Error class: 8  error code: 9",
      "I   4,  5: Fatal       restart point: 5",
      "I65535,1234: Warning     line too long!",
      "I   7,100: Error       cannot access file: ",
      "I  10,  9: Error       illegal character: $",
      "I9999,999: Repair      token inserted : )",
  };
  EXPECT_EQ(texts, expected);
}

TEST_F(MessageTest, RoutingFillsTheListUpToTooMuchErrors) {
  pi_message_routing = 1;
  // Sends 1005 reports into a list that holds 1000 entries.
  for (int i = 1; i <= 1005; i++) {
    MessageByCodeInfo(1, MC_ERROR, MakePosition(i, 1), INFO_INT, &i);
  }
  std::vector<std::string> texts = DrainMessageList();
  ASSERT_EQ(texts.size(), 1000u);
  EXPECT_EQ(texts[0], "I   1,  1: Error       syntax error: 1");
  EXPECT_EQ(texts[998], "I 999,  1: Error       syntax error: 999");
  // Only 999 reports fit, and the last entry is the overflow marker.
  EXPECT_EQ(texts[999], "Too much errors.");
  EXPECT_TRUE(DrainMessageList().empty());  // sending emptied it
}

// A failure report is a report like any other; routed, its text arrives
// behind a full list, before "Too much errors.".
TEST_F(MessageTest, FailureReportsArriveBehindAFullList) {
  const char* name = "deep.h";
  FailureByTextInfo("include limit reached", MC_RESTRICTION, MakePosition(3, 1), INFO_TEXT, name);
  // An unrouted failure report is printed like any other and adds nothing to the list.
  EXPECT_EQ(out_.Text(), "   3,  1: Restriction include limit reached: deep.h\n");
  EXPECT_TRUE(DrainMessageList().empty());

  pi_message_routing = 1;
  for (int i = 1; i <= 1005; i++) MessageByCode(1, MC_ERROR, MakePosition(i, 1));
  FailureByTextInfo("include limit reached", MC_RESTRICTION, MakePosition(1006, 1), INFO_TEXT, name);
  std::vector<std::string> texts = DrainMessageList();
  ASSERT_EQ(texts.size(), 1000u);
  // The failure report is kept even though the list is full: 998 errors come before it and the
  // marker comes after it.
  EXPECT_EQ(texts[997], "I 998,  1: Error       syntax error");
  EXPECT_EQ(texts[998], "I1006,  1: Restriction include limit reached: deep.h");
  EXPECT_EQ(texts[999], "Too much errors.");
}

// A path of 3001 characters must pass whole both to the routed list and to the printed line.
TEST_F(MessageTest, LongTextsAreNotCut) {
  std::string path = "/" + std::string(3000, 'p');
  pi_message_routing = 1;
  MessageByTextInfo("parsing", MC_INFORMATION, kNoPosition, INFO_TEXT, path.c_str());
  pi_message_routing = 0;
  MessageByTextInfo("parsing", MC_INFORMATION, kNoPosition, INFO_TEXT, path.c_str());
  std::vector<std::string> texts = DrainMessageList();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "I   0,  0: Information parsing: " + path);
  EXPECT_EQ(out_.Text(), "   0,  0: Information parsing: " + path + "\n");
}

TEST_F(MessageTest, StoringModeSortsByPositionThenArrival) {
  SetStoreMessages(1);
  char text[16];
  std::strcpy(text, "first");
  // Storing mode prints nothing yet and copies the value when the report is made. The text stays
  // "first", and the set shows { 3}, not { 3 4}.
  MessageByCodeInfo(1, MC_ERROR, MakePosition(9, 1), INFO_TEXT, text);
  std::strcpy(text, "changed");  // the store keeps its own copy
  BitSet set;
  ASSERT_TRUE(MakeSet(&set, 10));
  SetAdd(&set, 3);
  MessageByCodeInfo(2, MC_WARNING, MakePosition(2, 5), INFO_BITSET, &set);
  SetAdd(&set, 4);
  MessageByText("later on line 2", MC_NOTE, MakePosition(2, 5));
  MessageByCode(3, MC_ERROR, MakePosition(2, 1));
  EXPECT_EQ(out_.Text(), "");
  Capture printed;
  PrintStoredMessages(printed.stream());
  // Lines are ordered by line, then column. The two reports at 2,5 keep the order in which they
  // arrived.
  EXPECT_EQ(printed.Text(),
            "   2,  1: Error       restart point\n"
            "   2,  5: Warning     expected tokens: { 3}\n"
            "   2,  5: Note        later on line 2\n"
            "   9,  1: Error       syntax error: first\n");
  // After storing and printing, the message stream is stdout and not the fixture's capture, so it
  // is set again below.
  EXPECT_EQ(pi_message_stream, stdout);
  DeleteSet(&set);

  SetStoreMessages(0);
  pi_message_stream = out_.stream();
  MessageByCode(1, MC_ERROR, kNoPosition);
  EXPECT_EQ(out_.Text(), "   0,  0: Error       syntax error\n");
}

TEST_F(MessageTest, StoreHoldsAHundredAndAFatalPrintsThemAll) {
  SetStoreMessages(1);
  // Sends 120 errors, more than the store can hold.
  for (int i = 1; i <= 120; i++) MessageByCode(1, MC_ERROR, MakePosition(i, 1));
  EXPECT_EQ(fatal_calls, 0);
  testing::internal::CaptureStderr();
  MessageByCode(2, MC_FATAL, MakePosition(1, 1));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fatal_calls, 1);
  EXPECT_EQ(err.find("   1,  1: Error       syntax error\n"), 0u) << err.substr(0, 200);
  EXPECT_NE(err.find("  99,  1: Error       syntax error\n"), std::string::npos);
  // Reports after the 99th are not in the store.
  EXPECT_EQ(err.find(" 101,  1"), std::string::npos);
  // The 100th place says that more came.
  EXPECT_NE(err.find(" 100,  1: Restriction too many errors \n"), std::string::npos);
  size_t lines = std::count(err.begin(), err.end(), '\n');
  // The output is 99 stored errors plus the restriction line at place 100.
  EXPECT_EQ(lines, 100u);
  SetStoreMessages(1);  // empties the store
  Capture printed;
  PrintStoredMessages(printed.stream());
  EXPECT_EQ(printed.Text(), "");
}

// A Fatal report ends the process with exit status 1, routed or not, even
// when the message stream discards everything.
TEST(MessageDeathTest, FatalReportEndsTheProcessWithStatusOne) {
  // The threadsafe style runs the death-test body in a freshly started copy of the test program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int routing;
    bool by_text;
  } cases[] = {{0, false}, {1, false}, {0, true}, {1, true}};
  for (const Case& c : cases) {
    // If the fatal report ever returned, the body would write to stderr and exit with 7. Either
    // would fail the check, which requires status 1 and an empty stderr.
    EXPECT_EXIT(
        {
          pi_message_routing = static_cast<unsigned char>(c.routing);
          pi_message_stream = std::fopen("/dev/null", "w");
          if (c.by_text)
            MessageByText("giving up", MC_FATAL, kNoPosition);
          else
            MessageByCode(1, MC_FATAL, MakePosition(1, 1));
          std::fprintf(stderr, "still running\n");
          std::exit(7);
        },
        ::testing::ExitedWithCode(1), "^$")
        << "routing " << c.routing;
  }
}

}  // namespace
