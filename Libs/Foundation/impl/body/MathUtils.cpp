// Numeric helpers: rounded roots, angles, primes for hash tables.
#include "MathUtils.h"

#include <cmath>

// Adding 0.5 before truncation rounds to the nearest integer: ISqrt(13) is int(3.61+0.5), which is
// 4.
int ISqrt(int v) { return int(std::sqrt(double(v)) + 0.5); }
int IHypot(int a, int b) { return int(std::hypot(double(a), double(b)) + 0.5); }

double Sqrt(double v) { return std::sqrt(v); }
double Hypot(double a, double b) { return std::hypot(a, b); }
double Sin(double v) { return std::sin(v); }
double Cos(double v) { return std::cos(v); }
double Asin(double v) { return std::asin(v); }
double Acos(double v) { return std::acos(v); }
double Atan(double v) { return std::atan(v); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Ceil(double v) { return std::ceil(v); }
double Floor(double v) { return std::floor(v); }
double Exp(double v) { return std::exp(v); }
double Pow(double x, double y) { return std::pow(x, y); }

// Gives compass degrees with y growing down. For dy=-1, dx=0, atan2(1,0)/pi is 0.5 and
// (0.75-1.5/2)*360 is 0; dx=1 gives 90, dy=1 gives 180 and dx=-1 gives 270.
double Angle(int dy, int dx) {
    double a = (0.75 - (std::atan2(-double(dy), double(dx)) / M_PI + 1.0) / 2.0) * 360.0;
    while (a < 0) a += 360.0;
    return a;
}

double Angle(double dy, double dx) { return Angle(int(dy + 0.5), int(dx + 0.5)); }

// Works as the inverse of Angle. The four axis angles get exact values, and either output pointer
// may be null.
void AngleDirection(double degrees, double* dy, double* dx) {
    double y, x;
    if (degrees == 0 || degrees == 360) {
        y = -1; x = 0;
    } else if (degrees == 90) {
        y = -0.0; x = 1;
    } else if (degrees == 180) {
        y = 1; x = 0;
    } else if (degrees == 270) {
        y = -0.0; x = -1;
    } else {
        double r = (90.0 - degrees) * 2.0 * M_PI / 360.0;
        y = -std::sin(r);
        x = std::cos(r);
    }
    if (dy) *dy = y;
    if (dx) *dx = x;
}

// Tests odd candidates from n upward against odd divisors from 3 to bound. NextPrime(10) checks 11
// with bound 4 and returns it; any n of 3 or less gives 3.
int NextPrime(int n) {
    if (n <= 3) return 3;
    if (n % 2 == 0) n++;
    int bound = int(std::sqrt(double(n))) + 1;   // computed once, from the first candidate
    for (;;) {
        bool divisible = false;
        for (int d = 3; d <= bound; d += 2) {
            if (n % d == 0) {
                divisible = true;
                break;
            }
        }
        if (!divisible) return n;
        n += 2;
    }
}
