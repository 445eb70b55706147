/*
 * Token streams, token attributes and parse results for the expression grammar tests, with
 * arithmetic whose results wrap modulo the width of unsigned long instead of overflowing.
 */
#pragma once

#include <vector>

namespace calc_test {

struct Attr {
  long value;
  int line;
  int column;
};

// Wrapping arithmetic, so that damaged inputs cannot overflow.
inline long Wrap(unsigned long v) { return static_cast<long>(v); }
inline long Add(long a, long b) { return Wrap(static_cast<unsigned long>(a) + static_cast<unsigned long>(b)); }
inline long Sub(long a, long b) { return Wrap(static_cast<unsigned long>(a) - static_cast<unsigned long>(b)); }
inline long Mul(long a, long b) { return Wrap(static_cast<unsigned long>(a) * static_cast<unsigned long>(b)); }
// A zero divisor gives 0; a divisor of -1 gives 0 - a through wrapping subtraction, so no signed
// division by -1 happens.
inline long Div(long a, long b) { return b == 0 || b == -1 ? Sub(0, b == 0 ? 0 : a) : a / b; }
inline long Pow(long a, long b) {
  long r = 1;
  // A negative exponent gives 1, and at most 64 multiplications are done, so Pow(2, 3) is 8 and
  // huge exponents stay cheap.
  for (long i = 0; i < b && i < 64; ++i) r = Mul(r, a);
  return r;
}

struct Token {
  int code;
  long value;
};

struct Context {
  std::vector<Token> tokens;
  size_t next = 0;        // index of the token after the current one
  Token current{0, 0};
  int reads_past_end = 0;
  std::vector<long> results;
};

}  // namespace calc_test
