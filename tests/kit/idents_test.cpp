// Identifier table and string memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/arrays.h"
#include "kit/idents.h"
#include "kit_util.h"

namespace {

std::string Text(Ident id) {
  StringRef ref = IdentStringRef(id);
  return std::string(StringBytes(ref), StringLength(ref));
}

std::string Stored(StringRef ref) { return std::string(StringBytes(ref), StringLength(ref)); }

// Output of a listing function on standard output.
template <typename F>
std::string Stdout(F f) {
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Every test starts from an empty table and empty string memory.
class IdentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetIdents();
    ResetStringMemory();
  }
};

TEST_F(IdentTest, EqualTextsShareOneIdentAndTheEmptyTextIsOne) {
  EXPECT_EQ(IdentCount(), 1);
  EXPECT_EQ(EnterIdent("", 0), kNoIdent);
  Ident a = EnterIdent("alpha", 5);
  Ident b = EnterIdent("beta", 4);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(EnterIdent("alpha", 5), a);
  EXPECT_EQ(EnterIdent("alphabet", 5), a);  // only `length` bytes count
  EXPECT_EQ(EnterIdent("alph", 4), 4);       // a prefix is another text
  EXPECT_EQ(EnterIdent(std::string("a\0b", 3).c_str(), 3), 5);  // bytes, not C strings
  EXPECT_EQ(IdentCount(), 5);
  EXPECT_EQ(Text(a), "alpha");
  EXPECT_EQ(Text(kNoIdent), "");
}

TEST_F(IdentTest, TextsOnOneChainAreToldApartByTheirBytes) {
  // Same length, first and last byte: same chain.
  const char* texts[] = {"axb", "ayb", "azb", "a\x80" "b"};
  std::vector<Ident> ids;
  for (const char* t : texts) ids.push_back(EnterIdent(t, 3));
  for (size_t i = 0; i < ids.size(); i++) {
    EXPECT_EQ(EnterIdent(texts[i], 3), ids[i]);
    EXPECT_EQ(Text(ids[i]), texts[i]);
  }
  // (first + 11 * last + 26 * length) mod 256 with unsigned bytes, newest first.
  unsigned chain = (97 + 11 * 98 + 26 * 3) % 256;
  std::string listing = Stdout(DumpIdentChains);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%5u%5d a\x80" "b azb ayb axb\n", chain, 4);
  EXPECT_NE(listing.find(expected), std::string::npos) << listing;
  EXPECT_NE(listing.find("\nIdents =     5\n"), std::string::npos);
}

TEST_F(IdentTest, HighBytesAreHashedUnsigned) {
  struct Case {
    std::string text;
  } cases[] = {{"\xff"}, {"\x80\x80"}, {"\xfe" "abc" "\xfd"}, {std::string(300, '\x90')}};
  for (const Case& c : cases) {
    unsigned first = static_cast<unsigned char>(c.text.front());
    unsigned last = static_cast<unsigned char>(c.text.back());
    unsigned chain = (first + 11 * last + 26 * static_cast<unsigned>(c.text.size())) % 256;
    Ident id = EnterIdent(c.text.data(), c.text.size());
    EXPECT_EQ(EnterIdent(c.text.data(), c.text.size()), id);
    std::string listing = Stdout(DumpIdentChains);
    char head[16];
    std::snprintf(head, sizeof head, "%5u", chain);
    size_t line = listing.find(std::string(head));
    while (line != std::string::npos && line != 0 && listing[line - 1] != '\n')
      line = listing.find(std::string(head), line + 1);
    ASSERT_NE(line, std::string::npos);
    std::string row = listing.substr(line, listing.find('\n', line) - line);
    EXPECT_NE(row.find(c.text), std::string::npos) << "chain " << chain;
  }
}

TEST_F(IdentTest, TableGrowsByDoublingAndKeepsEarlierTexts) {
  int capacity = IdentCapacity();
  std::vector<std::string> names;
  while (IdentCount() < capacity - 1) {
    names.push_back("name_" + std::to_string(names.size()));
    EnterIdent(names.back().c_str());
  }
  EXPECT_EQ(IdentCapacity(), capacity);
  names.push_back("the_one_that_fills_it");
  EXPECT_EQ(EnterIdent(names.back().c_str()), capacity);
  EXPECT_EQ(IdentCapacity(), 2 * capacity);
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(Text(static_cast<Ident>(i + 2)), names[i]);
    EXPECT_EQ(EnterIdent(names[i].c_str()), static_cast<Ident>(i + 2));
  }
}

// After a request that entered many names, the table and its index go back
// to the size the Idents they hold need; the Idents held stay as they were.
TEST_F(IdentTest, GiveBackShrinksTheTableToItsIdents) {
  for (int i = 0; i < 50000; i++) EnterIdent(("name_" + std::to_string(i)).c_str());
  ASSERT_GE(IdentCapacity(), 50000);
  IdentsGiveBack();  // as many Idents as that: nothing to give back
  EXPECT_GE(IdentCapacity(), 50000);
  ResetIdents();
  Ident a = EnterIdent("alpha");
  Ident b = EnterIdent("beta");
  IdentsGiveBack();
  EXPECT_EQ(IdentCapacity(), kIdentInitialCapacity);
  EXPECT_EQ(Text(a), "alpha");
  EXPECT_EQ(EnterIdent("beta"), b);
  EXPECT_EQ(EnterIdent("alpha"), a);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; i++) names.push_back("again_" + std::to_string(i));
  for (const std::string& n : names) EnterIdent(n.c_str());
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(Text(static_cast<Ident>(b + 1 + i)), names[i]);
}

TEST_F(IdentTest, CountGoesPastSixteenBits) {
  // The Ada parser enters the identifiers of many files before it resets.
  char name[32];
  for (int i = 0; i < 70000; i++) {
    int n = std::snprintf(name, sizeof name, "%c%d", 'a' + i % 26, i);
    ASSERT_EQ(EnterIdent(name, n), i + 2);
  }
  EXPECT_EQ(IdentCount(), 70001);
  EXPECT_EQ(Text(40000), "k39998");
  EXPECT_EQ(EnterIdent("h69999"), 70001);
}

// A name longer than a stored text can be is entered cut to the longest
// one, quietly: it is the same name as its first kMaxStoredLength bytes.
// String memory itself still refuses such a text.
TEST_F(IdentTest, TooLongTextIsEnteredCut) {
  std::string longest(kMaxStoredLength, 'x');
  std::string too_long(kMaxStoredLength + 1, 'y');
  Ident ok = EnterIdent(longest.data(), longest.size());
  EXPECT_EQ(Text(ok), longest);
  Ident count = IdentCount();
  testing::internal::CaptureStderr();
  EXPECT_EQ(EnterIdent((longest + "more").c_str()), ok);
  Ident cut = EnterIdent(too_long.data(), too_long.size());
  std::string quiet = testing::internal::GetCapturedStderr();
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(IdentCount(), count + 1);
  EXPECT_EQ(Text(cut), too_long.substr(0, kMaxStoredLength));
  EXPECT_EQ(EnterIdent(too_long.data(), kMaxStoredLength), cut);

  testing::internal::CaptureStderr();
  StringRef ref = StoreString(too_long.data(), too_long.size());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(StringLength(ref), 0u);
  EXPECT_NE(err.find("65536 characters is longer than 65535"), std::string::npos) << err;
}

TEST_F(IdentTest, CopiesRespectTheBufferSize) {
  Ident id = EnterIdent("hello");
  struct Case {
    size_t size;
    size_t copied;
    const char* text;
  } cases[] = {{1, 0, ""}, {4, 3, "hel"}, {6, 5, "hello"}, {100, 5, "hello"}};
  for (const Case& c : cases) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(CopyIdentText(id, buffer, c.size), c.copied);
    EXPECT_STREQ(buffer, c.text);
    if (c.size < sizeof buffer) { EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer"; }
  }
  char untouched = '#';
  EXPECT_EQ(CopyIdentText(id, &untouched, 0), 0u);
  EXPECT_EQ(untouched, '#');

  StringRef ref = StoreString("abcdef", 6);
  char buffer[4];
  EXPECT_EQ(FetchString(ref, buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(IdentTest, PrintAndListings) {
  std::string long_text(3000, 'q');  // printed whole
  Ident a = EnterIdent("first");
  Ident b = EnterIdent(long_text.c_str());
  EXPECT_EQ(kittest::PrintedBy([&](FILE* f) {
              PrintIdent(f, a);
              PrintIdent(f, b);
            }),
            "first" + long_text);
  EXPECT_EQ(Stdout(DumpIdents), "    1 \n    2 first\n    3 " + long_text + "\n");
}

TEST_F(IdentTest, ResetLeavesTheTableAsFresh) {
  std::vector<Ident> first;
  for (const char* t : {"one", "two", "three"}) first.push_back(EnterIdent(t));
  ResetIdents();
  EXPECT_EQ(IdentCount(), 1);
  EXPECT_EQ(Text(kNoIdent), "");
  // The same texts get the same numbers again; nothing of the old chains remains.
  EXPECT_EQ(EnterIdent("three"), 2);
  EXPECT_EQ(EnterIdent("one"), 3);
  EXPECT_EQ(EnterIdent("two"), 4);
  EXPECT_EQ(IdentCount(), 4);
}

// After one large request the index is far larger than the next requests
// need; each of their resets must still leave no name of theirs behind, so
// that the same names entered in another order get new numbers in that order.
TEST_F(IdentTest, ResetAfterLargeAndSmallRequestsLeavesNoNameBehind) {
  auto name = [](int i) { return "name_" + std::to_string(i); };
  for (int i = 0; i < 20000; i++) EnterIdent(name(i).c_str());
  ResetIdents();
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 100; i++) {
      int n = round % 2 == 0 ? i : 99 - i;
      ASSERT_EQ(EnterIdent(name(n).c_str()), i + 2) << round << " " << n;
    }
    for (int i = 0; i < 100; i++) EXPECT_EQ(Text(i + 2), name(round % 2 == 0 ? i : 99 - i));
    EXPECT_EQ(IdentCount(), 101);
    ResetIdents();
    EXPECT_EQ(IdentCount(), 1);
  }
  EXPECT_EQ(EnterIdent(name(19999).c_str()), 2);
}

TEST_F(IdentTest, EmptyTextSurvivesStringMemoryResetInEitherOrder) {
  ResetIdents();
  ResetStringMemory();
  StringRef filler = StoreString("zz", 2);  // reuses the chunk just given back
  (void)filler;
  EXPECT_EQ(StringLength(IdentStringRef(kNoIdent)), 0u);
  EXPECT_EQ(EnterIdent("", 0), kNoIdent);
  EXPECT_EQ(IdentCount(), 1);
}

TEST_F(IdentTest, StoredTextsHaveALengthPrefixAndEvenPadding) {
  struct Case {
    const char* text;
    size_t length;
    size_t size;
  } cases[] = {{"", 0, 2}, {"a", 1, 4}, {"ab", 2, 4}, {"abc", 3, 6}, {"abcd", 4, 6}, {"abcde", 5, 8}};
  StringRef previous = nullptr;
  size_t previous_size = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(StoredSize(c.length), c.size);
    StringRef ref = StoreString(c.text, c.length);
    uint16_t prefix;
    std::memcpy(&prefix, ref, 2);
    EXPECT_EQ(prefix, c.length);
    EXPECT_EQ(Stored(ref), c.text);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ref) % 2, 0u);
    if (previous) { EXPECT_EQ(ref, previous + previous_size) << c.text; }
    previous = ref;
    previous_size = c.size;
  }
  StringRef ref = StoreString("abc", 3);
  EXPECT_TRUE(CompareString(ref, "abc"));
  EXPECT_TRUE(CompareString(ref, "abcdef"));  // first stored-length bytes
  EXPECT_FALSE(CompareString(ref, "abd"));
}

TEST_F(IdentTest, ChunksHoldTwentyKilobytesAndLongTextsGetTheirOwn) {
  // A fresh chunk takes exactly 20480 / 6 texts of four characters.
  StringRef first = StoreString("abcd", 4);
  StringRef last = first;
  for (size_t i = 1; i < kStringChunkSize / 6; i++) {
    StringRef ref = StoreString("abcd", 4);
    ASSERT_EQ(ref, last + 6) << i;
    last = ref;
  }
  StringRef next = StoreString("abcd", 4);
  EXPECT_TRUE(next < first || next >= first + kStringChunkSize) << "new chunk expected";

  std::string big(20481, 'b');
  StringRef big_ref = StoreString(big.data(), big.size());
  EXPECT_EQ(Stored(big_ref), big);
  StringRef after = StoreString("xy", 2);
  // The long text filled its own chunk; the short one starts another.
  EXPECT_TRUE(after < big_ref || after >= big_ref + StoredSize(big.size()));
  StringRef after2 = StoreString("xy", 2);
  EXPECT_EQ(after2, after + 4);
  EXPECT_EQ(Stored(big_ref), big);

  std::string listing = Stdout(DumpStringMemory);
  EXPECT_NE(listing.find(" xy\n"), std::string::npos);
  char total[32];
  size_t used = (kStringChunkSize / 6 + 1) * 6 + StoredSize(big.size()) + 2 * 4;
  std::snprintf(total, sizeof total, "\n%5zu Bytes\n", used);
  EXPECT_NE(listing.find(total), std::string::npos) << listing.substr(listing.size() - 40);
}

TEST_F(IdentTest, ThousandsOfRequestsUseBoundedMemory) {
  // Each round is one request: a few thousand identifiers over several chunks,
  // a long path-like text, then both resets.
  auto one_request = [](int round) {
    char name[64];
    for (int i = 0; i < 2000; i++) {
      int n = std::snprintf(name, sizeof name, "%c%s_%d_%d", 'a' + i % 26,
                            (i % 3) ? "_variable_name" : "", i, round % 7);
      EnterIdent(name, n);
    }
    std::string path(300 + round % 50, '/');
    EnterIdent(path.c_str());
    std::string huge(25000, 'h');
    StoreString(huge.data(), huge.size());
    Ident count = IdentCount();
    ResetIdents();
    ResetStringMemory();
    return count;
  };
  for (int round = 0; round < 50; round++) one_request(round);
  size_t settled = PoolDirectTotal();
  for (int round = 50; round < 3000; round++) ASSERT_EQ(one_request(round), 2002);
  EXPECT_EQ(PoolDirectTotal(), settled);
  EXPECT_EQ(IdentCount(), 1);
}

}  // namespace
