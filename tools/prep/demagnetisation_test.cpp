#include "demagnetisation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mean_field_sample.h"

namespace prep {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The solid angle under which the rectangle [x1, x2] x [y1, y2] in a plane
// at height z above the point is seen from it (z > 0).
double solidAngle(double x1, double x2, double y1, double y2, double z) {
  double sum = 0.0;
  for (const auto& [x, sx] : {std::pair{x1, -1.0}, std::pair{x2, 1.0}}) {
    for (const auto& [y, sy] : {std::pair{y1, -1.0}, std::pair{y2, 1.0}}) {
      sum +=
          sx * sy * std::atan(x * y / (z * std::sqrt(x * x + y * y + z * z)));
    }
  }
  return sum;
}

// N of a prism computed another way than the closed form: a prism
// magnetised along c carries a charge of +M on its top face and -M on its
// bottom one, and the field they make at a point inside is
// -M (omega_top + omega_bottom) / 4 pi; N is its mean over the volume,
// taken here by the midpoint rule on an n^3 grid.
double averagedFactor(double a, double b, double c, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double x = (i + 0.5) / n * a - a / 2;
    for (int j = 0; j < n; ++j) {
      const double y = (j + 0.5) / n * b - b / 2;
      for (int k = 0; k < n; ++k) {
        const double z = (k + 0.5) / n * c - c / 2;
        sum +=
            solidAngle(-a / 2 - x, a / 2 - x, -b / 2 - y, b / 2 - y,
                       c / 2 - z) +
            solidAngle(-a / 2 - x, a / 2 - x, -b / 2 - y, b / 2 - y, z + c / 2);
      }
    }
  }
  return sum / (static_cast<double>(n) * n * n) / (4.0 * kPi);
}

TEST(PrismFactor, AgreesWithTheFieldAveragedOverTheVolume) {
  struct Case {
    double a, b, c;
  };

  // The midpoint rule at n = 40 comes within 6e-4 of the converged mean
  // for these shapes (checked at n = 10, 20, 40: the gap shrinks about
  // threefold with each halving); a slip in one term of the closed form
  // moves N by 0.01 or more.
  const Case kCases[] = {
      {1.0, 1.0, 1.0},    {1.0, 1.0, 2.0},  // a square bar, field along it
      {1.0, 2.0, 3.0},                      // three different edges
      {2.0, 2.0, 0.5},                      // a plate, field across it
      {1.98, 1.99, 2.70},                   // an instrument's SAMPLE_SIZE
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.a) + " x " + std::to_string(c.b) + " x " +
                 std::to_string(c.c));
    EXPECT_NEAR(prismDemagnetisingFactor(c.a, c.b, c.c),
                averagedFactor(c.a, c.b, c.c, 40), 1.0e-3);
  }
}

TEST(PrismFactor, CubeSumRuleAndLimits) {
  EXPECT_NEAR(prismDemagnetisingFactor(1.0, 1.0, 1.0), 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(prismDemagnetisingFactor(7.0, 7.0, 7.0), 1.0 / 3.0, 1e-15);

  // The three factors of any prism add up to 1, also far from a cube,
  // where the terms of the closed form are many times the result.
  const double kShapes[][3] = {{1.0, 2.0, 3.0},
                               {1.0, 1.0, 1.0e-6},
                               {1.0, 1.0e4, 3.0},
                               {1.0e-3, 1.0, 1.0e3}};
  for (const auto& e : kShapes) {
    SCOPED_TRACE(std::to_string(e[0]) + " " + std::to_string(e[1]) + " " +
                 std::to_string(e[2]));
    EXPECT_NEAR(prismDemagnetisingFactor(e[0], e[1], e[2]) +
                    prismDemagnetisingFactor(e[1], e[2], e[0]) +
                    prismDemagnetisingFactor(e[2], e[0], e[1]),
                1.0, 1.0e-7);
  }

  // A thin square plate, field across it, tends to 1, with 1 - N of the
  // order t ln(1/t) for a thickness t.
  double previous = 0.0;
  for (double t : {1.0e-1, 1.0e-2, 1.0e-4, 1.0e-6}) {
    SCOPED_TRACE(t);
    const double n = prismDemagnetisingFactor(1.0, 1.0, t);
    EXPECT_GT(n, previous);
    EXPECT_LT(1.0 - n, t * (std::log(1.0 / t) + 1.0));
    EXPECT_GT(1.0 - n, 0.5 * t * std::log(1.0 / t));
    previous = n;
  }

  // A long square rod, field along it, tends to 0 as the end faces grow
  // apart: each then meets only its own field, and N L approaches the
  // energy of a unit square carrying a unit charge, over 2 pi,
  //   (4 ln(1 + sqrt 2) + 4 (1 - sqrt 2) / 3) / (2 pi) = 0.47320...
  const double endFaces = (4.0 * std::log(1.0 + std::sqrt(2.0)) +
                           4.0 * (1.0 - std::sqrt(2.0)) / 3.0) /
                          (2.0 * kPi);
  for (double length : {1.0e2, 1.0e3, 1.0e4}) {
    SCOPED_TRACE(length);
    EXPECT_NEAR(prismDemagnetisingFactor(1.0, 1.0, length) * length, endFaces,
                0.5 * endFaces / length + 1.0e-7);
  }
  // Across a long bar the two transverse factors are equal and share all
  // of 1.
  EXPECT_NEAR(prismDemagnetisingFactor(1.0, 1.0e6, 1.0), 0.5, 1.0e-6);
  EXPECT_NEAR(prismDemagnetisingFactor(1.0, 1.0e3, 1.0), 0.5, 1.0e-3);
}

TEST(InternalField, MatchesTheModelSampleInItsOwnUnits) {
  namespace sample = korvelin::sample;
  // 1 T applied at 280 K to 12.3 mg at 7.90 g/cm3 with N = 0.1. The model
  // works in tesla and reduced magnetisation: B_int = B - N mu0 Ms m, with
  // mu0 Ms = 4 pi * 268 emu/g * 7.90 g/cm3 * 1e-4 T/G = 2.6606 T.
  const double volume = sample::kSampleMass / sample::kDensity;
  for (double t : {250.0, 280.0, 300.0}) {
    SCOPED_TRACE(t);
    const double m = sample::reducedMagnetisation(1.0, t);
    const double mu0Ms =
        4.0 * kPi * sample::kSaturationPerGram * sample::kDensity * 1.0e-4;
    const double expectedTesla = 1.0 - sample::kDemagnetisingFactor * mu0Ms * m;
    EXPECT_NEAR(internalField(1.0e4, sample::sampleMoment(1.0e4, t),
                              sample::kDemagnetisingFactor, volume) *
                    1.0e-4,
                expectedTesla, 1.0e-12);
  }
  // By hand: 4 pi * 0.25 * 0.5 emu / 0.01 cm3 = 157.08 Oe off 1000 Oe.
  EXPECT_NEAR(internalField(1000.0, 0.5, 0.25, 0.01), 842.92, 0.005);
  EXPECT_EQ(internalField(1000.0, 0.5, 0.0, 0.01), 1000.0);
}

TEST(Edges, AcceptedAndRejected) {
  struct Accepted {
    const char* text;
    double a, b, c;
  };

  const Accepted kAccepted[] = {
      {"1.98,1.99,2.70", 1.98, 1.99, 2.70},
      {"(1.98, 1.99, 2.70)", 1.98, 1.99, 2.70},
      {" ( 2 ,3,  4e-1 ) ", 2.0, 3.0, 0.4},
  };
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.text);
    const auto edges = parseEdges(c.text);
    ASSERT_TRUE(edges);
    EXPECT_EQ((*edges)[0], c.a);
    EXPECT_EQ((*edges)[1], c.b);
    EXPECT_EQ((*edges)[2], c.c);
  }
  const char* const kRejected[] = {
      "-0.000319",  // what the real exports hold in SAMPLE_SIZE
      "",           //
      "1.98,1.99",  // two edges
      "1,2,3,4",    // four
      "1,0,3",      // a flat edge has no volume
      "1,-2,3",     //
      "1,2,x",      //
      "(1,2,3",     // unbalanced
      "1,2,3)",     //
      "1 x 2 x 3",  // only commas part them
  };
  for (const char* text : kRejected) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseEdges(text));
  }
  EXPECT_NEAR(prismVolume({1.98, 1.99, 2.70}), 0.01063854, 1e-10);
}

TEST(SampleSize, FoundInTheHeader) {
  struct Case {
    const char* name;
    std::string content;
    int line;
    const char* text;
    bool edges;
  };

  const std::string data =
      "[Data]\nField (Oe),Temperature (K),Moment (emu)\n0,300,0\n1,300,1\n";
  const Case kCases[] = {
      {"the edges, split by the header's commas",
       "[Header]\nINFO,10.1,SAMPLE_MASS\nINFO,(1.98, 1.99, "
       "2.70),SAMPLE_SIZE\n" +
           data,
       3, "(1.98, 1.99, 2.70)", true},
      {"one number, as the real exports hold",
       "[Header]\nINFO,-0.000319,SAMPLE_SIZE\n" + data, 2, "-0.000319", false},
      {"empty", "[Header]\nINFO,,SAMPLE_SIZE\n" + data, 2, "", false},
      {"tab-separated, lower case",
       "[Header]\nINFO\t(1, 2, 3)\tsample_size\n[Data]\nField (Oe)\t"
       "Temperature (K)\tMoment (emu)\n0\t300\t0\n1\t300\t1\n",
       2, "(1, 2, 3)", true},
      {"none", "[Header]\nINFO,10.1,SAMPLE_MASS\n" + data, 0, "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const SampleSize size = findSampleSize(parseExport("x.dat", c.content));
    EXPECT_EQ(size.line, c.line);
    EXPECT_EQ(size.text, c.text);
    EXPECT_EQ(size.edgesMm.has_value(), c.edges);
  }
}

TEST(ResolveDemagnetisation, FactorAndVolumeFromTheOptions) {
  DemagOptions factorAndDensity;
  factorAndDensity.factor = 0.1;
  factorAndDensity.densityGramsPerCm3 = 7.9;
  auto c = resolveDemagnetisation(factorAndDensity, 0.0123);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->factor, 0.1);
  EXPECT_DOUBLE_EQ(c->volumeCm3, 0.0123 / 7.9);
  EXPECT_EQ(c->volumeFrom, "0.0123 g at 7.9 g/cm3");
  // 4 pi 0.1 / 0.001557 cm3 = 807.1 Oe per emu.
  EXPECT_NEAR(c->oerstedPerEmu(), 807.1, 0.05);

  DemagOptions prism;
  prism.prismMm = std::array<double, 3>{1.0, 1.0, 1.0};
  c = resolveDemagnetisation(prism, std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->factor, 1.0 / 3.0, 1e-15);
  EXPECT_DOUBLE_EQ(c->volumeCm3, 1.0e-3);
  EXPECT_EQ(c->factorFrom, "prism 1 x 1 x 1 mm, field along the last edge");
  prism.volumeCm3 = 2.0e-3;  // the measured volume over the edges'
  EXPECT_EQ(resolveDemagnetisation(prism, std::nullopt)->volumeCm3, 2.0e-3);

  EXPECT_FALSE(resolveDemagnetisation({}, 0.01));
}

TEST(ResolveDemagnetisation, Refusals) {
  struct Case {
    const char* message;
    DemagOptions options;
    std::optional<double> mass;
  };

  const std::array<double, 3> cube{1.0, 1.0, 1.0};
  const Case kCases[] = {
      {"give --demag-factor or --demag-prism, not both",
       {0.3, cube, std::nullopt, std::nullopt},
       0.01},
      {"the demagnetising factor 1.2 lies outside 0 to 1",
       {1.2, std::nullopt, std::nullopt, 0.001},
       0.01},
      {"the demagnetising factor -0.1 lies outside 0 to 1",
       {-0.1, std::nullopt, std::nullopt, 0.001},
       0.01},
      {"--demag-factor needs the sample's volume: give --volume CM3 or "
       "--density G_PER_CM3",
       {0.3, std::nullopt, std::nullopt, std::nullopt},
       0.01},
      {"--density needs the sample mass; give --mass",
       {0.3, std::nullopt, 7.9, std::nullopt},
       std::nullopt},
      {"give --volume or --density, not both",
       {0.3, std::nullopt, 7.9, 0.001},
       0.01},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    try {
      (void)resolveDemagnetisation(c.options, c.mass);
      ADD_FAILURE() << "accepted";
    } catch (const PrepError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace prep
