// Start-up tables: the sine table of the rotations and the green palette
// ramp that the vertex intensities index. The only floating-point code of the
// renderer; the DOS build has no C library, so the sine is our own.
#include "render/tables.h"

#include "driver/scene.h"
#include "hw/hw.h"

int16_t SineTable[640];

namespace {

const double PI = 3.14159265358979323846;
const double TWO_OVER_PI = 6.36619772367581382433e-01;
// pi/2 split for Cody-Waite reduction: the first part has only 33 significant
// bits, so q * PIO2_HIGH is exact for every quadrant count q we meet.
const double PIO2_HIGH = 1.57079632673412561417e+00;
const double PIO2_LOW = 6.07710050650619224932e-11;

// Taylor polynomials on [-pi/4, pi/4], in z = x * x, highest term first. The
// first omitted term is below (pi/4)^19 / 19! < 1e-19, far under the 1e-16
// that double can hold.
const int TERMS = 8;
const double SIN_TERMS[TERMS] = {1.0 / 355687428096000.0,
                                 -1.0 / 1307674368000.0,
                                 1.0 / 6227020800.0,  // 1/17! 1/15! 1/13!
                                 -1.0 / 39916800.0,
                                 1.0 / 362880.0,
                                 -1.0 / 5040.0,  // 1/11! 1/9! 1/7!
                                 1.0 / 120.0,
                                 -1.0 / 6.0};  // 1/5! 1/3!
const double COS_TERMS[TERMS] = {-1.0 / 6402373705728000.0,
                                 1.0 / 20922789888000.0,
                                 -1.0 / 87178291200.0,  // 1/18! 1/16! 1/14!
                                 1.0 / 479001600.0,
                                 -1.0 / 3628800.0,
                                 1.0 / 40320.0,  // 1/12! 1/10! 1/8!
                                 -1.0 / 720.0,
                                 1.0 / 24.0};  // 1/6! 1/4!

// A loop rather than the steps written out: in the DOS build each step is
// two calls into the floating-point runtime.
double Horner(const double* terms, double z) {
  double p = terms[0];
  for (int i = 1; i < TERMS; ++i) p = p * z + terms[i];
  return p;
}

double SinKernel(double x) {
  const double z = x * x;
  return x + x * z * Horner(SIN_TERMS, z);
}

double CosKernel(double x) {
  const double z = x * x;
  return 1.0 - 0.5 * z + z * z * Horner(COS_TERMS, z);
}

// Sine of x plus quarter_turns * pi/2, for |x| up to a few turns. Only
// 32-bit integer conversions are used: 64-bit ones would need library
// routines in the 16-bit build.
double ShiftedSine(double x, int32_t quarter_turns) {
  const double scaled = x * TWO_OVER_PI;
  const int32_t q =
      scaled >= 0 ? static_cast<int32_t>(scaled + 0.5) : -static_cast<int32_t>(0.5 - scaled);
  const double r = (x - q * PIO2_HIGH) - q * PIO2_LOW;
  switch ((q + quarter_turns) & 3) {
    case 0: return SinKernel(r);
    case 1: return CosKernel(r);
    case 2: return -SinKernel(r);
    default: return -CosKernel(r);
  }
}

double Sine(double x) { return ShiftedSine(x, 0); }
double Cosine(double x) { return ShiftedSine(x, 1); }

int16_t RoundToNearest(double v) {
  return static_cast<int16_t>(v >= 0 ? static_cast<int32_t>(v + 0.5)
                                     : -static_cast<int32_t>(0.5 - v));
}

}  // namespace

// Each entry of the first quarter turn is computed from its own angle rather
// than by accumulating a step: no entry lies near a rounding boundary, so
// either way gives the same table, and the direct form leaves nothing to
// drift between the builds. For the same reason the other quarters can be
// copied by sin(pi - x) = sin(x) and sin(pi + x) = -sin(x) (the rounding is
// symmetric about 0): a quarter of the work, which matters on a 386 without
// a coprocessor.
void BuildSineTable() {
  for (int16_t i = 0; i <= 128; ++i) {
    const int16_t s = RoundToNearest(32767.0 * Sine(i * (PI / 256.0)));
    SineTable[i] = SineTable[256 - i] = s;
    SineTable[256 + i] = SineTable[512 - i] = static_cast<int16_t>(-s);
  }
  for (int16_t i = 512; i < 640; ++i) SineTable[i] = SineTable[i - 512];
}

void InitShading() {
  ScreenOff();
  ClearVideoMemory();
  BuildSineTable();
  AngleXY = 0;
  AngleYZ = 0;
  AngleXZ = 128;
  // Green rises from black at entry 1 to 32 at entry 65 and falls again; the
  // vertex intensities 0 to 64 use the rising half. No level lies within
  // 0.004 of a whole number (but entry 1's exact zero), so truncating the
  // double result is safe in both builds.
  for (int16_t i = 1; i <= 128; ++i) {
    const double theta = PI / 2.0 - (i - 1) * (PI / 128.0);
    const double c = Cosine(theta);
    const uint16_t green = static_cast<uint16_t>(static_cast<int32_t>((0 + 10 * c + 120 * c) / 4));
    SetPaletteEntry(static_cast<uint16_t>(i), 0, green, green / 2);
  }
  SetPaletteEntry(0, 0, 0, 0);
  for (uint16_t i = 128; i <= 255; ++i) SetPaletteEntry(i, 0, 0, 0);
  ScreenOn();
}
