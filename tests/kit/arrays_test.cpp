// Memory pool, dynamic arrays, integer log2 and source positions.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/arrays.h"
#include "kit/position.h"
#include "kit_util.h"

namespace {

// Each pool test starts from empty free lists and no current piece.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { PoolReset(); }
};

TEST_F(PoolTest, BlocksAreAlignedForPointers) {
  for (size_t size : {1, 3, 4, 5, 12, 17, 62, 63, 64, 65, 100, 1000, 10239, 10240, 20000}) {
    void* b = PoolAlloc(size);
    ASSERT_NE(b, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % kPoolAlignment, 0u) << size;
    std::memset(b, 0xAB, size);  // the whole request is usable (checked by ASan)
  }
}

TEST_F(PoolTest, ExactListsReuseTheLastFreedBlockOfTheRoundedSize) {
  void* a = PoolAlloc(1);
  PoolFree(4, a);
  EXPECT_EQ(PoolAlloc(3), a);  // 1, 3 and 4 all round to the same smallest size

  void* b = PoolAlloc(40);
  void* c = PoolAlloc(40);
  PoolFree(40, b);
  PoolFree(40, c);
  EXPECT_EQ(PoolAlloc(40), c);  // last freed first
  EXPECT_EQ(PoolAlloc(40), b);
  void* d = PoolAlloc(48);  // another size: a fresh block
  EXPECT_NE(d, b);
  EXPECT_NE(d, c);
}

TEST_F(PoolTest, LargerBlocksAreSplitAndTheRestGoesBack) {
  char* big = static_cast<char*>(PoolAlloc(104));
  PoolFree(104, big);
  // 64 is the smallest size of the log2 lists: the 104-byte block serves it and
  // its last 40 bytes go to the exact list for 40.
  EXPECT_EQ(PoolAlloc(64), big);
  EXPECT_EQ(PoolAlloc(40), big + 64);
}

TEST_F(PoolTest, BestFitPrefersExactThenSmallestLargeEnough) {
  char* p160 = static_cast<char*>(PoolAlloc(160));
  char* p136 = static_cast<char*>(PoolAlloc(136));
  char* p144 = static_cast<char*>(PoolAlloc(144));
  char* guard = static_cast<char*>(PoolAlloc(8));
  (void)guard;
  PoolFree(160, p160);
  PoolFree(136, p136);
  PoolFree(144, p144);
  EXPECT_EQ(PoolAlloc(144), p144);  // exact fit, though other blocks come first
  EXPECT_EQ(PoolAlloc(130), p136);  // 130 rounds to 136: exact again
  EXPECT_EQ(PoolAlloc(150), p160);  // 152: only the 160-byte block is large enough
  EXPECT_EQ(PoolAlloc(8), p160 + 152);  // its 8-byte rest
}

TEST_F(PoolTest, EmptyListFallsBackToTheHeadOfAHigherList) {
  char* b = static_cast<char*>(PoolAlloc(304));  // list 8
  PoolFree(304, b);
  EXPECT_EQ(PoolAlloc(100), b);        // list 6 is empty
  EXPECT_EQ(PoolAlloc(200), b + 104);  // the 200-byte rest
}

TEST_F(PoolTest, LargeBlocksComeDirectlyFromTheCLibraryOnlyWhenNothingFits) {
  EXPECT_EQ(PoolDirectTotal(), 0u);
  void* a = PoolAlloc(20000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(PoolDirectTotal(), 20000u);
  PoolFree(20000, a);
  EXPECT_EQ(PoolAlloc(20000), a);
  EXPECT_EQ(PoolDirectTotal(), 20000u);

  // Small blocks are carved from 10240-byte pieces, each piece counted once.
  size_t before = PoolDirectTotal();
  for (int i = 0; i < 10240 / 64; i++) ASSERT_NE(PoolAlloc(64), nullptr);
  EXPECT_LE(PoolDirectTotal() - before, 2 * kPoolPieceSize);
}

TEST_F(PoolTest, SizesNearTheTopOfTheAddressRangeAreRefused) {
  // Rounding and the block header must not wrap such a size into a small one.
  for (size_t size : {SIZE_MAX, SIZE_MAX - 7, SIZE_MAX - 8, SIZE_MAX - 15, SIZE_MAX - 16}) {
    EXPECT_EQ(PoolAlloc(size), nullptr) << size;
    EXPECT_EQ(PoolDirectTotal(), 0u) << size;
  }
  void* b = PoolAlloc(20000);  // the pool goes on serving
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PoolDirectTotal(), 20000u);
}

TEST_F(PoolTest, ResetForgetsFreeBlocksAndTheDirectTotal) {
  void* a = PoolAlloc(20000);
  PoolFree(20000, a);
  PoolReset();
  EXPECT_EQ(PoolDirectTotal(), 0u);
  void* b = PoolAlloc(20000);
  EXPECT_NE(b, a);  // the freed block is no longer on any list
  EXPECT_EQ(PoolDirectTotal(), 20000u);
}

// Regions of which no byte is in use go back to the C library and their
// blocks off the lists (the sanitizer build sees any block left behind);
// a region with a block in use stays as it is.
TEST_F(PoolTest, GiveBackReturnsWhollyFreeRegionsOnly) {
  void* direct = PoolAlloc(20000);
  std::vector<void*> small;
  for (int i = 0; i < 3000; i++) small.push_back(PoolAlloc(24));  // several pieces
  void* kept = small[1500];
  std::memset(kept, 0x5A, 24);
  size_t direct_total = PoolDirectTotal();
  PoolFree(20000, direct);
  for (void* b : small) {
    if (b != kept) PoolFree(24, b);
  }
  EXPECT_GE(PoolGiveBack(), 20000u + 2 * kPoolPieceSize);
  EXPECT_EQ(PoolGiveBack(), 0u);
  EXPECT_EQ(PoolDirectTotal(), direct_total);
  for (int i = 0; i < 24; i++) EXPECT_EQ(static_cast<unsigned char*>(kept)[i], 0x5A) << i;
  // The free blocks that are left, and new ones, serve as before.
  for (int i = 0; i < 3000; i++) std::memset(PoolAlloc(24), 1, 24);
  std::memset(PoolAlloc(20000), 1, 20000);
  PoolFree(24, kept);
}

TEST(ArrayTest, ElementSizesAndCountsFillWholeWords) {
  struct Case {
    int element_size, count, rounded_size, rounded_count;
  } cases[] = {
      {1, 5, 1, 8}, {1, 8, 1, 8}, {2, 5, 2, 6}, {2, 6, 2, 6}, {3, 5, 4, 5},
      {4, 5, 4, 5}, {5, 3, 8, 3}, {6, 3, 8, 3}, {12, 3, 12, 3}, {13, 1, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element_size);
    EXPECT_EQ(ArrayElementSize(c.element_size), c.rounded_size);
    unsigned char* a = nullptr;
    int count = c.count;
    ASSERT_TRUE(MakeArray(&a, &count, c.element_size));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(count, c.rounded_count);
    std::memset(a, 1, static_cast<size_t>(count) * ArrayElementSize(c.element_size));
    FreeArray(&a, &count, c.element_size);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(count, 0);
  }
}

TEST(ArrayTest, ExtendDoublesKeepsContentsAndReleasesTheOldBlock) {
  int* a = nullptr;
  int count = 6;
  ASSERT_TRUE(MakeArray(&a, &count, sizeof(int)));
  for (int i = 0; i < count; i++) a[i] = i * 7;
  int* old = a;
  for (int round = 0; round < 4; round++) ASSERT_TRUE(ExtendArray(&a, &count, sizeof(int)));
  EXPECT_EQ(count, 96);
  for (int i = 0; i < 6; i++) EXPECT_EQ(a[i], i * 7);
  a[95] = 1;  // the whole new count is usable
  EXPECT_EQ(PoolAlloc(6 * sizeof(int)), old);  // the first block went back to the pool
  FreeArray(&a, &count, sizeof(int));
}

TEST(ArrayTest, FailuresAreReportedAndLeaveNoDanglingArray) {
  int* a = nullptr;
  int count = 8;
  ASSERT_TRUE(MakeArray(&a, &count, sizeof(int)));
  a[0] = 42;
  int* kept = a;
  // Doubling past what an int can count fails instead of wrapping.
  count = INT_MAX / 4 + 1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ExtendArray(&a, &count, sizeof(int)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ExtendArray: out of memory\n");
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(kept[0], 42);  // the old block was left alone

  int* b = reinterpret_cast<int*>(1);
  int huge = INT_MAX;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(MakeArray(&b, &huge, sizeof(int)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "MakeArray: out of memory\n");
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(huge, 0);
}

TEST(IntLogTest, FloorOfLog2AndPowers) {
  struct Case {
    unsigned value;
    int log2;
  } cases[] = {{0, 0},    {1, 0},     {2, 1},       {3, 1},          {1023, 9},
               {1024, 10}, {65535, 15}, {65536, 16}, {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
  for (const Case& c : cases) EXPECT_EQ(IntLog2(c.value), c.log2) << c.value;
  for (int n = 0; n < 32; n++) {
    EXPECT_EQ(IntPow2(n), 1u << n);
    EXPECT_EQ(IntLog2(IntPow2(n)), n);
    if (n > 1) { EXPECT_EQ(IntLog2(IntPow2(n) - 1), n - 1); }
  }
}

std::string Printed(SourcePosition p) {
  return kittest::PrintedBy([p](FILE* f) { PrintPosition(f, p); });
}

TEST(PositionTest, PrintsLineAndColumn) {
  EXPECT_EQ(Printed(MakePosition(12, 7)), "  12,  7");
  EXPECT_EQ(Printed(kNoPosition), "   0,  0");
  EXPECT_EQ(Printed(MakePosition(65535, 65535)), "65535,65535");  // both unsigned
  SourcePosition p = MakePosition(3, 4);
  p.w1 = 100;  // the scanners' words are not printed
  EXPECT_EQ(Printed(p), "   3,  4");
}

TEST(PositionTest, ComparesByLineThenColumnOnly) {
  struct Case {
    unsigned la, ca, lb, cb;
    int result;
  } cases[] = {
      {1, 1, 1, 1, 0},  {1, 9, 2, 1, -1},     {2, 1, 1, 9, 1},         {5, 3, 5, 4, -1},
      {5, 4, 5, 3, 1},  {40000, 1, 2, 1, 1},  {1, 40000, 1, 2, 1},     {0, 0, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SourcePosition a = MakePosition(c.la, c.ca), b = MakePosition(c.lb, c.cb);
    a.w1 = 1;
    b.w1 = 2;  // other words never decide
    EXPECT_EQ(ComparePositions(a, b), c.result) << c.la << "," << c.ca << " vs " << c.lb << "," << c.cb;
  }
  SourcePosition none = kNoPosition;
  EXPECT_EQ(none.line_col | static_cast<uint32_t>(none.w1 | none.w2 | none.w3), 0u);
}

}  // namespace
