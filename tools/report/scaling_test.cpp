#include "scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "table_text_test_util.h"

namespace korvelin::report {
namespace {

using tables::RowValues;
using tables::tableText;

// -dS_M = a(T) B^n(T) with n(T) = 1 + (nPeak - 1) exp(-((T - 300) / 4)^2)
// and a(T) = 5 exp(-((T - 300) / 12)^2) + 0.3, rows every 1 K from 270 K to
// 330 K, written and read back as korvelin's table, so every cell is
// rounded to 0.001. Each field's curve peaks near 300 K, where n is largest.
ResultTable powerLawTable(const std::vector<double>& fields, double nPeak,
                          double sign = 1.0) {
  std::vector<RowValues> rows;
  for (int k = 0; k <= 60; ++k) {
    double t = 270.0 + k;
    double x = (t - 300.0) / 4.0;
    double n = 1.0 + (nPeak - 1.0) * std::exp(-x * x);
    double y = (t - 300.0) / 12.0;
    double a = 5.0 * std::exp(-y * y) + 0.3;
    std::vector<double> cells;
    for (double b : fields) {
      cells.push_back(sign * a * std::pow(b, n));
    }
    rows.push_back({t, cells});
  }
  return parseResultTable(tableText(fields, rows));
}

TEST(TransitionOrderTest, PowerLawsGiveBackTheirExponentsAndOrder) {
  struct Case {
    double nPeak;
    double sign;
    TransitionOrder order;
  };
  const Case cases[] = {
      {2.5, 1.0, TransitionOrder::kFirst},
      {1.6, 1.0, TransitionOrder::kSecond},
      // Above 2, but within the slack kept for rounding.
      {2.02, 1.0, TransitionOrder::kSecond},
      // An inverse effect grows with field the same way.
      {2.5, -1.0, TransitionOrder::kFirst},
  };
  const std::vector<double> fields = {1.0, 2.0, 3.0, 5.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nPeak * c.sign);
    ResultTable table = powerLawTable(fields, c.nPeak, c.sign);
    ReportFigures figures = computeFigures(table, {});

    // Every n is the true one up to what rounding each cell by up to
    // 0.0005 can do to it: a relative error of 0.0005 / |cell| in each.
    for (std::size_t j = 1; j < fields.size(); ++j) {
      SCOPED_TRACE(fields[j]);
      ASSERT_TRUE(figures.fields[j].exponents);
      const ExponentCurve& n = *figures.fields[j].exponents;
      EXPECT_EQ(n.lowerField, fields[j - 1]);
      ASSERT_EQ(n.values.size(), table.rows.size());
      for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const TableRow& row = table.rows[r];
        double x = (row.temperature - 300.0) / 4.0;
        double truth = 1.0 + (c.nPeak - 1.0) * std::exp(-x * x);
        double slack = (0.0005 / std::fabs(*row.cells[j]) +
                        0.0005 / std::fabs(*row.cells[j - 1])) /
                       std::log(fields[j] / fields[j - 1]) * 1.01;
        ASSERT_TRUE(n.values[r]);
        EXPECT_NEAR(*n.values[r], truth, slack) << row.temperature;
      }
    }
    EXPECT_FALSE(figures.fields[0].exponents) << "the lowest field";

    OrderFinding finding = findTransitionOrder(figures);
    EXPECT_EQ(finding.order, c.order);
    EXPECT_EQ(finding.gap, OrderGap::kNone);
    ASSERT_TRUE(finding.largest);
    EXPECT_EQ(finding.largest->temperature, 300.0);
    EXPECT_NEAR(finding.largest->value, c.nPeak, 0.002);
  }
}

TEST(TransitionOrderTest, OnlyRowsInsideTheHalfMaximumRangeCount) {
  // Half of 20 at 2 T is met between 295 K and 300 K and between 300 K and
  // 305 K: only the 300 K row lies inside, with n = 1. The tail at 310 K has
  // n = log2(5) = 2.32 and must not make the transition first order.
  ResultTable table = parseResultTable(tableText(
      {1.0, 2.0}, {{290.0, {0.5, 0.6}},
                   {295.0, {4.0, 8.0}},
                   {300.0, {10.0, 20.0}},
                   {305.0, {4.0, 8.0}},
                   {310.0, {0.5, 2.5}}}));
  OrderFinding finding = findTransitionOrder(computeFigures(table, {}));
  EXPECT_EQ(finding.order, TransitionOrder::kSecond);
  ASSERT_TRUE(finding.largest);
  EXPECT_NEAR(finding.largest->value, 1.0, 1e-12);
  EXPECT_EQ(finding.largest->temperature, 300.0);
  EXPECT_EQ(finding.largest->column, 1u);
}

TEST(TransitionOrderTest, UndeterminedWithoutEvidence) {
  struct Case {
    const char* name;
    std::vector<std::optional<double>> fields;
    std::vector<std::vector<double>> cells;  // rows at 300, 302, 304 K
    OrderGap gap;
  };
  const Case cases[] = {
      {"one field", {1.0}, {{1.0}, {2.0}, {1.0}}, OrderGap::kFewerThanTwoFields},
      {"the second field hidden by the heading",
       {1.0, std::nullopt},
       {{1.0, 2.0}, {2.0, 4.0}, {1.0, 2.0}},
       OrderGap::kFewerThanTwoFields},
      {"the higher field zero throughout",
       {1.0, 2.0},
       {{1.0, 0.0}, {2.0, 0.0}, {1.0, 0.0}},
       OrderGap::kNoHalfMaximumRange},
      {"the two fields of opposite sign",
       {1.0, 2.0},
       {{1.0, -2.0}, {2.0, -4.0}, {1.0, -2.0}},
       OrderGap::kNoExponentInRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultTable table;
    table.fields = c.fields;
    double t = 300.0;
    for (const std::vector<double>& cells : c.cells) {
      TableRow row{0, t, {}};
      row.cells.assign(cells.begin(), cells.end());
      table.rows.push_back(row);
      t += 2.0;
    }
    OrderFinding finding = findTransitionOrder(computeFigures(table, {}));
    EXPECT_EQ(finding.order, TransitionOrder::kUndetermined);
    EXPECT_EQ(finding.gap, c.gap);
    EXPECT_FALSE(finding.largest);
  }
}

// A family of curves A(B) f((T - 300) / w(B)), each field with a shape of
// its own, sampled every 0.01 K from 250 K to 350 K without rounding.
using Shape = std::function<double(double)>;

ReportFigures familyFigures(const std::vector<Shape>& shapes) {
  ResultTable table;
  for (std::size_t j = 0; j < shapes.size(); ++j) {
    table.fields.push_back(static_cast<double>(j + 1));
  }
  for (int k = 0; k <= 10000; ++k) {
    double t = 250.0 + k / 100.0;
    TableRow row{0, t, {}};
    for (std::size_t j = 0; j < shapes.size(); ++j) {
      double b = static_cast<double>(j + 1);
      double width = 4.0 + 2.0 * b;
      row.cells.push_back(3.0 * std::pow(b, 0.8) * shapes[j]((t - 300.0) / width));
    }
    table.rows.push_back(row);
  }
  return computeFigures(table, {});
}

double gaussian(double x) { return std::exp(-0.5 * x * x); }

double lorentzian(double x) { return 1.0 / (1.0 + x * x); }

// Lorentzian below the peak, Gaussian above: a lopsided shape.
double lopsided(double x) { return x < 0.0 ? lorentzian(x) : gaussian(x); }

TEST(UniversalCurveTest, OneShapeAtEveryFieldCollapses) {
  // Amplitude and width change with the field but the shape does not: the
  // rescaled curves are one curve, up to the 0.01 K sampling.
  ReportFigures figures = familyFigures({lopsided, lopsided, lopsided});
  for (double level : {0.5, 0.7}) {
    SCOPED_TRACE(level);
    UniversalCollapse collapse = findUniversalCurve(figures, level);
    ASSERT_EQ(collapse.curves.size(), 3u);
    for (const UniversalCurve& u : collapse.curves) {
      EXPECT_EQ(u.gap, UniversalGap::kNone);
      EXPECT_EQ(u.thetas.size(), 10001u);
    }
    ASSERT_TRUE(collapse.spread);
    EXPECT_LT(*collapse.spread, 1e-4);
  }
}

TEST(UniversalCurveTest, DifferentShapesGiveTheirSpread) {
  // A Gaussian and a Lorentzian. On the theta axis each is f(theta x_ref),
  // x_ref where f falls to the level, on both sides alike (both are even).
  // The spread is found here by scanning theta densely over the closed
  // forms, independently of the tables.
  ReportFigures figures = familyFigures({gaussian, lorentzian});
  for (double level : {0.5, 0.7}) {
    SCOPED_TRACE(level);
    double gaussianRef = std::sqrt(-2.0 * std::log(level));
    double lorentzianRef = std::sqrt(1.0 / level - 1.0);
    double expected = 0.0;
    for (int k = -20000; k <= 20000; ++k) {
      double theta = k / 20000.0;
      expected = std::max(expected, std::fabs(gaussian(theta * gaussianRef) -
                                               lorentzian(theta * lorentzianRef)));
    }
    UniversalCollapse collapse = findUniversalCurve(figures, level);
    ASSERT_TRUE(collapse.spread);
    EXPECT_GT(expected, 0.01) << "the shapes must differ visibly";
    EXPECT_NEAR(*collapse.spread, expected, 1e-4);
  }
}

TEST(UniversalCurveTest, ThetaFromTheReferencesAndFieldsLeftOut) {
  // 1 T: a triangle, 0 at 280 K, 10 at 300 K, 0 at 325 K, rows every 2.5 K
  // from 292.5 K: half of 10 is met at 312.5 K above the peak and never
  // below it within the data. 2 T: zero throughout. 3 T: no values.
  ResultTable table;
  table.fields = {1.0, 2.0, 3.0};
  for (double t = 292.5; t <= 340.0; t += 2.5) {
    double v = t <= 300.0 ? 10.0 * (t - 280.0) / 20.0
                          : std::max(0.0, 10.0 * (325.0 - t) / 25.0);
    table.rows.push_back({0, t, {v, 0.0, std::nullopt}});
  }
  UniversalCollapse collapse =
      findUniversalCurve(computeFigures(table, {}), 0.5);
  ASSERT_EQ(collapse.curves.size(), 3u);
  const UniversalCurve& one = collapse.curves[0];
  EXPECT_EQ(one.gap, UniversalGap::kColdSide);
  ASSERT_TRUE(one.references);
  EXPECT_NEAR(one.references->hot.temperature, 312.5, 1e-12);
  // Rows 292.5 .. 297.5 K lie below the peak; then 300 K is theta 0 and
  // 305 K is (305 - 300) / (312.5 - 300).
  EXPECT_FALSE(one.thetas[0] || one.thetas[1] || one.thetas[2]);
  EXPECT_EQ(one.thetas[3], 0.0);
  EXPECT_NEAR(*one.thetas[5], 0.4, 1e-12);
  EXPECT_NEAR(one.ratios[5], 0.8, 1e-12);
  EXPECT_EQ(collapse.curves[1].gap, UniversalGap::kZeroPeak);
  EXPECT_TRUE(collapse.curves[1].thetas.empty());
  EXPECT_EQ(collapse.curves[2].gap, UniversalGap::kNoValues);
  EXPECT_FALSE(collapse.spread);
}

}  // namespace
}  // namespace korvelin::report
