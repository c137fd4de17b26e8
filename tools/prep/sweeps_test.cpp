#include "sweeps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isotherms.h"

namespace prep {
namespace {

// Points at 300 K with the given fields (Oe); each moment is the field in
// tesla, so that a point shows where it came from.
std::vector<Point> at(std::initializer_list<double> fields) {
  std::vector<Point> out;
  int line = 10;
  for (double f : fields) {
    out.push_back({line++, 0, f, 300.0, f * 1.0e-4});
  }
  return out;
}

std::vector<double> fieldsOf(const std::vector<SetPoint>& points) {
  std::vector<double> out;
  for (const SetPoint& p : points) {
    out.push_back(p.field);
  }
  return out;
}

TEST(AverageSetPoints, RepeatedReadingsAtOneFieldBecomeOnePoint) {
  // Four readings at each set point of an older export, the field read
  // back within an oersted; a field of 70 kOe allows 3.5 Oe.
  const std::vector<SetPoint> s =
      averageSetPoints(at({0.2, -0.3, 0.1, 0.4, 10000.3, 9999.9, 10000.1,
                           9999.7, 70000.3, 69997.5, 69750.0}));
  // (The readings are on consecutive lines from line 10.)
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].firstLine, 10);
  EXPECT_EQ(s[0].lastLine, 13);
  EXPECT_NEAR(s[0].field, 0.1, 1e-12);
  EXPECT_NEAR(s[1].field, 10000.0, 1e-9);
  EXPECT_NEAR(s[1].moment, 1.0, 1e-12);
  // 2.8 Oe apart at the top: one set point; 250 Oe below it the next.
  EXPECT_EQ(s[2].lastLine - s[2].firstLine, 1);
  EXPECT_EQ(s[3].lastLine, s[3].firstLine);
}

TEST(FindSweeps, SplitsAtTurningPointsButNotAtAnOvershoot) {
  // A virgin curve to 70 kOe that overshoots by 40 Oe, down to -70 kOe
  // with a reading that wavers by 20 Oe on the way, and up again.
  const std::vector<SetPoint> s =
      averageSetPoints(at({0, 20000, 50000, 70040, 70000, 50000, 20000, 20020,
                           0, -20000, -70000, -20000, 0, 20000, 70000}));
  const std::vector<FieldSweep> sweeps = findSweeps(s);

  struct Expected {
    Sweep direction;
    int number;
    double from;
    double to;
  };

  const Expected kExpected[] = {{Sweep::kUp, 1, 0, 70040},
                                {Sweep::kDown, 1, 70040, -70000},
                                {Sweep::kUp, 2, -70000, 70000}};
  ASSERT_EQ(sweeps.size(), 3u);
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sweeps[i].direction, kExpected[i].direction);
    EXPECT_EQ(sweeps[i].number, kExpected[i].number);
    EXPECT_EQ(s[sweeps[i].first].field, kExpected[i].from);
    EXPECT_EQ(s[sweeps[i].last].field, kExpected[i].to);
  }
  // Readings that stay within half an oersted are one set point.
  EXPECT_TRUE(findSweeps(averageSetPoints(at({5, 5.2, 4.9}))).empty());
}

TEST(ChooseBranch, FromZeroFieldUpwardsWhateverTheSweep) {
  // Virgin curve, then a loop: 0 -> 2 T -> -2 T -> 2 T.
  const std::vector<Point> virginAndLoop =
      at({3, 10000, 20000, 10000, 40, -10000, -20000, -10000, -50, 60, 10000,
          20000});
  // A loop without a virgin curve, its rising sweep through 150 Oe, 50 Oe
  // and 250 Oe: 50 Oe is nearest zero.
  const std::vector<Point> loop =
      at({20000, 0, -20000, -150, 50, 250, 80, 10000, 20000});

  struct Case {
    const char* name;
    const std::vector<Point>* points;
    Sweep direction;
    std::optional<int> number;
    BranchStart start;
    std::vector<double> fields;  // written, ascending
  };

  const Case kCases[] = {
      {"the virgin curve first",
       &virginAndLoop,
       Sweep::kUp,
       std::nullopt,
       BranchStart::kAtZero,
       {3, 10000, 20000}},
      // -50 and 60 Oe are zero to korvelin; -50 is nearer.
      {"the loop's rising sweep when asked",
       &virginAndLoop,
       Sweep::kUp,
       2,
       BranchStart::kCrossesZero,
       {-50, 10000, 20000}},
      // The falling sweep from the top ends through zero: walked backwards.
      {"falling, from zero field up",
       &virginAndLoop,
       Sweep::kDown,
       std::nullopt,
       BranchStart::kCrossesZero,
       {40, 10000, 20000}},
      // 80 Oe after 250 Oe goes back down, and korvelin holds 80 at zero.
      {"a loop without a virgin curve",
       &loop,
       Sweep::kUp,
       std::nullopt,
       BranchStart::kCrossesZero,
       {50, 250, 10000, 20000}},
      {"its falling sweep starts at the top",
       &loop,
       Sweep::kDown,
       std::nullopt,
       BranchStart::kCrossesZero,
       {0, 20000}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<SetPoint> s = averageSetPoints(*c.points);
    std::string why;
    const std::optional<Branch> b =
        chooseBranch(s, findSweeps(s), c.direction, c.number, why);
    ASSERT_TRUE(b.has_value()) << why;
    EXPECT_EQ(b->start, c.start);
    EXPECT_EQ(fieldsOf(b->points), c.fields);
  }
}

TEST(ChooseBranch, SaysWhyThereIsNone) {
  const std::vector<SetPoint> s =
      averageSetPoints(at({0, 10000, 20000, 10000, 0}));
  const std::vector<FieldSweep> sweeps = findSweeps(s);
  std::string why;
  EXPECT_FALSE(chooseBranch(s, sweeps, Sweep::kUp, 2, why).has_value());
  EXPECT_EQ(why, "no rising sweep 2 (it has 1)");
  const std::vector<SetPoint> negative =
      averageSetPoints(at({0, -10000, -20000}));
  EXPECT_FALSE(chooseBranch(negative, findSweeps(negative), Sweep::kUp,
                            std::nullopt, why)
                   .has_value());
  EXPECT_EQ(why, "no rising sweep");
  EXPECT_FALSE(chooseBranch(negative, findSweeps(negative), Sweep::kDown,
                            std::nullopt, why)
                   .has_value());
  EXPECT_EQ(why, "no falling sweep reaches 100 Oe");
}

}  // namespace
}  // namespace prep
