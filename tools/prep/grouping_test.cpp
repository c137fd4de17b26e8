#include "grouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis.h"
#include "findings_test_util.h"

namespace prep {
namespace {

// A reading's stray from its set point: a fixed, well-spread sequence in
// [-1, 1], so that the edges of the scatter are reached.
double stray(int k) { return ((k * 7919) % 101) / 50.0 - 1.0; }

// One stepped loop 0 -> 5 T -> 0 per set point, in measuring order, each
// reading `scatter` K from its set point at most.
std::vector<Point> timeOrdered(const std::vector<double>& setPoints,
                               double scatter) {
  std::vector<Point> points;
  int k = 0;
  for (double t : setPoints) {
    for (int step : {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0}) {
      points.push_back(
          {100 + k, 0, step * 10000.0, t + scatter * stray(k), step * 0.1});
      ++k;
    }
  }
  return points;
}

std::vector<std::size_t> sizes(const Grouping& g) {
  std::vector<std::size_t> out;
  for (const Cluster& c : g.clusters) {
    out.push_back(c.points.size());
  }
  return out;
}

TEST(GroupIsotherms, AsTheOnesWhoMeasuredThem) {
  // A processed table: rows ordered by field, then by temperature, on a
  // grid whose steps alternate between 0.26 and 0.68 K.
  std::vector<double> grid = {2.0};
  for (int i = 1; i < 11; ++i) {
    grid.push_back(grid.back() + (i % 2 == 1 ? 0.26 : 0.68));
  }
  std::vector<Point> table;
  for (int step = 0; step <= 5; ++step) {
    for (double t : grid) {
      table.push_back(
          {static_cast<int>(table.size()) + 2, 0, step * 1000.0, t, step * t});
    }
  }

  struct Case {
    const char* name;
    std::vector<Point> points;
    GroupingMethod method;
    std::size_t isotherms;
    std::size_t rowsEach;
  };

  const Case kCases[] = {
      {"readings 0.25 K around set points 1 K apart",
       timeOrdered({300, 301, 302, 303, 305}, 0.25), GroupingMethod::kHolds, 5,
       11},
      {"set points 0.5 K apart, readings 0.05 K around them",
       timeOrdered({290, 290.5, 291, 291.5}, 0.05), GroupingMethod::kHolds, 4,
       11},
      {"a processed table ordered by field", table, GroupingMethod::kGrid, 11,
       6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Grouping g = groupIsotherms(c.points, {});
    EXPECT_EQ(g.method, c.method);
    EXPECT_EQ(sizes(g), std::vector<std::size_t>(c.isotherms, c.rowsEach));
    EXPECT_TRUE(g.leftOut.empty());
  }
  // The grid's mean temperatures are its own.
  const Grouping g = groupIsotherms(table, {});
  for (std::size_t i = 0; i < grid.size(); ++i) {
    EXPECT_EQ(g.clusters[i].mean, grid[i]);
  }
  // The old rule on demand: a 0.5 K gap merges the 0.26 K steps into
  // pairs.
  GroupingOptions gap;
  gap.gap = 0.5;
  const Grouping merged = groupIsotherms(table, gap);
  EXPECT_EQ(merged.method, GroupingMethod::kGap);
  EXPECT_EQ(sizes(merged), (std::vector<std::size_t>{12, 12, 12, 12, 12, 6}));
}

TEST(GroupIsotherms, AGridNeedsTwoRowsAtEveryTemperatureAndRoomBetweenThem) {
  // Written temperatures with rows at two fields each; the rule holds at
  // its edges (exactly two rows; exactly a grid step apart) and fails
  // just past them.
  const auto table = [](const std::vector<double>& temperatures,
                        std::size_t fields) {
    std::vector<Point> points;
    for (std::size_t f = 0; f < fields; ++f) {
      for (double t : temperatures) {
        points.push_back({static_cast<int>(points.size()) + 2, 0,
                          static_cast<double>(f) * 1000.0, t, t});
      }
    }
    return points;
  };
  const std::vector<double> apart = {10.0, 10.25, 10.5, 11.0};
  std::vector<Point> oneAlone = table(apart, 2);
  oneAlone.push_back({99, 0, 5000.0, 12.0, 1.0});

  struct Case {
    const char* name;
    std::vector<Point> points;
    bool grid;
  };

  const Case kCases[] = {
      {"two rows at each temperature", table(apart, 2), true},
      {"one temperature with one row", oneAlone, false},
      // 0.4 - 0.2 is 0.2 to the last bit, as few differences are.
      {"a step of the grid's least", table({0.2, 0.4, 1.0}, 3), true},
      {"a step under it", table({10.0, 10.19, 10.5}, 3), false},
      {"one row at each", table(apart, 1), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Grouping g = groupIsotherms(c.points, {});
    EXPECT_EQ(g.method == GroupingMethod::kGrid, c.grid);
    if (c.grid) {
      EXPECT_EQ(g.clusters.size() * (c.points.size() / g.clusters.size()),
                c.points.size());
    }
  }
}

// Loops at 5, 10, 15 and 20 K; on its way back up the 10 K loop warms to
// 35 K, through the temperatures of the next two.
std::vector<Point> driftingStudy() {
  std::vector<Point> points;
  int line = 50;
  for (double t : {5.0, 10.0, 15.0, 20.0}) {
    int k = 0;
    for (int step = 10; step >= -10; --step) {
      points.push_back(
          {line++, 0, step * 7000.0, t + 0.01 * stray(k++), step * 0.01});
    }
    for (int step = -9; step <= 10; ++step) {
      const double drift = t == 10.0 && step > 0 ? 2.5 * step : 0.0;
      points.push_back({line++, 0, step * 7000.0, t + drift + 0.01 * stray(k++),
                        step * 0.01});
    }
  }
  return points;
}

TEST(GroupIsotherms, RowsThatDriftOffAreNoPartOfAnyIsotherm) {
  const Grouping g = groupIsotherms(driftingStudy(), {});
  // 41 rows a loop; the 10 K one loses the 10 rows above zero field on its
  // way back up.
  EXPECT_EQ(sizes(g), (std::vector<std::size_t>{41, 31, 41, 41}));
  ASSERT_EQ(g.clusters[1].drift.size(), 1u);
  const LeftOutRun& run = g.clusters[1].drift[0];
  EXPECT_EQ(run.kind, LeftOutRun::Kind::kDrift);
  EXPECT_EQ(run.firstLine(), 50 + 41 + 31);
  EXPECT_EQ(run.lastLine(), 50 + 41 + 40);
  EXPECT_NEAR(run.maxTemperature(), 35.0, 0.02);
  for (const Cluster& c : g.clusters) {
    EXPECT_LT(c.max - c.min, 0.03) << c.mean;
  }
  EXPECT_TRUE(g.leftOut.empty());
}

TEST(GroupIsotherms, TemperatureSweepsAtAHeldFieldAreNone) {
  // Cooled at 100 Oe from 300 K to 5 K, held there while the field steps
  // to 1000 Oe, then warmed: no isotherm, two temperature sweeps.
  std::vector<Point> points;
  int line = 43;
  for (int k = 0; k <= 59; ++k) {
    points.push_back({line++, 0, 99.9, 300.0 - 5.0 * k, 1e-4});
  }
  for (int k = 0; k < 20; ++k) {
    points.push_back({line++, 0, 99.9, 5.0 + 0.001 * stray(k), 1e-4});
  }
  for (int k = 0; k < 20; ++k) {
    points.push_back({line++, 0, 1000.2, 5.0 + 0.001 * stray(k), 1e-3});
  }
  for (int k = 1; k <= 59; ++k) {
    points.push_back({line++, 0, 1000.2, 5.0 + 5.0 * k, 1e-3});
  }
  const Grouping g = groupIsotherms(points, {});
  EXPECT_TRUE(g.clusters.empty());
  ASSERT_EQ(g.leftOut.size(), 2u);
  EXPECT_EQ(g.leftOut[0].kind, LeftOutRun::Kind::kTemperatureSweep);
  EXPECT_EQ(g.leftOut[0].firstLine(), 43);
  EXPECT_EQ(g.leftOut[0].lastLine(), 43 + 79);
  EXPECT_EQ(g.leftOut[1].kind, LeftOutRun::Kind::kTemperatureSweep);
  EXPECT_EQ(g.leftOut[1].lastLine(), line - 1);
}

// What the check makes of the drifting loop: the drift is told, and where
// korvelin, reading the export for 15 K and 20 K, takes drift rows as
// points of those isotherms, that is a problem naming them.
TEST(GroupIsotherms, KorvelinTakesDriftRowsAtTheTemperaturesTheyPass) {
  std::string text =
      "[Data]\nComment,Time,Field (Oe),Temperature (K),Moment (emu)\n";
  int line = 3;
  std::vector<int> lineOf;
  for (const Point& p : driftingStudy()) {
    char row[96];
    std::snprintf(row, sizeof row, ",%d,%.1f,%.4f,%.4f\n", line++, p.field,
                  p.temperature, p.moment);
    text += row;
  }
  const Analysis a = analyseExport(parseExport("drift.dat", text), {});
  ASSERT_EQ(a.clusters.size(), 4u);
  EXPECT_EQ(problemCodes(a), std::set<std::string>{"other-rows"});
  // The drift passes 15 K at 1.4 T (line 76) and 20 K at 2.8 T (line 78).
  EXPECT_EQ(a.clusters[2].korvelin.otherRows, std::vector<int>{76});
  EXPECT_EQ(a.clusters[3].korvelin.otherRows, std::vector<int>{78});
  EXPECT_EQ(findingText(a, "other-rows"),
            "isotherm at 15.00 K: korvelin, asked for 15.000 K, its mean, "
            "also takes 1 row that the isotherm does not hold, as points of "
            "it: line 76 (the drift of the isotherm at 10.00 K)");
  EXPECT_EQ(findingText(a, "temperature-drift"),
            "isotherm at 10.00 K: lines 75-84 (10 rows): the temperature "
            "moves off to 34.995 K while the field sweeps on (0.7 to 7 T); "
            "these rows are left out of the isotherm");
}

}  // namespace
}  // namespace prep
