#include "mean_field_sample.h"

#include <cmath>

// Every data set generated from this model is stored or compared byte for
// byte, so the model must give the same bits everywhere: only +, -, *, / and
// exact scalings by powers of two are used (exp included, since library
// transcendentals differ in their last bit), the roots come from a fixed
// number of halvings rather than a tolerance test, and the build turns off
// FMA contraction.

namespace korvelin::sample {
namespace {

constexpr double kBoltzmann = 1.380649e-23;         // J/K
constexpr double kBohrMagneton = 9.2740100783e-24;  // J/T

constexpr double kPi = 3.14159265358979323846;
// 4 pi Ms in gauss equals mu0 Ms in units of 1e-4 T.
constexpr double kMu0Ms =
    4.0 * kPi * kSaturationPerGram * kDensity * 1.0e-4;        // T
constexpr double kDemagField = kDemagnetisingFactor * kMu0Ms;  // T at m = 1

// exp(x) as x = k ln2 + r with |r| <= ln2 / 2, and e^r from its Taylor
// series; ln2 is split so that k ln2 is exact for the k that occur.
double detExp(double x) {
  constexpr double kInvLn2 = 1.4426950408889634;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;  // exact in 32 bits
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  if (x < -700.0) {
    return 0.0;
  }
  const double k = std::floor(x * kInvLn2 + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;
  double sum = 1.0;
  for (int n = 20; n >= 1; --n) {
    sum = 1.0 + sum * r / static_cast<double>(n);
  }
  return std::ldexp(sum, static_cast<int>(k));
}

// coth(y) for y > 0; the series keeps small arguments accurate, where
// (1 + e) / (1 - e) would divide by a difference of nearly equal numbers.
double coth(double y) {
  if (y < 0.05) {
    const double y2 = y * y;
    return 1.0 / y + y * (1.0 / 3.0 -
                          y2 * (1.0 / 45.0 - y2 * (2.0 / 945.0 - y2 / 4725.0)));
  }
  const double e = detExp(-2.0 * y);
  return (1.0 + e) / (1.0 - e);
}

// Brillouin function B_J(x) for x >= 0.
double brillouin(double x) {
  if (x <= 0.0) {
    return 0.0;
  }
  const double a = (2.0 * kSpinJ + 1.0) / (2.0 * kSpinJ);
  const double b = 1.0 / (2.0 * kSpinJ);
  if (x < 1.0e-3) {
    // The two coth terms cancel near zero; the initial slope is exact enough.
    return (kSpinJ + 1.0) / (3.0 * kSpinJ) * x;
  }
  return a * coth(a * x) - b * coth(b * x);
}

// Mean-field residual B_J(x(m)) - m at an applied field of b tesla (>= 0).
double residual(double m, double b, double t) {
  const double zeeman = kLandeG * kSpinJ * kBohrMagneton / (kBoltzmann * t);
  const double exchange = 3.0 * kSpinJ / (kSpinJ + 1.0) * kCurieTemperature / t;
  return brillouin(zeeman * (b - kDemagField * m) + exchange * m) - m;
}

// Root of a residual that is positive at lo and not positive at hi. Eighty
// halvings take any interval within [0, 1] below the spacing of doubles.
template <typename F>
double bisect(F f, double lo, double hi) {
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (f(mid) > 0.0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

}  // namespace

double spontaneousMagnetisation(double t) {
  if (t >= kCurieTemperature) {
    return 0.0;
  }
  // Without applied field and with B_int = 0 only the exchange field acts;
  // the lower bracket stays clear of the trivial root m = 0.
  const double exchange = 3.0 * kSpinJ / (kSpinJ + 1.0) * kCurieTemperature / t;
  return bisect([&](double m) { return brillouin(exchange * m) - m; }, 1.0e-9,
                1.0);
}

double reducedMagnetisation(double b, double t) {
  const double magnitude = std::fabs(b);
  if (magnitude == 0.0) {
    return 0.0;
  }
  const double spontaneous = spontaneousMagnetisation(t);
  const double domainLimit = magnitude / kDemagField;
  double m = domainLimit;
  if (domainLimit > spontaneous) {
    // Single domain: the root lies above the spontaneous value, and below
    // the domain limit, where B_int would reach zero.
    const double hi = domainLimit < 1.0 ? domainLimit : 1.0;
    m = bisect([&](double x) { return residual(x, magnitude, t); }, spontaneous,
               hi);
  }
  return b < 0.0 ? -m : m;
}

double sampleMoment(double fieldOe, double t) {
  return kSampleMass * kSaturationPerGram *
         reducedMagnetisation(fieldOe * 1.0e-4, t);
}

}  // namespace korvelin::sample
