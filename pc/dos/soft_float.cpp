// IEEE double arithmetic in software, for a 386 with or without a 387: the
// routines the compiler calls for floating point under -msoft-float. Each is
// correctly rounded to nearest even, so start-up computes exactly what the
// native build's hardware does. Freestanding: also built natively for tests.
#include <stdint.h>

namespace {

const int kExpMax = 0x7FF;
const uint64_t kFractionMask = (uint64_t{1} << 52) - 1;
const uint64_t kHiddenBit = uint64_t{1} << 52;
const uint64_t kDefaultNaN = 0xFFF8000000000000u;  // what the 387 and SSE make
const uint64_t kQuietBit = uint64_t{1} << 51;

uint64_t Bits(double d) {
  uint64_t u;
  __builtin_memcpy(&u, &d, sizeof u);
  return u;
}

double Double(uint64_t u) {
  double d;
  __builtin_memcpy(&d, &u, sizeof d);
  return d;
}

bool Sign(uint64_t u) { return u >> 63; }
int Exponent(uint64_t u) { return static_cast<int>(u >> 52) & kExpMax; }
uint64_t Fraction(uint64_t u) { return u & kFractionMask; }
bool IsNaN(uint64_t u) { return Exponent(u) == kExpMax && Fraction(u) != 0; }

// The significand's top bit carries into the exponent field, so a normalised
// significand passes exp - 1 and a subnormal one exp 0.
uint64_t Pack(bool sign, int exp, uint64_t sig) {
  return (static_cast<uint64_t>(sign) << 63) + (static_cast<uint64_t>(exp) << 52) + sig;
}

// A NaN operand comes back quietened, the first one if both are.
uint64_t PropagateNaN(uint64_t a, uint64_t b) { return (IsNaN(a) ? a : b) | kQuietBit; }

int LeadingZeros(uint64_t u) { return __builtin_clzll(u); }

// Shifts right, folding every bit shifted out into bit 0 (the sticky bit).
uint64_t ShiftRightJam(uint64_t sig, int count) {
  if (count == 0) return sig;
  if (count >= 63) return sig != 0;
  return sig >> count | ((sig << (64 - count)) != 0);
}

// sig holds the significand with its leading bit at bit 62 and ten bits
// below the result's last place; exp is the result's exponent field less one.
uint64_t RoundPack(bool sign, int exp, uint64_t sig) {
  if (exp >= 0x7FD || exp < 0) {
    if (exp < 0) {
      sig = ShiftRightJam(sig, -exp);
      exp = 0;
    } else if (exp > 0x7FD || sig + 0x200 >= uint64_t{1} << 63) {
      return Pack(sign, kExpMax, 0);
    }
  }
  const uint64_t round_bits = sig & 0x3FF;
  sig = (sig + 0x200) >> 10;
  if (round_bits == 0x200) sig &= ~uint64_t{1};  // a tie goes to even
  if (sig == 0) exp = 0;
  return Pack(sign, exp, sig);
}

uint64_t NormalizeRoundPack(bool sign, int exp, uint64_t sig) {
  const int shift = LeadingZeros(sig) - 1;
  return RoundPack(sign, exp - shift, sig << shift);
}

// a + b. The operands are ordered by magnitude, which their bits without the
// sign give; nine spare bits below the significand and the sticky bit of the
// aligned smaller one make the rounding of the sum or difference exact.
uint64_t Add(uint64_t a, uint64_t b) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  if (a << 1 < b << 1) {
    const uint64_t t = a;
    a = b, b = t;
  }
  const bool sign = Sign(a), subtract = Sign(a) != Sign(b);
  int exp_a = Exponent(a), exp_b = Exponent(b);
  if (exp_a == kExpMax) return subtract && exp_b == kExpMax ? kDefaultNaN : a;
  if (subtract && a << 1 == b << 1) return 0;  // an exact zero is +0
  // A subnormal has the smallest normal's exponent, without the hidden bit.
  uint64_t sig_a = (exp_a != 0 ? Fraction(a) | kHiddenBit : Fraction(a)) << 9;
  uint64_t sig_b = (exp_b != 0 ? Fraction(b) | kHiddenBit : Fraction(b)) << 9;
  if (exp_a == 0) exp_a = 1;
  if (exp_b == 0) exp_b = 1;
  sig_b = ShiftRightJam(sig_b, exp_a - exp_b);
  const uint64_t sig = subtract ? sig_a - sig_b : sig_a + sig_b;
  if (sig == 0) return Pack(sign, 0, 0);  // two zeros of one sign
  return NormalizeRoundPack(sign, exp_a, sig);
}

// The 128-bit product's high half, with any bit of the low half folded into
// bit 0; from 32-bit pieces, the widest product a 386 makes.
uint64_t MultiplyJam(uint64_t a, uint64_t b) {
  const uint64_t a_lo = static_cast<uint32_t>(a), a_hi = a >> 32;
  const uint64_t b_lo = static_cast<uint32_t>(b), b_hi = b >> 32;
  const uint64_t lo = a_lo * b_lo, mid1 = a_hi * b_lo, mid2 = a_lo * b_hi;
  uint64_t hi = a_hi * b_hi;
  const uint64_t mid = mid1 + mid2;
  if (mid < mid1) hi += uint64_t{1} << 32;
  const uint64_t low = lo + (mid << 32);
  if (low < lo) ++hi;
  hi += mid >> 32;
  return hi | (low != 0);
}

bool IsZero(uint64_t u) { return u << 1 == 0; }
bool IsInfinity(uint64_t u) { return u << 1 == uint64_t{kExpMax} << 53; }

// A finite, non-zero operand's exponent and significand, the hidden bit at
// bit 52; a subnormal is normalised, its exponent going below 1.
void Unpack(uint64_t u, int& exp, uint64_t& sig) {
  exp = Exponent(u);
  sig = Fraction(u);
  if (exp == 0) {
    const int shift = LeadingZeros(sig) - 11;
    exp = 1 - shift;
    sig <<= shift;
  }
  sig |= kHiddenBit;
}

// a * b or a / b: one routine, since both treat their operands alike.
uint64_t MultiplyOrDivide(uint64_t a, uint64_t b, bool divide) {
  const bool sign = Sign(a) != Sign(b);
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool infinite = IsInfinity(a) || (divide ? IsZero(b) : IsInfinity(b));
  const bool zero = IsZero(a) || (divide ? IsInfinity(b) : IsZero(b));
  if (infinite || zero)
    return infinite && zero ? kDefaultNaN : Pack(sign, infinite ? kExpMax : 0, 0);
  int exp_a, exp_b;
  uint64_t sig_a, sig_b, sig;
  Unpack(a, exp_a, sig_a);
  Unpack(b, exp_b, sig_b);
  int exp;
  if (divide) {
    // Long division a bit at a time: 63 quotient bits, the first one set,
    // and the remainder as the sticky bit.
    exp = exp_a - exp_b + 0x3FE;
    if (sig_a < sig_b) {
      sig_a <<= 1;
      --exp;
    }
    sig = 0;
    for (int i = 0; i < 63; ++i) {
      sig <<= 1;
      if (sig_a >= sig_b) {
        sig_a -= sig_b;
        sig |= 1;
      }
      sig_a <<= 1;
    }
    sig |= sig_a != 0;
  } else {
    exp = exp_a + exp_b - 0x3FF;
    sig = MultiplyJam(sig_a << 10, sig_b << 11);
    if (sig < uint64_t{1} << 62) {
      --exp;
      sig <<= 1;
    }
  }
  return RoundPack(sign, exp, sig);
}

// -1, 0 or 1 as a is below, equal to or above b; 2 when unordered. One
// copy for the comparisons.
[[gnu::noinline]] int Compare(uint64_t a, uint64_t b) {
  if (IsNaN(a) || IsNaN(b)) return 2;
  if (((a | b) << 1) == 0) return 0;  // +0 and -0
  if (a == b) return 0;
  if (Sign(a) != Sign(b)) return Sign(a) ? -1 : 1;
  return (a < b) != Sign(a) ? -1 : 1;
}

}  // namespace

extern "C" {

double __adddf3(double a, double b) { return Double(Add(Bits(a), Bits(b))); }
double __subdf3(double a, double b) { return Double(Add(Bits(a), Bits(b) ^ uint64_t{1} << 63)); }
double __muldf3(double a, double b) { return Double(MultiplyOrDivide(Bits(a), Bits(b), false)); }
double __divdf3(double a, double b) { return Double(MultiplyOrDivide(Bits(a), Bits(b), true)); }

// Exact: every 32-bit integer is a double.
double __floatsidf(int32_t i) {
  if (i == 0) return 0.0;
  const bool sign = i < 0;
  const uint32_t magnitude = sign ? 0u - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
  const int shift = __builtin_clz(magnitude) + 21;
  return Double(Pack(sign, 0x432 - shift, static_cast<uint64_t>(magnitude) << shift));
}

// Truncates toward zero. A NaN or a value out of range gives 80000000h, the
// integer indefinite of the 387 and SSE (as does -2^31 itself).
int32_t __fixdfsi(double d) {
  const uint64_t u = Bits(d);
  const int shift = 0x433 - Exponent(u);
  if (shift >= 53) return 0;
  if (shift <= 21) return INT32_MIN;
  const int32_t magnitude = static_cast<int32_t>((Fraction(u) | kHiddenBit) >> shift);
  return Sign(u) ? -magnitude : magnitude;
}

// Exact: every single is a double.
double __extendsfdf2(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, sizeof u);
  const bool sign = u >> 31;
  int exp = (u >> 23) & 0xFF;
  uint64_t fraction = u & 0x7FFFFF;
  if (exp == 0xFF)
    return Double(Pack(sign, kExpMax, fraction << 29 | (fraction != 0 ? kQuietBit : 0)));
  if (exp == 0) {
    if (fraction == 0) return Double(Pack(sign, 0, 0));
    const int shift = LeadingZeros(fraction) - 40;  // leading bit to bit 23
    fraction = (fraction << shift) & 0x7FFFFF;
    exp = 1 - shift;
  }
  return Double(Pack(sign, exp + 0x380, fraction << 29));
}

// The comparisons' results only need the right sign; unordered counts as
// false for each, so a >= b and a > b can share one answer.
int __gedf2(double a, double b) {
  const int c = Compare(Bits(a), Bits(b));
  return c == 2 ? -1 : c;
}
int __gtdf2(double a, double b) { return __gedf2(a, b); }
int __ltdf2(double a, double b) {
  const int c = Compare(Bits(a), Bits(b));
  return c == 2 ? 1 : c;
}

}  // extern "C"
