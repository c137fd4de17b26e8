#include "temperature_sweeps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "export_file.h"
#include "magnetometer.h"
#include "mean_field_sample.h"
#include "text.h"

namespace prep {
namespace {

// Readings at (field, temperature) on lines 10, 11, ...; the moment is of
// no account for finding sweeps.
std::vector<Point> readings(const std::vector<std::pair<double, double>>& ft) {
  std::vector<Point> points;
  for (const auto& [field, temperature] : ft) {
    const auto k = points.size();
    points.push_back({static_cast<int>(10 + k), static_cast<std::uint32_t>(k), field, temperature, 1.0});
  }
  return points;
}

// "warming 1000 Oe lines 10-14; cooling ..."
std::string summary(const std::vector<TemperatureSweep>& sweeps) {
  std::string text;
  for (const TemperatureSweep& s : sweeps) {
    text += (text.empty() ? "" : "; ") +
            std::string(temperatureDirectionName(s.direction)) + " " +
            format("%.0f", s.field) + " Oe lines " +
            std::to_string(s.firstLine()) + "-" + std::to_string(s.lastLine());
  }
  return text;
}

TEST(FindTemperatureSweeps, SplitByFieldAndWhereTheTemperatureTurns) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> readings;
    const char* sweeps;
  };

  const Case kCases[] = {
      // The warmest reading ends the first sweep.
      {"up and down at one field",
       {{1000, 5},
        {1000, 6},
        {1000, 7},
        {1000, 8},
        {1000, 7.6},
        {1000, 6},
        {1000, 5},
        {1000, 4}},
       "warming 1000 Oe lines 10-13; cooling 1000 Oe lines 14-17"},
      {"a reading 0.3 K back does not turn it",
       {{1000, 5}, {1000, 6}, {1000, 7}, {1000, 6.7}, {1000, 8}, {1000, 9}},
       "warming 1000 Oe lines 10-15"},
      {"an overshoot at the bottom of a cooling sweep",
       {{1000, 10}, {1000, 8}, {1000, 6}, {1000, 4}, {1000, 3.8}, {1000, 4.1}},
       "cooling 1000 Oe lines 10-15"},
      // 150 Oe apart at 4 T is within 0.5 %, 4 Oe apart at 100 Oe within
      // 5 Oe.
      {"two fields, each read back a little off",
       {{40000, 5}, {40150, 6}, {39900, 7}, {100, 5}, {104, 6}, {98, 7}},
       "warming 40017 Oe lines 10-12; warming 101 Oe lines 13-15"},
      {"10 Oe apart at 100 Oe are two fields, too short for sweeps",
       {{100, 5}, {100, 6}, {110, 7}, {110, 8}},
       ""},
      {"an M(H) loop at one temperature",
       {{0, 300}, {1000, 300.1}, {2000, 300}, {1000, 299.9}, {0, 300}},
       ""},
      {"a hold at one field and temperature",
       {{1000, 300}, {1000, 300.1}, {1000, 299.9}, {1000, 300.2}},
       ""},
      {"two readings are no sweep", {{1000, 5}, {1000, 300}}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(findTemperatureSweeps(readings(c.readings), "x.dat")),
              c.sweeps);
  }
}

// A measured export holding a warming and a cooling sweep at 100 Oe, then
// the same at 1000 Oe (the line numbers of the turns found by a separate
// scan of the file for its warmest readings).
TEST(FindTemperatureSweeps, MeasuredExportWithTwoFieldsBothWays) {
  const Analysis a = analyseExport(
      parseExport("dataset4.dat",
                  readFileBytes(std::string(KORVELIN_REAL_DATA) +
                                "/dataset4.dat")),
      {});
  const std::vector<TemperatureSweep>& sweeps = a.temperatureSweeps;
  EXPECT_EQ(summary(sweeps),
            "warming 100 Oe lines 43-1938; cooling 100 Oe lines 1939-3807; "
            "warming 1000 Oe lines 3809-5702; cooling 1000 Oe lines "
            "5703-7572");
  ASSERT_EQ(sweeps.size(), 4u);
  EXPECT_NEAR(sweeps[0].lowest(), 5.0, 0.01);
  EXPECT_NEAR(sweeps[0].highest(), 310.0, 0.02);
}

TEST(TemperatureSweep, MomentBetweenReadingsAndNoneBeyond) {
  // A cooling sweep with two readings at 8 K.
  const TemperatureSweep s = makeSweep("x.dat", {{10, 0, 1000, 10.0, 1.0},
                                                 {11, 1, 1001, 8.0, 2.0},
                                                 {12, 2, 999, 8.0, 2.2},
                                                 {13, 3, 1000, 6.0, 3.0}});
  EXPECT_EQ(s.direction, TemperatureDirection::kCooling);
  EXPECT_EQ(s.field, 1000.0);
  EXPECT_EQ(s.lowest(), 6.0);
  EXPECT_EQ(s.highest(), 10.0);
  EXPECT_EQ(s.medianStep(), 2.0);

  struct Case {
    double t;
    std::optional<double> moment;
  };

  const Case kCases[] = {
      {6.0, 3.0},
      {7.0, 2.55},
      {8.0, 2.1},
      {9.0, 1.55},
      {10.0, 1.0},
      {5.99, std::nullopt},
      {10.01, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.t);
    const std::optional<double> m = s.momentAt(c.t);
    ASSERT_EQ(m.has_value(), c.moment.has_value());
    if (m) {
      EXPECT_NEAR(*m, *c.moment, 1e-12);
    }
  }
}

// Five readings from t0 to t1 at one field.
TemperatureSweep sweepOf(const std::string& path, double field, double t0,
                         double t1, int firstLine) {
  std::vector<Point> points;
  for (int k = 0; k < 5; ++k) {
    points.push_back({firstLine + k, static_cast<std::uint32_t>(k), field,
                      t0 + (t1 - t0) * k / 4.0, 1.0e-3 * field});
  }
  return makeSweep(path, points);
}

// n readings from t0 in steps of dt at one field.
TemperatureSweep ramp(const std::string& path, double field, double t0,
                      double dt, int n) {
  std::vector<Point> points;
  for (int k = 0; k < n; ++k) {
    points.push_back(
        {10 + k, static_cast<std::uint32_t>(k), field, t0 + dt * k, 1.0});
  }
  return makeSweep(path, points);
}

std::vector<double> fieldsOf(const std::vector<TemperatureSweep>& sweeps) {
  std::vector<double> fields;
  for (const TemperatureSweep& s : sweeps) {
    fields.push_back(s.field);
  }
  return fields;
}

TEST(ChooseSweeps, OneSweepAFieldOfOneDirection) {
  const std::vector<TemperatureSweep> all = {
      sweepOf("b.dat", 1000, 5, 300, 10), sweepOf("a.dat", 100, 5, 300, 10),
      sweepOf("a.dat", 100, 300, 5, 20), sweepOf("b.dat", 1000, 300, 5, 20),
      sweepOf("c.dat", 5000, 5, 300, 10)};
  // Warming at three fields, cooling at two.
  SweepChoice choice = chooseSweeps(all, std::nullopt);
  EXPECT_EQ(choice.direction, TemperatureDirection::kWarming);
  EXPECT_TRUE(choice.bothDirections);
  EXPECT_EQ(fieldsOf(choice.sweeps), (std::vector<double>{100, 1000, 5000}));
  EXPECT_TRUE(choice.otherDirectionOnly.empty());

  choice = chooseSweeps(all, TemperatureDirection::kCooling);
  EXPECT_EQ(fieldsOf(choice.sweeps), (std::vector<double>{100, 1000}));
  EXPECT_EQ(choice.otherDirectionOnly, (std::vector<double>{5000}));

  // A tie goes to warming.
  choice = chooseSweeps({all[2], all[0]}, std::nullopt);
  EXPECT_EQ(choice.direction, TemperatureDirection::kWarming);
  EXPECT_EQ(fieldsOf(choice.sweeps), (std::vector<double>{1000}));
  EXPECT_EQ(choice.otherDirectionOnly, (std::vector<double>{100}));

  // korvelin holds fields below 100 Oe as zero, and a negative one has no
  // place in its branch.
  choice = chooseSweeps({sweepOf("d.dat", 50, 5, 300, 10),
                         sweepOf("d.dat", -1000, 5, 300, 20), all[0]},
                        std::nullopt);
  EXPECT_EQ(fieldsOf(choice.sweeps), (std::vector<double>{1000}));
  EXPECT_EQ(fieldsOf(choice.belowField), (std::vector<double>{-1000, 50}));
  EXPECT_FALSE(choice.bothDirections);
}

TEST(ChooseSweeps, Refusals) {
  struct Case {
    const char* name;
    std::vector<TemperatureSweep> sweeps;
    std::optional<TemperatureDirection> wanted;
    const char* file;
    int line;
    const char* message;
  };

  const Case kCases[] = {
      // Zero-field-cooled and field-cooled, both measured on warming.
      {"two warming sweeps at one field",
       {sweepOf("fc7.dat", 100.03, 2, 300, 42),
        sweepOf("zfc7.dat", 100.04, 2, 300, 42)},
       std::nullopt,
       "zfc7.dat",
       42,
       "two warming sweeps at 100 Oe: fc7.dat lines 42-46 and zfc7.dat lines "
       "42-46; convert takes one sweep a field, so leave one out"},
      {"cooling sweeps only, warming asked for",
       {sweepOf("a.dat", 1000, 300, 5, 10)},
       TemperatureDirection::kWarming,
       "a.dat",
       0,
       "no warming temperature sweep at a field of 0.01 T or more"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      (void)chooseSweeps(c.sweeps, c.wanted);
      ADD_FAILURE() << "accepted";
    } catch (const PrepError& e) {
      EXPECT_EQ(e.file(), c.file);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(TemperatureGrid, DefaultFromTheSweeps) {
  // Like the real field-cooled sweeps: 2 to 300 K, most steps 0.5 K. The
  // 0.5 K grid from 2.5 K would give 592 isotherms.
  const TemperatureSweep measured = ramp("fc7.dat", 100.0, 2.0013, 0.4973, 597);
  TemperatureGrid grid = defaultGrid({measured}, 100);
  EXPECT_EQ(grid.step, 5.0);
  EXPECT_EQ(grid.temperatures.front(), 5.0);
  EXPECT_EQ(grid.temperatures.back(), 295.0);
  EXPECT_EQ(grid.temperatures.size(), 59u);
  EXPECT_EQ(grid.note,
            "the sweeps' median step of 0.497 K would give 592 isotherms and "
            "korvelin takes at most 100; every 5 K instead (--temperatures "
            "chooses others)");

  // Two sweeps: the range both cover, 271 to 320 K, at their 1 K step.
  grid = defaultGrid({ramp("a.dat", 1000, 270.3, 1.0, 60),
                      ramp("b.dat", 5000, 250.2, 1.0, 71)},
                     100);
  EXPECT_EQ(grid.step, 1.0);
  EXPECT_EQ(grid.temperatures.front(), 271.0);
  EXPECT_EQ(grid.temperatures.back(), 320.0);
  EXPECT_EQ(grid.temperatures.size(), 50u);
  EXPECT_EQ(grid.note, "");

  EXPECT_THROW(defaultGrid({sweepOf("a.dat", 1000, 5, 100, 10),
                            sweepOf("b.dat", 5000, 150, 300, 10)},
                           100),
               PrepError);
}

TEST(TemperatureGrid, FromLowHighStep) {
  const TemperatureGrid grid = gridFrom(270.0, 300.0, 2.5, 100);
  ASSERT_EQ(grid.temperatures.size(), 13u);
  EXPECT_EQ(grid.temperatures[1], 272.5);
  EXPECT_EQ(grid.temperatures.back(), 300.0);
  // 0.1 does not add up to 0.3 in binary; each value is taken from LOW.
  EXPECT_EQ(gridFrom(0.1, 0.3, 0.1, 100).temperatures.size(), 3u);

  struct Case {
    double low, high, step;
    const char* message;
  };

  const Case kCases[] = {
      {2.0, 300.0, 0.5,
       "2:300:0.5 gives 597 temperatures; korvelin takes at most 100"},
      {300.0, 270.0, 1.0, "the temperatures need 0 < LOW <= HIGH and STEP > 0"},
      {0.0, 10.0, 1.0, "the temperatures need 0 < LOW <= HIGH and STEP > 0"},
      {5.0, 10.0, 0.0, "the temperatures need 0 < LOW <= HIGH and STEP > 0"},
      {5.0, 5.5, 1.0,
       "one temperature only; korvelin's table needs two isotherms"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    try {
      (void)gridFrom(c.low, c.high, c.step, 100);
      ADD_FAILURE() << "accepted";
    } catch (const PrepError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(BuildIsotherms, OriginThenRisingFieldsWithoutExtrapolation) {
  // The 4 T sweep starts at 10 K: at 5 K it is left out.
  const std::vector<TemperatureSweep> sweeps = {
      makeSweep("a.dat", {{40, 0, 1000, 5.0, 0.5},
                          {41, 1, 1000, 100.0, 0.4},
                          {42, 2, 1000, 300.0, 0.1}}),
      makeSweep("b.dat", {{60, 0, 40000, 10.0, 2.0},
                          {61, 1, 40000, 50.0, 1.9},
                          {62, 2, 40000, 300.0, 1.0}})};
  const std::vector<SweepIsotherm> isotherms = buildIsotherms(sweeps, {5, 60});
  ASSERT_EQ(isotherms.size(), 2u);

  const SweepIsotherm& cold = isotherms[0];
  EXPECT_EQ(cold.temperature, 5.0);
  ASSERT_EQ(cold.points.size(), 2u);
  EXPECT_EQ(cold.points[0].field, 0.0);
  EXPECT_EQ(cold.points[0].moment, 0.0);
  EXPECT_EQ(cold.points[0].line, 0);
  EXPECT_EQ(cold.points[1].field, 1000.0);
  EXPECT_EQ(cold.points[1].moment, 0.5);
  EXPECT_EQ(cold.points[1].line, 40);
  EXPECT_EQ(cold.leftOut, std::vector<double>{40000});

  const SweepIsotherm& warm = isotherms[1];
  ASSERT_EQ(warm.points.size(), 3u);
  EXPECT_TRUE(warm.leftOut.empty());
  // 60 K: 0.5 + (55 / 95)(0.4 - 0.5) at 1 kOe, nearest line 41 (100 K);
  // 1.9 + (10 / 250)(1.0 - 1.9) at 4 T, nearest line 61 (50 K).
  EXPECT_NEAR(warm.points[1].moment, 0.5 - 0.1 * 55.0 / 95.0, 1e-15);
  EXPECT_EQ(warm.points[1].line, 41);
  EXPECT_EQ(warm.points[2].field, 40000.0);
  EXPECT_NEAR(warm.points[2].moment, 1.9 - 0.9 * 10.0 / 250.0, 1e-15);
  EXPECT_EQ(warm.points[2].line, 61);
  for (const Point& p : warm.points) {
    EXPECT_EQ(p.temperature, 60.0);
  }
}

// The model sample measured as a magnetometer records field-held sweeps:
// warming from 270 to 320 K in 1 K steps at four fields, readings 0.05 K
// and 0.8 Oe off their set points, the moment with its noise. The
// isotherms read off them at 2.5 K steps (between the readings) must give
// the model's own moment within what linear interpolation can miss,
// (h^2 / 8) max |M''| over the readings around, plus the noise and the
// field's stray.
TEST(BuildIsotherms, ModelSweepsGiveTheModelsIsotherms) {
  namespace sample = korvelin::sample;
  sample::SplitMix64 rng(0x7377656570ULL);
  double clock = 0.0;
  const double kFields[] = {5000.0, 10000.0, 20000.0, 50000.0};
  std::vector<TemperatureSweep> sweeps;
  int line = 1;
  for (double field : kFields) {
    std::vector<double> setPoints(51, field);
    const std::vector<sample::Reading> measured = sample::measureIsotherm(
        setPoints, [](std::size_t k) { return 270.0 + static_cast<double>(k); },
        rng, clock);
    std::vector<Point> points;
    for (const sample::Reading& r : measured) {
      points.push_back(
          {line++, static_cast<std::uint32_t>(points.size()), r.field, r.temperature, r.moment});
    }
    const std::vector<TemperatureSweep> found =
        findTemperatureSweeps(points, "model.dat");
    ASSERT_EQ(found.size(), 1u);
    sweeps.push_back(found.front());
  }
  const TemperatureGrid grid = gridFrom(272.5, 317.5, 2.5, 100);
  const std::vector<SweepIsotherm> isotherms =
      buildIsotherms(sweeps, grid.temperatures);
  ASSERT_EQ(isotherms.size(), 19u);
  for (const SweepIsotherm& iso : isotherms) {
    ASSERT_EQ(iso.points.size(), 5u);
    for (std::size_t j = 1; j < iso.points.size(); ++j) {
      const Point& p = iso.points[j];
      const TemperatureSweep& s = sweeps[j - 1];
      SCOPED_TRACE(format("%g K", iso.temperature) + format(" %g Oe", p.field));
      // The readings around the temperature.
      const auto above = std::lower_bound(
          s.byTemperature.begin(), s.byTemperature.end(), iso.temperature,
          [](const Point& r, double t) { return r.temperature < t; });
      const double t0 = (above - 1)->temperature;
      const double t1 = above->temperature;
      const double h = t1 - t0;
      double curvature = 0.0;
      for (double t = t0; t <= t1 + 1e-9; t += h / 4.0) {
        const double d = 0.05;
        curvature = std::max(curvature,
                             std::fabs(sample::sampleMoment(p.field, t + d) -
                                       2.0 * sample::sampleMoment(p.field, t) +
                                       sample::sampleMoment(p.field, t - d)) /
                                 (d * d));
      }
      const double exact = sample::sampleMoment(p.field, iso.temperature);
      // The model's noise is at most 3.47 of its standard error.
      const double noise = 3.5 * (std::fabs(exact) * 1.0e-4 + 2.0e-6);
      const double stray =
          std::fabs(sample::sampleMoment(p.field + 0.8, iso.temperature) -
                    sample::sampleMoment(p.field - 0.8, iso.temperature));
      EXPECT_NEAR(p.moment, exact,
                  1.5 * h * h / 8.0 * curvature + noise + stray);
    }
  }
}

}  // namespace
}  // namespace prep
