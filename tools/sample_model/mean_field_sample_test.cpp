#include "mean_field_sample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvelin::sample {
namespace {

// The checks below work from the physics with the standard library's
// functions, not from the model's own arithmetic.
constexpr double kBoltzmann = 1.380649e-23;         // J/K
constexpr double kBohrMagneton = 9.2740100783e-24;  // J/T
constexpr double kMu0 = 1.25663706212e-6;           // T m/A

// N mu0 Ms in tesla: the field at which a plate of reduced magnetisation 1
// cancels the applied field. emu/cm3 is 1e3 A/m.
constexpr double kDemagField =
    kDemagnetisingFactor * kMu0 * kSaturationPerGram * kDensity * 1.0e3;

double brillouin(double x) {
  const double a = (2.0 * kSpinJ + 1.0) / (2.0 * kSpinJ);
  const double b = 1.0 / (2.0 * kSpinJ);
  return a / std::tanh(a * x) - b / std::tanh(b * x);
}

// x with B_J(x) = m, for m well inside (0, 1).
double inverseBrillouin(double m) {
  double lo = 0.0;
  double hi = 1000.0;
  while (hi - lo > 1e-14 * hi) {
    const double mid = 0.5 * (lo + hi);
    (brillouin(mid) < m ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// Entropy per spin in units of kB of spins J with reduced moment m:
// ln Z - x m with Z = sinh(a x) / sinh(b x) and x = B_J^-1(m).
double spinEntropy(double m) {
  if (m == 0.0) {
    return std::log(2.0 * kSpinJ + 1.0);
  }
  const double x = inverseBrillouin(m);
  const double a = (2.0 * kSpinJ + 1.0) / (2.0 * kSpinJ);
  const double b = 1.0 / (2.0 * kSpinJ);
  return std::log(std::sinh(a * x) / std::sinh(b * x)) - x * m;
}

TEST(MeanFieldSample, SpontaneousMagnetisationSaturatesAndVanishesAtCurie) {
  // Far below T_C nearly every spin is aligned: 1 - m is about
  // exp(-3 T_C / ((J + 1) T)) / J, 4e-4 at T_C / 10.
  const double cold = spontaneousMagnetisation(0.1 * kCurieTemperature);
  EXPECT_GT(cold, 0.999);
  EXPECT_LT(cold, 1.0);

  // Just below T_C the mean-field law m^2 = 10/3 (J+1)^2 / ((J+1)^2 + J^2)
  // (1 - T / T_C) holds to first order in 1 - T / T_C.
  const double amplitude = 10.0 / 3.0 * (kSpinJ + 1.0) * (kSpinJ + 1.0) /
                           ((kSpinJ + 1.0) * (kSpinJ + 1.0) + kSpinJ * kSpinJ);
  for (const double reduced : {1e-4, 1e-3}) {
    SCOPED_TRACE(reduced);
    const double m =
        spontaneousMagnetisation(kCurieTemperature * (1.0 - reduced));
    EXPECT_NEAR(m * m / (amplitude * reduced), 1.0, 2.0 * reduced);
  }

  // At and above T_C there is no spontaneous order, and without field no
  // net moment either way.
  for (const double t : {kCurieTemperature, kCurieTemperature + 0.01, 350.0}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(spontaneousMagnetisation(t), 0.0);
    EXPECT_EQ(reducedMagnetisation(0.0, t), 0.0);
  }
}

TEST(MeanFieldSample, FollowsCurieWeissAboveCurie) {
  // Small fields above T_C: m / B = C / (T - T_C + C N mu0 Ms) with the
  // Curie constant C = g (J + 1) muB / (3 kB); the demagnetising field
  // shifts the apparent Curie point down by C N mu0 Ms, about 0.5 K.
  const double curie =
      kLandeG * (kSpinJ + 1.0) * kBohrMagneton / (3.0 * kBoltzmann);
  constexpr double kField = 1e-4;  // T
  for (const double t : {295.0, 300.0, 320.0, 400.0}) {
    SCOPED_TRACE(t);
    const double expected =
        curie / (t - kCurieTemperature + curie * kDemagField) * kField;
    EXPECT_NEAR(reducedMagnetisation(kField, t) / expected, 1.0, 1e-6);
    EXPECT_EQ(reducedMagnetisation(-kField, t),
              -reducedMagnetisation(kField, t));
  }
}

TEST(MeanFieldSample, IsSelfConsistentWheneverTheFieldReachesInside) {
  // Below the domain limit N mu0 Ms m_s the domains cancel the applied
  // field; above it the plate is one domain and m solves the mean-field
  // equation with B_int = B - N mu0 Ms m. Cases near the limit and at the
  // ends of the brackets are where a bisection would stick to an end.
  struct Case {
    double b;  // T
    double t;  // K
  };

  constexpr Case kCases[] = {
      {0.05, 250.0},   // domain state: m_s is 0.53, the limit 0.14 T
      {0.15, 250.0},   // just above the limit
      {1.0, 270.0},    //
      {5.0, 100.0},    // near saturation
      {2.0, 293.99},   // just below T_C
      {2.0, 294.0},    // at T_C: the bracket starts at m = 0
      {0.01, 294.01},  // small field just above T_C
      {5.0, 320.0},    //
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.b << " T, " << c.t << " K");
    const double m = reducedMagnetisation(c.b, c.t);
    const double spontaneous = spontaneousMagnetisation(c.t);
    if (c.b < kDemagField * spontaneous) {
      // Relative, as mu0 here is the measured value, not 4 pi 1e-7.
      EXPECT_NEAR(m / (c.b / kDemagField), 1.0, 1e-8);
      continue;
    }
    const double x =
        kLandeG * kSpinJ * kBohrMagneton / (kBoltzmann * c.t) *
            (c.b - kDemagField * m) +
        3.0 * kSpinJ / (kSpinJ + 1.0) * kCurieTemperature / c.t * m;
    EXPECT_NEAR(brillouin(x), m, 1e-10);
    EXPECT_GE(m, spontaneous);
  }
}

TEST(MeanFieldSample, MaxwellIntegralMatchesTheSpinEntropy) {
  // The exchange field is linear in m and the demagnetising energy does not
  // depend on T, so the entropy is that of free spins with the same
  // moment: S(T, B) = N kB s(max(m, m_s)). Its change from zero field must
  // equal the Maxwell integral of dM/dT over the applied field, which is
  // what korvelin computes from the isotherms.
  const double spinsKb = kSaturationPerGram /  // A m2/kg, per spin g J muB
                         (kLandeG * kSpinJ * kBohrMagneton) * kBoltzmann;

  struct Case {
    double t;  // K
    double b;  // T
  };

  constexpr Case kCases[] = {
      {280.0, 2.0}, {292.0, 1.0}, {296.0, 1.0}, {296.0, 5.0}, {310.0, 3.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.b << " T, " << c.t << " K");
    const double thermodynamic =
        spinsKb * (spinEntropy(reducedMagnetisation(c.b, c.t)) -
                   spinEntropy(spontaneousMagnetisation(c.t)));

    constexpr int kSteps = 4000;  // Simpson on the applied field
    constexpr double kDt = 1e-3;  // K, central difference
    const double h = c.b / kSteps;
    double sum = 0.0;
    for (int i = 0; i <= kSteps; ++i) {
      const double b = h * i;
      const double dmdt = (reducedMagnetisation(b, c.t + kDt) -
                           reducedMagnetisation(b, c.t - kDt)) /
                          (2.0 * kDt);
      const double weight = i == 0 || i == kSteps ? 1.0 : (i % 2 ? 4.0 : 2.0);
      sum += weight * dmdt;
    }
    const double maxwell = kSaturationPerGram * sum * h / 3.0;  // J/(kg K)

    // The integrand has a kink where the field leaves the domain state, so
    // the quadrature agrees to a few parts in 1e4, not to rounding.
    EXPECT_LT(thermodynamic, -0.5);
    EXPECT_NEAR(maxwell, thermodynamic, 1e-3 * std::fabs(thermodynamic));
  }
}

}  // namespace
}  // namespace korvelin::sample
