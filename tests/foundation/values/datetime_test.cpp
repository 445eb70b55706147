// Date and time values: normalisation, arithmetic, ordering, texts, streams.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Class.h"
#include "streams/stream_test_util.h"

namespace {

using streams_test::TextInput;
using streams_test::Written;

// Whole thousands of milliseconds move into seconds, truncating toward zero. For example, (1,2500)
// gains 2 seconds and becomes (3,500), and (5,-2300) carries -2 to 3 seconds. The sign that the
// remainder ends with is whatever each case records.
TEST(Date, Normalisation) {
    struct Case {
        int s, ms;
        int seconds, milliseconds;
    };
    const std::vector<Case> cases = {
        {1, 2500, 3, 500},  {0, -1500, -1, 500}, {0, -500, 0, -500}, {5, -300, 5, 300},
        {5, -2300, 3, 300}, {2, 999, 2, 999},    {-3, 1500, -2, 500}, {-3, 0, -3, 0},
        {0, 0, 0, 0},       {0, 1000, 1, 0},     {-1, -999, -1, -999}, {0, INT_MIN, 0 - 2147483, 648},
    };
    for (const Case& c : cases) {
        ET_Date d(c.s, c.ms);
        EXPECT_EQ(d.Seconds(), c.seconds) << c.s << "," << c.ms;
        EXPECT_EQ(d.Milliseconds(), c.milliseconds) << c.s << "," << c.ms;
    }
}

// ET_Date normalises its results while ET_Time keeps the raw sums: (1,600)+(0,600) is (2,200) as a
// Date but (1,1200) as a Time. Division is per component, so 7/2 = 3 and 9/2 = 4.
TEST(DateTime, ArithmeticAndOrdering) {
    EXPECT_EQ(ET_Date(1, 600) + ET_Date(0, 600), ET_Date(2, 200));
    EXPECT_EQ(ET_Time(1, 600) + ET_Time(0, 600), ET_Time(1, 1200));
    EXPECT_EQ(ET_Date(3, 100) - ET_Date(1, 200), ET_Date(2, 100));   // (2, -100) normalised
    EXPECT_EQ(ET_Date(7, 9) / ET_Date(2, 2), ET_Date(3, 4));
    EXPECT_EQ(-ET_Date(2, 5), ET_Date(-2, -5));
    EXPECT_TRUE(ET_Date(1, 999) < ET_Date(2, 0));
    // Time's < needs both parts to be smaller, so (1,999) is not less than (2,0), whereas (1,9) is
    // less than (2,10).
    EXPECT_FALSE(ET_Time(1, 999) < ET_Time(2, 0));
    EXPECT_TRUE(ET_Time(1, 9) < ET_Time(2, 10));
    EXPECT_TRUE(ET_Date(2, 5) >= ET_Date(2, 5));
    EXPECT_FALSE(ET_Date(2, 4) >= ET_Date(2, 5));
    ET_Time t(4, 8);
    EXPECT_EQ((t /= ET_Time(2, 4)), ET_Time(2, 2));
    EXPECT_EQ((t *= ET_Time(3, 3)), ET_Time(6, 6));
    // The compound operators on Time work per component without normalising: (6,6)-(1,10) leaves
    // (5,-4).
    EXPECT_EQ((t -= ET_Time(1, 10)), ET_Time(5, -4));
}

TEST(DateTime, TextsStreamsAndDescriptors) {
    // AsString joins the two parts with a dot and no zero padding, so (3,45) and (3,450) give
    // different texts.
    EXPECT_STREQ(ET_Date(3, 45).AsString(), "3.45");
    EXPECT_STREQ(ET_Date(3, 450).AsString(), "3.450");
    EXPECT_STREQ(ET_Time(5, 7).AsString(), "5.7");
    // Each component is written followed by a space. Reading the text back restores the same
    // values, including the negative milliseconds.
    EXPECT_EQ(Written([](OStream& os) { os << ET_Date(0, -500) << ET_Time(1, 1200); }), "0 -500 1 1200 ");
    TextInput in("0 -500 1 1200 ");
    ET_Date d;
    ET_Time t;
    *in >> d >> t;
    EXPECT_EQ(d, ET_Date(0, -500));
    EXPECT_EQ(t, ET_Time(1, 1200));
    EXPECT_STREQ(ET_Date::Type()->Name(), "Date");
    EXPECT_EQ(ET_Date::Type()->SourceLine(), 53);
    EXPECT_STREQ(ET_Time::Type()->Name(), "Time");
    EXPECT_EQ(ET_Time::Type()->Size(), 8);
    char text[16];
    // Unlike the number descriptors, the Time describer writes its text even when isPointer is
    // true.
    ET_Time::Type()->DescribeInstance(text, sizeof text, &t, 0, true);
    EXPECT_STREQ(text, "1.1200");
}

}  // namespace
