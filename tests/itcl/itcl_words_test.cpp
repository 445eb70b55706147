// Helpers of quarnitcl's script walker: backslash sequences, qualified names,
// list elements, joined words, the request options and the built-in list.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "itcl/tcl_parser.h"
#include "kit/messages.h"

namespace {

// ParseBackslash returns the decoded character and sets length to the number of source characters
// it used. For example "\\1234" reads at most three octal digits, 123 octal being 83 or 'S', so it
// uses 4 characters. "\\x1FF" takes all three hex digits and keeps the low byte 0xFF, using 5. A
// backslash, newline and the blanks after it become one space.
TEST(TclBackslash, DecodesEachSequenceWithItsSourceLength) {
  struct Case {
    const char* text;
    char decoded;
    int length;
  } cases[] = {
      {"\\x41", 'A', 4},       {"\\101", 'A', 4},  {"\\9", 9, 2},        {"\\n", '\n', 2},
      {"\\t", '\t', 2},        {"\\a", 7, 2},      {"\\xg", 'x', 2},     {"\\x1FF", '\xff', 5},
      {"\\", '\\', 1},         {"\\\n  \tz", ' ', 5}, {"\\q", 'q', 2},   {"\\1234", 'S', 4},
      {"\\\xc3\xa4", '\xc3', 2},
  };
  for (const Case& c : cases) {
    int length = 0;
    EXPECT_EQ(ParseBackslash(c.text, &length), c.decoded) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

// The split is at the last "::" only. The qualifier is the text before it, the name is the text
// after it, and offset is where the name starts: "a::b::c" gives "a::b", "c" and 6. With no split
// the qualifier stays null, the name is the whole text and the offset is 0, as for a leading "::v"
// or for single colons.
TEST(TclQualifiedName, SplitsAtTheLastDoubleColonOnly) {
  struct Case {
    const char* text;
    bool split;
    const char* qualifier;
    const char* name;
    int offset;
  } cases[] = {
      {"a::b::c", true, "a::b", "c", 6}, {"::ns::v", true, "::ns", "v", 6}, {"::v", false, nullptr, "::v", 0},
      {"plain", false, nullptr, "plain", 0}, {"a:b", false, nullptr, "a:b", 0}, {":x", false, nullptr, ":x", 0},
      {":", false, nullptr, ":", 0},     {"ns::", true, "ns", "", 4},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    char* qualifier = nullptr;
    char* name = nullptr;
    int offset = -1;
    // The call takes a writable char pointer, so it is handed a copy of the case text.
    EXPECT_EQ(SplitQualifiedName(&text[0], &qualifier, &name, &offset), c.split) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
    EXPECT_EQ(offset, c.offset) << c.text;
    if (c.qualifier == nullptr) {
      EXPECT_EQ(qualifier, nullptr) << c.text;
    } else {
      EXPECT_STREQ(qualifier, c.qualifier) << c.text;
    }
  }
}

// Steps a cursor through the list until FindListElement returns false, collecting each element's
// text. Any syntax error is reported through error.
std::vector<std::string> Elements(const char* list, bool* error) {
  std::vector<std::string> out;
  size_t at = 0;
  ListElement e;
  while (FindListElement(list, &at, &e, error)) out.push_back(ListElementText(list, e));
  return out;
}

TEST(TclList, ElementsBracedQuotedAndBare) {
  bool error = false;
  // Braces keep their inner braces and spaces verbatim. Quotes are removed, and a backslash-space
  // joins "g h" into one element.
  EXPECT_EQ(Elements("  a {b {c d}} \"e f\" g\\ h  ", &error),
            (std::vector<std::string>{"a", "b {c d}", "e f", "g h"}));
  EXPECT_FALSE(error);
  EXPECT_EQ(Elements("{a \\} b}", &error), (std::vector<std::string>{"a \\} b"}));
  // Each text either leaves a brace or quote open or has a character right after the closing one.
  // Every one of them must set error.
  for (const char* bad : {"{a", "\"a", "{a}b", "\"a\"b"}) {
    Elements(bad, &error);
    EXPECT_TRUE(error) << bad;
  }
}

TEST(TclList, ElementOffsetsPointIntoTheListText) {
  const char* list = " x {body one} - ";
  size_t at = 0;
  ListElement e;
  bool error = false;
  std::vector<size_t> starts;
  while (FindListElement(list, &at, &e, &error)) starts.push_back(e.start);
  // The starts are offsets into the list text and point past an opening brace: 'x' is at 1, 'b' of
  // "body" at 4 and '-' at 14.
  EXPECT_EQ(starts, (std::vector<size_t>{1, 4, 14}));
}

// A list given with its length ends there; NUL bytes in it are characters
// of its elements.
TEST(TclList, ListWithItsLengthHoldsNulBytes) {
  // The 16 bytes hold three NULs: one inside braces, one inside quotes and one after a backslash.
  // Each NUL stays in its element, and the cursor stops exactly at the given length.
  const std::string list("a {b\0c} \"\0\" d\\\0e", 16);
  std::vector<std::string> out;
  size_t at = 0;
  ListElement e;
  bool error = false;
  while (FindListElement(list.data(), list.size(), &at, &e, &error)) out.push_back(ListElementText(list.data(), e));
  EXPECT_FALSE(error);
  EXPECT_EQ(out, (std::vector<std::string>{"a", std::string("b\0c", 3), std::string(1, '\0'), std::string("d\0e", 3)}));
  EXPECT_EQ(at, list.size());
}

TEST(TclConcatWords, TrimsAndDropsEmptyWords) {
  char a[] = "  one ", b[] = "", c[] = "\ttwo three\n", d[] = "   ";
  char* words[] = {a, b, c, d};
  // Each word is trimmed, words left empty are dropped, and the rest are joined with single
  // spaces. A count of zero yields "".
  EXPECT_EQ(ConcatWords(4, words), "one two three");
  EXPECT_EQ(ConcatWords(0, words), "");
  const char* nul_words[] = {" a\0b ", "c"};
  const size_t lengths[] = {5, 1};
  // With explicit lengths, a NUL inside a word survives trimming.
  EXPECT_EQ(ConcatWords(2, nul_words, lengths), std::string("a\0b c", 5));
}

TEST(TclOptions, RoutingFollowsTheLetterAfterEachDash) {
  struct Case {
    const char* text;
    int routing;
  } cases[] = {
      {nullptr, 0}, {"", 0}, {"-E", 1}, {"-e", 1}, {" -x -E", 1}, {"-xyz -e", 1}, {"-", 0}, {"-E -", 1},
      {"x -E", 0},  {"-Q", 0}, {"-x-", 0},
  };
  for (const Case& c : cases) {
    // Routing is preset to the opposite of the expected value, so each check proves the call
    // itself wrote 0 or 1. A null or empty text must also clear it.
    pi_message_routing = c.routing == 0 ? 1 : 0;
    ReadTclOptions(c.text);
    EXPECT_EQ(pi_message_routing, c.routing) << (c.text != nullptr ? c.text : "(none)");
  }
  // Restores the global so that later tests start unrouted.
  pi_message_routing = 0;
}

TEST(TclBuiltins, ListKeepsTrimmedNamesAndSkipsCommentsAndBlankLines) {
  char dir[] = "/tmp/itclbltXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/blt.in";
  // The file holds a comment, a name padded with blanks and a tab, a blank line, an indented
  // comment, a name ending in CR LF, and 100 'x'.
  std::ofstream(path) << "# comment\n  puts \t\n\n\t# indented\nlappend\r\n" << std::string(100, 'x') << "\n";
  // Empties the table first, so that names from another test cannot satisfy these checks.
  ClearBuiltinCommands();
  LoadBuiltinCommands(path.c_str());
  EXPECT_TRUE(IsBuiltinCommand("puts"));
  EXPECT_TRUE(IsBuiltinCommand("lappend"));
  EXPECT_FALSE(IsBuiltinCommand("# comment"));
  EXPECT_FALSE(IsBuiltinCommand("# indented"));
  EXPECT_FALSE(IsBuiltinCommand(""));
  EXPECT_FALSE(IsBuiltinCommand("put"));
  // A long line is read in pieces of 79 characters.
  EXPECT_TRUE(IsBuiltinCommand(std::string(79, 'x').c_str()));
  // The remaining 21 of the 100 characters form a second name.
  EXPECT_TRUE(IsBuiltinCommand(std::string(21, 'x').c_str()));
  ClearBuiltinCommands();
  // A file that does not exist loads nothing, and the table cleared just before stays empty.
  LoadBuiltinCommands((std::string(dir) + "/missing").c_str());
  EXPECT_FALSE(IsBuiltinCommand("puts"));
  unlink(path.c_str());
  rmdir(dir);
}

TEST(TclTrimBlanks, CutsTrailingAndSkipsLeadingWhiteSpace) {
  char text[] = " \t a b \r\n";
  // Returns a pointer into the same buffer past the leading white space, with the trailing white
  // space cut off. An all-blank text yields "".
  char* trimmed = TrimBlanks(text);
  EXPECT_STREQ(trimmed, "a b");
  char empty[] = "  ";
  EXPECT_STREQ(TrimBlanks(empty), "");
}

}  // namespace
