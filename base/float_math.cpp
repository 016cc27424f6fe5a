#include "base/float_math.h"

namespace velmora {

namespace {

constexpr double HalfPi = 1.570796326794896619231321691639751442;
constexpr double QuarterPi = 0.785398163397448309615660845819875721;
constexpr double TwoOverPi = 0.636619772367581343075535053490057448;
// pi/2 split into three parts so that k * part is exact for the small k the
// battle ever needs (Cody and Waite's reduction).
constexpr double HalfPi1 = 1.57079632673412561417e+00;
constexpr double HalfPi2 = 6.07710050630396597660e-11;
constexpr double HalfPi3 = 2.02226624879595063154e-21;

double FloorD(double v) { return __builtin_floor(v); }

// sin and cos on [-pi/4, pi/4]: Taylor series carried well past double
// precision, evaluated with plain multiplies and adds (no contraction).
double SinKernel(double r) {
  const double r2 = r * r;
  double p = 1.0 / 355687428096000.0;  // 1/17!
  p = p * r2 - 1.0 / 1307674368000.0;  // 1/15!
  p = p * r2 + 1.0 / 6227020800.0;     // 1/13!
  p = p * r2 - 1.0 / 39916800.0;       // 1/11!
  p = p * r2 + 1.0 / 362880.0;         // 1/9!
  p = p * r2 - 1.0 / 5040.0;           // 1/7!
  p = p * r2 + 1.0 / 120.0;            // 1/5!
  p = p * r2 - 1.0 / 6.0;              // 1/3!
  return r + r * r2 * p;
}

double CosKernel(double r) {
  const double r2 = r * r;
  double p = -1.0 / 6402373705728000.0;  // 1/18!
  p = p * r2 + 1.0 / 20922789888000.0;   // 1/16!
  p = p * r2 - 1.0 / 87178291200.0;      // 1/14!
  p = p * r2 + 1.0 / 479001600.0;        // 1/12!
  p = p * r2 - 1.0 / 3628800.0;          // 1/10!
  p = p * r2 + 1.0 / 40320.0;            // 1/8!
  p = p * r2 - 1.0 / 720.0;              // 1/6!
  p = p * r2 + 1.0 / 24.0;               // 1/4!
  p = p * r2 - 0.5;                      // 1/2!
  return 1.0 + r2 * p;
}

// Reduces x to r in [-pi/4, pi/4] with x = r + q * pi/2; returns q mod 4.
int Reduce(double x, double& r) {
  const double k = FloorD(x * TwoOverPi + 0.5);
  r = ((x - k * HalfPi1) - k * HalfPi2) - k * HalfPi3;
  const double q = k - 4.0 * FloorD(k * 0.25);
  return static_cast<int>(q);
}

double SinD(double x) {
  double r = 0.0;
  switch (Reduce(x, r)) {
    case 0:
      return SinKernel(r);
    case 1:
      return CosKernel(r);
    case 2:
      return -SinKernel(r);
    default:
      return -CosKernel(r);
  }
}

double CosD(double x) {
  double r = 0.0;
  switch (Reduce(x, r)) {
    case 0:
      return CosKernel(r);
    case 1:
      return -SinKernel(r);
    case 2:
      return -CosKernel(r);
    default:
      return SinKernel(r);
  }
}

// atan on [0, tan(pi/8)]: the alternating series x - x^3/3 + x^5/5 - ...,
// summed from the smallest term up; 24 terms reach far below double epsilon.
double AtanKernel(double x) {
  const double x2 = x * x;
  double sum = 0.0;
  for (int k = 23; k >= 0; --k) {
    const double term = 1.0 / static_cast<double>(2 * k + 1);
    sum = (k % 2 == 0 ? term : -term) + sum * x2;
  }
  return x * sum;
}

double AtanD(double v) {
  const bool negative = v < 0.0;
  double x = negative ? -v : v;
  double base = 0.0;
  if (x > 2.414213562373095048801688724209698079) {  // tan(3pi/8)
    base = HalfPi;
    x = -1.0 / x;
  } else if (x > 0.414213562373095048801688724209698079) {  // tan(pi/8)
    base = QuarterPi;
    x = (x - 1.0) / (x + 1.0);
  }
  const double a = base + AtanKernel(x);
  return negative ? -a : a;
}

}  // namespace

int32_t RoundToInt(float value) {
  if (!(value == value)) return 0;
  const double d = value;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  // Added to 1.5 * 2^52, whose neighbours are whole numbers, the value is
  // rounded to the nearest whole number, ties to even (the shift is even),
  // and taking the shift off again is exact.
  constexpr double Shift = 6755399441055744.0;
  return static_cast<int32_t>((d + Shift) - Shift);
}

float Radians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
}

float SinF(float radians) {
  if (!(radians == radians)) return radians;
  return static_cast<float>(SinD(radians));
}

float CosF(float radians) {
  if (!(radians == radians)) return radians;
  return static_cast<float>(CosD(radians));
}

float AtanF(float value) {
  if (!(value == value)) return value;
  if (value == __builtin_inff()) return static_cast<float>(HalfPi);
  if (value == -__builtin_inff()) return static_cast<float>(-HalfPi);
  if (value == 0.0f) return value;  // keeps the sign of zero
  return static_cast<float>(AtanD(value));
}

}  // namespace velmora
