// The DOS runtime's software floating point against the host's IEEE
// hardware, bit for bit: every pair of awkward values, millions of random
// operands, and the loader's coordinate division over its whole range.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <vector>

extern "C" {
// The three comparison routines answer through the sign of an int, which the tests hold against 0
// with the matching operator.
double __adddf3(double, double);
double __subdf3(double, double);
double __muldf3(double, double);
double __divdf3(double, double);
double __floatsidf(int32_t);
int32_t __fixdfsi(double);
double __extendsfdf2(float);
int __gedf2(double, double);
int __gtdf2(double, double);
int __ltdf2(double, double);
}

namespace {

template <typename To, typename From>
To BitCast(From from) {
  static_assert(sizeof(To) == sizeof(From), "same size");
  To to;
  memcpy(&to, &from, sizeof to);
  return to;
}
uint64_t Bits(double d) { return BitCast<uint64_t>(d); }
double FromBits(uint64_t u) { return BitCast<double>(u); }
float SingleFromBits(uint32_t u) { return BitCast<float>(u); }

// The same double, or both NaN (which NaN is of no consequence).
::testing::AssertionResult Same(const char* what, double a, double b, double got, double want) {
  // Bits tell -0.0 from 0.0, which == calls equal; two NaNs may differ in their bits, so they are
  // tested apart.
  if (Bits(got) == Bits(want) || (std::isnan(got) && std::isnan(want)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << "(" << std::hexfloat << a << ", " << b
                                       << ") = " << got << ", hardware " << want;
}

// A xorshift generator with a fixed seed, so a failing run repeats exactly. The state must not be
// zero, which shifts and xors never leave.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

std::vector<double> Awkward() {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,
                           FromBits(1),                    // smallest subnormal
                           FromBits(0x000FFFFFFFFFFFFFu),  // largest subnormal
                           FromBits(0x0010000000000000u),  // smallest normal
                           FromBits(0x0010000000000001u),
                           FromBits(0x001FFFFFFFFFFFFFu),
                           0.5,
                           1.0,
                           FromBits(0x3FF0000000000001u),
                           FromBits(0x3FEFFFFFFFFFFFFFu),
                           1.5,
                           2.0,
                           3.0,
                           0.2,
                           static_cast<double>(0.2f),
                           0x1p-53,
                           0x1.8p-53,
                           0x1p-1074 * 3,
                           3.14159265358979323846,
                           32767.0,
                           401.0,
                           1e300,
                           1e-300,
                           FromBits(0x7FEFFFFFFFFFFFFFu),  // largest finite
                           inf,
                           std::numeric_limits<double>::quiet_NaN()};
  std::vector<double> all;
  for (double v : values) {
    all.push_back(v);
    // Negation adds -0.0 and -infinity: 26 values become 52.
    all.push_back(-v);
  }
  return all;
}

// Random doubles of three kinds: any bit pattern; a pair with exponents
// close together and few fraction bits, where carries, cancellation and
// exact ties are common; and exponents near the ends of the range.
struct Pair {
  double a, b;
};
Pair RandomPair(Random& r) {
  const uint64_t x = r.Next(), y = r.Next(), kind = r.Next() % 3;
  if (kind == 0) return {FromBits(x), FromBits(y)};
  // A bit survives three ANDed draws one time in eight, leaving long runs of zeros.
  const uint64_t sparse = x & y & r.Next();
  if (kind == 1) {
    const uint64_t exp = (x >> 52) & 0x7FF;
    // Moves the biased exponent by -60 to +59; the mask wraps it within 11 bits, so 10 less 60
    // becomes 1998.
    const uint64_t near = (exp + (y % 120) - 60) & 0x7FF;
    return {FromBits((x & 0xFFF0000000000000u) | (sparse & 0xFFFFFFFFFFFFFu)),
            FromBits((y & 0x8000000000000000u) | near << 52 |
                     (r.Next() & r.Next() & 0xFFFFFFFFFFFFFu))};
  }
  const uint64_t high = 0x7FE - (x % 64), low = y % 64;
  // The second exponent lies up to 599 either side of 0x3FF, that of 1.0, so results fall on both
  // sides of overflow and underflow: with exponents 0x7FE and 0x409, a * b overflows while a / b
  // stays finite.
  return {FromBits((x & 0x800FFFFFFFFFFFFFu) | (r.Next() % 2 ? high : low) << 52),
          FromBits((y & 0x800FFFFFFFFFFFFFu) | (r.Next() % 2 ? 0x3FF + x % 600 : 0x3FF - x % 600)
                                                   << 52)};
}

void ExpectArithmetic(double a, double b) {
  ASSERT_TRUE(Same("add", a, b, __adddf3(a, b), a + b));
  ASSERT_TRUE(Same("sub", a, b, __subdf3(a, b), a - b));
  ASSERT_TRUE(Same("mul", a, b, __muldf3(a, b), a * b));
  ASSERT_TRUE(Same("div", a, b, __divdf3(a, b), a / b));
  // With a NaN each host comparison is false, so __gedf2 must be negative, __gtdf2 at most 0 and
  // __ltdf2 at least 0; no one answer suits all three.
  ASSERT_EQ(__gedf2(a, b) >= 0, a >= b) << std::hexfloat << a << " >= " << b;
  ASSERT_EQ(__gtdf2(a, b) > 0, a > b) << std::hexfloat << a << " > " << b;
  ASSERT_EQ(__ltdf2(a, b) < 0, a < b) << std::hexfloat << a << " < " << b;
}

// Nothing stops the loops on a failure, so each bad pair among the 2704 is reported, by its first
// failing operation.
TEST(SoftFloat, ArithmeticAndComparisonOfEveryAwkwardPair) {
  const std::vector<double> values = Awkward();
  for (double a : values)
    for (double b : values) ExpectArithmetic(a, b);
}

TEST(SoftFloat, ArithmeticOfRandomOperands) {
  Random r;
  for (int i = 0; i < 3000000; ++i) {
    const Pair p = RandomPair(r);
    ExpectArithmetic(p.a, p.b);
    // A failed ASSERT returns only from ExpectArithmetic, so without this the loop would run on
    // and could report millions of failures.
    if (HasFatalFailure()) return;
  }
}

TEST(SoftFloat, ConversionsAreExactOrTruncate) {
  // A double holds any int32_t exactly; 0x01000001, 2^24 + 1, is one that a single would round.
  const int32_t ints[] = {0,         1,           -1,         2,          3,    0x7FFFFFFF,
                          INT32_MIN, -0x7FFFFFFF, 0x00FFFFFF, 0x01000001, 32767};
  for (int32_t i : ints) EXPECT_TRUE(Same("int", i, 0, __floatsidf(i), static_cast<double>(i)));
  // Each value truncates into int32_t's range, which keeps the host cast defined:
  // 2147483647.9999998 is above INT32_MAX yet gives 2147483647.
  const double truncated[] = {0.0,
                              -0.0,
                              0.9999999999999999,
                              -0.9999999999999999,
                              1.0,
                              -1.5,
                              2.5,
                              32767.49999999999,
                              -400.99999999999994,
                              2147483647.9999998,
                              -2147483647.9999998,
                              0x1p-1074};
  for (double d : truncated) EXPECT_EQ(__fixdfsi(d), static_cast<int32_t>(d)) << std::hexfloat << d;
  // Out of range and NaN: the 387's and SSE's integer indefinite.
  const double indefinite[] = {2147483648.0, -2147483649.0, 1e300,
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
  // The expected value is written out because the C++ cast of such a value is undefined.
  for (double d : indefinite) EXPECT_EQ(__fixdfsi(d), INT32_MIN) << d;
  EXPECT_EQ(__fixdfsi(-2147483648.0), INT32_MIN);

  Random r;
  for (int i = 0; i < 1000000; ++i) {
    const int32_t n = static_cast<int32_t>(r.Next());
    ASSERT_TRUE(Same("int", n, 0, __floatsidf(n), static_cast<double>(n)));
    // The mask caps the biased exponent at 0x41C, that of 2^29, which also keeps out NaN and
    // infinity.
    const double d = FromBits(r.Next() & 0xC1CFFFFFFFFFFFFFu);  // magnitudes below 2^30
    ASSERT_EQ(__fixdfsi(d), static_cast<int32_t>(d)) << std::hexfloat << d;
    const float f = SingleFromBits(static_cast<uint32_t>(r.Next()));
    ASSERT_TRUE(Same("single", f, 0, __extendsfdf2(f), static_cast<double>(f)));
  }
  // Random bits give a single the exponent 0 only one time in 256. Apart from 0 these become
  // normal doubles, so widening must renormalise them.
  for (uint32_t u = 0; u < 0x00800000; u += 0x1F) {  // subnormal singles
    ASSERT_TRUE(Same("single", 0, 0, __extendsfdf2(SingleFromBits(u)),
                     static_cast<double>(SingleFromBits(u))));
  }
}

// The loader's scaling: each file coordinate, a single, widened and divided
// by the single 0.2, range-checked, truncated. Every 257th single of the
// range it accepts and a little beyond, both signs.
TEST(SoftFloat, CoordinateScalingOverItsWholeRange) {
  // Widening keeps the single's rounding error: the divisor is about 0.20000000298, so 1.0 gives
  // 4.99999993 and truncates to 4, where the double 0.2 would give 5.
  const float divisor = 0.2f;
  const double soft_divisor = __extendsfdf2(divisor);
  uint32_t checked = 0;
  // Bit patterns of positive singles rise with their values, so counting in integers walks the
  // range in order. 81.0 scales to about 405, past the limit of 401.
  for (uint32_t magnitude = 0; magnitude <= 0x42A20000u; magnitude += 257) {  // up to 81.0
    for (uint32_t sign : {0u, 0x80000000u}) {
      const float c = SingleFromBits(magnitude | sign);
      const double want = static_cast<double>(c) / static_cast<double>(divisor);
      const double got = __divdf3(__extendsfdf2(c), soft_divisor);
      ASSERT_TRUE(Same("div", c, divisor, got, want));
      const bool in_range = want > -401.0 && want < 401.0;
      ASSERT_EQ(__gtdf2(got, -401.0) > 0 && __ltdf2(got, 401.0) < 0, in_range) << c;
      if (in_range) {
        ASSERT_EQ(__fixdfsi(got), static_cast<int32_t>(want)) << c;
      }
      ++checked;
    }
  }
  // 4349857 magnitudes with two signs make 8699714 checks; this fails if a changed bound or step
  // thins the sweep.
  EXPECT_GT(checked, 8000000u);
}

}  // namespace
