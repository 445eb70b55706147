#pragma once

// Small numeric helpers of the class library.

inline int Sign(short v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
inline int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
inline int Sign(long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
inline int Sign(double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

inline bool IsEven(unsigned v) { return (v & 1u) == 0; }
inline bool IsOdd(unsigned v) { return (v & 1u) != 0; }

inline short Abs(short v) { return v < 0 ? short(-v) : v; }
inline int Abs(int v) { return v < 0 ? -v : v; }
inline long Abs(long v) { return v < 0 ? -v : v; }
inline double Abs(double v) { return v < 0 ? -v : v; }

#define FOUNDATION_MINMAX(T) \
    inline T Min(T a, T b) { return a < b ? a : b; } \
    inline T Max(T a, T b) { return a > b ? a : b; }
FOUNDATION_MINMAX(short)
FOUNDATION_MINMAX(unsigned short)
FOUNDATION_MINMAX(int)
FOUNDATION_MINMAX(unsigned int)
FOUNDATION_MINMAX(long)
FOUNDATION_MINMAX(unsigned long)
FOUNDATION_MINMAX(double)
#undef FOUNDATION_MINMAX

#define FOUNDATION_RANGE(T) \
    inline T Range(T low, T high, T value) { return value < low ? low : (value > high ? high : value); }
FOUNDATION_RANGE(short)
FOUNDATION_RANGE(int)
FOUNDATION_RANGE(long)
FOUNDATION_RANGE(double)
#undef FOUNDATION_RANGE

int ISqrt(int v);
int IHypot(int a, int b);

double Sqrt(double v);
double Hypot(double a, double b);
double Sin(double v);
double Cos(double v);
double Asin(double v);
double Acos(double v);
double Atan(double v);
double Atan2(double y, double x);
double Ceil(double v);
double Floor(double v);
double Exp(double v);
double Pow(double x, double y);

// Degrees in [0, 360) of the direction (dy, dx); 0 points up (dy -1).
double Angle(int dy, int dx);
double Angle(double dy, double dx);   // both rounded (+0.5) first
// The direction of an angle in degrees.
void AngleDirection(double degrees, double* dy, double* dx);

// The smallest prime-like number >= n (3 for n <= 3), as used for hash tables.
int NextPrime(int n);
