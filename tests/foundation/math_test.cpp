// Numeric helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "MathUtils.h"

// NextPrime returns the smallest prime not below n and never less than 3, so -5, 0 and 2 all give
// 3. Primes map to themselves, as 97 does. 121 is 11 squared and 122 through 126 are composite, so
// it gives 127.
TEST(MathUtils, NextPrime) {
    struct Case {
        int n, prime;
    } cases[] = {{-5, 3}, {0, 3}, {2, 3}, {3, 3}, {4, 5}, {8, 11}, {9, 11}, {24, 29}, {25, 29}, {10000, 10007},
                 {97, 97}, {121, 127}};
    for (const Case& c : cases)
        EXPECT_EQ(NextPrime(c.n), c.prime) << c.n;
}

// dy=-1 with dx=0 is 0 degrees, and angles grow clockwise: 90 for (0,1), 180 for (1,0) and 270 for
// (0,-1).
TEST(MathUtils, AngleOfDirections) {
    struct Case {
        int dy, dx;
        double degrees;
    } cases[] = {{-1, 0, 0}, {0, 1, 90}, {1, 0, 180}, {0, -1, 270}, {-1, 1, 45}, {1, -1, 225}};
    for (const Case& c : cases)
        EXPECT_NEAR(Angle(c.dy, c.dx), c.degrees, 1e-9) << c.dy << "," << c.dx;
    EXPECT_NEAR(Angle(0.6, -0.6), Angle(1, 0), 1e-9);   // rounded first
}

TEST(MathUtils, AngleDirectionRoundTrips) {
    double dy, dx;
    AngleDirection(0, &dy, &dx);
    EXPECT_EQ(dy, -1.0);
    EXPECT_EQ(dx, 0.0);
    AngleDirection(270, &dy, &dx);
    EXPECT_EQ(dx, -1.0);
    for (double a : {30.0, 135.0, 200.0, 315.0}) {
        AngleDirection(a, &dy, &dx);
        // atan2(-dy,dx) measures counterclockwise from +x, so a heading a maps to 450-a modulo
        // 360; a=30 gives 60.
        EXPECT_NEAR(std::fmod(std::atan2(-dy, dx) * 180 / M_PI + 360, 360.0), std::fmod(450 - a, 360.0), 1e-9) << a;
    }
}

TEST(MathUtils, RoundedRootsAndSmallHelpers) {
    // The roots are rounded: sqrt(15)≈3.87 gives 4 and sqrt(12)≈3.46 gives 3; for the same reason
    // IHypot(1,1), about 1.41, gives 1.
    EXPECT_EQ(ISqrt(15), 4);
    EXPECT_EQ(ISqrt(12), 3);
    EXPECT_EQ(IHypot(3, 4), 5);
    EXPECT_EQ(IHypot(1, 1), 1);
    // Range clamps its third argument into the first two: 11 gives 10, -1 gives 0, and 0.5 is
    // kept.
    EXPECT_EQ(Range(0, 10, 11), 10);
    EXPECT_EQ(Range(0, 10, -1), 0);
    EXPECT_EQ(Range(0.0, 1.0, 0.5), 0.5);
    EXPECT_EQ(Sign(-3L), -1);
    EXPECT_EQ(Sign(0.0), 0);
    EXPECT_EQ(Max(3u, 7u), 7u);
    EXPECT_EQ(Min((short)-2, (short)5), -2);
    EXPECT_TRUE(IsOdd(7));
    EXPECT_TRUE(IsEven(0));
}
