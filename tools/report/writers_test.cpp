// The text summary, the CSV and the two SVG plots, on one small table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axis_ticks.h"
#include "scaling.h"
#include "table_text_test_util.h"
#include "csv_summary.h"
#include "svg_plot.h"
#include "text_summary.h"

namespace korvelin::report {
namespace {

using tables::tableText;

// At 1 T the curve falls to half its peak on both sides; at 2 T it does not
// on the cold side, so its width, RCP and RC are lower bounds; 150 T is
// hidden by the heading and its last cell is asterisks.
const char* const kTable =
    " T/B             1.00         2.00        *****\r\n"
    " 290.000         .500        4.000         .100\r\n"
    " 292.500        2.000        5.000         .200\r\n"
    " 295.000        4.000        6.000         .300\r\n"
    " 297.500        1.000        2.000  ***********\r\n";

SummarySource summaryOf(const std::string& name, const ResultTable& table,
                        const ReportFigures& figures,
                        const OrderFinding* order = nullptr,
                        const UniversalCollapse* universal = nullptr) {
  SummarySource s;
  s.tableName = name;
  s.table = &table;
  s.figures = &figures;
  s.order = order;
  s.universal = universal;
  return s;
}

struct Fixture {
  ResultTable table = parseResultTable(kTable);
  ReportFigures figures = computeFigures(table, {3.0, 10.0});
  OrderFinding order = findTransitionOrder(figures);
  UniversalCollapse universal = findUniversalCurve(figures, 0.5);
  SummarySource source() const {
    return summaryOf("run&1/KORVELIN.dat", table, figures, &order, &universal);
  }
};

TEST(TextSummaryTest, AlignsFiguresMarksBoundsAndListsNotes) {
  Fixture f;
  // Checked by hand: at 1 T half the peak (2) is met exactly at 292.5 K and
  // at 295 + 2.5 x 2/3 K; the best 3 K window, 293.2..296.2 K, has equal
  // ends (2.56) and a mean of 3.28. At 2 T the curve stays above 3 down to
  // 290 K. The hidden field rises to its last value, so its hot side is open.
  EXPECT_EQ(formatTextSummary(f.source()),
            "Figures of merit from run&1/KORVELIN.dat\n"
            "  4 rows from 290.000 K to 297.500 K, 3 target fields\n"
            "\n"
            "      B        peak  T(peak)  T(half) cold  T(half) hot    FWHM"
            "     RCP      RC    TEC(3 K)   TEC(10 K)      n\n"
            "      T  J·kg⁻¹·K⁻¹        K             K            K       K"
            "  J·kg⁻¹  J·kg⁻¹  J·kg⁻¹·K⁻¹  J·kg⁻¹·K⁻¹      1\n"
            "   1.00       4.000  295.000       292.500      296.667   4.167"
            "   16.67   12.50       3.280           -      -\n"
            "   2.00       6.000  295.000      <290.000      296.875  >6.875"
            "  >41.25  >33.44       5.520           -  0.585\n"
            "  *****       0.300  295.000       291.250     >295.000  >3.750"
            "   >1.12   >0.84       0.240           -      -\n"
            "\n"
            "transition order: first (largest n inside a half-maximum range: "
            "3.000 at 290.000 K, 2.00 T against 1.00 T; first order above "
            "2.05)\n"
            "universal curve: undetermined (level 0.5): fewer than two fields "
            "reach the level on both sides\n"
            "  left out, staying above 0.5 × |peak| below the peak within the "
            "data: 2.00 T\n"
            "  left out, staying above 0.5 × |peak| above the peak within the "
            "data: ***** T\n"
            "\n"
            "peak: the extremum of -ΔS_M of largest magnitude, with its sign "
            "(below zero:\n"
            "an inverse effect). FWHM: width at half the peak's magnitude, "
            "crossings\n"
            "interpolated linearly. RCP = |peak| × FWHM. RC = ∫|ΔS_M| dT "
            "between the two\n"
            "half-maximum temperatures. TEC(ΔT): largest mean of |ΔS_M| over a "
            "ΔT-wide\n"
            "window inside the data. n = d ln|ΔS_M| / d ln B against the next "
            "lower field,\n"
            "at this field's peak temperature.\n"
            "< >: the curve does not fall to half its peak within the data on "
            "that side;\n"
            "the end of the data is shown, and FWHM, RCP and RC are lower "
            "bounds.\n"
            "The transition is first order when n exceeds 2.05 at a row inside "
            "that field's\n"
            "half-maximum range (n overshooting 2 marks it), else second "
            "order.\n"
            "Universal curve: theta = -1 and 1 where a field's curve falls to "
            "level × peak\n"
            "below and above it; spread: the largest difference of ΔS_M / peak "
            "between\n"
            "two fields at one theta.\n"
            "\n"
            "Notes:\n"
            "  field ***** T: 1 of 4 cells missing (asterisks or never "
            "written); the curve runs through the others\n"
            "  no TEC(10 K) at 1.00, 2.00, ***** T: the data span less than "
            "10 K\n");
}

TEST(TextSummaryTest, SaysWhenThereIsNothingToMeasure) {
  ResultTable table = parseResultTable(" T/B    \r\n");
  ReportFigures figures = computeFigures(table, {3.0});
  SummarySource source;
  source.tableName = "KORVELIN.dat";
  source.table = &table;
  source.figures = &figures;
  source.controlName = "KORVELIN.inp";
  source.mass = 0.0123;
  std::string text = formatTextSummary(source);
  EXPECT_NE(text.find("  no data rows, 0 target fields\n"
                      "  sample mass 0.0123 g and target fields from "
                      "KORVELIN.inp\n\n"
                      "  the table has no target fields\n"),
            std::string::npos)
      << text;
}

// 1 T dips below zero after its peak; 2 T is an inverse effect that rises
// above zero; 3 T is zero throughout.
const char* const kSignsTable =
    " T/B             1.00         2.00         3.00\r\n"
    " 290.000        1.000       -6.000         .000\r\n"
    " 292.500        4.000       -2.000         .000\r\n"
    " 295.000       -1.500        1.250         .000\r\n";

TEST(TextSummaryTest, NamesTheOtherExtremumOfACurveOfBothSigns) {
  // Half of 4 is met at 290 + 2.5 x 1/3 K and 292.5 + 2.5 x 2/5.5 K; half of
  // -6 at 290 + 2.5 x 3/4 K, the cold side being the end of the data.
  ResultTable table = parseResultTable(kSignsTable);
  ReportFigures figures = computeFigures(table, {});
  std::string text =
      formatTextSummary(summaryOf("KORVELIN.dat", table, figures));
  for (const char* line :
       {"  1.00       4.000  292.500       290.833      293.409",
        "  2.00      -6.000  290.000      <290.000      291.875",
        "  field 1.00 T: -ΔS_M changes sign; the peak 4.000 is the larger "
        "extremum, the other is -1.500 at 295.000 K\n",
        "  field 2.00 T: -ΔS_M changes sign; the peak -6.000 is the larger "
        "extremum, the other is 1.250 at 295.000 K\n",
        "  field 3.00 T: -ΔS_M is zero throughout, so no FWHM, RCP or RC\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST(TextSummaryTest, ScalingLinesGiveTheEvidence) {
  // Two straight-sided peaks sharing their half-maximum temperatures, 290 K
  // and 310 K; 2 T bulges at 295 K (14 of 16 against 7.5 of 10 at 1 T):
  // ratios 0.875 and 0.75 at theta -0.5 differ by 0.125, and n there is
  // log2(14 / 7.5) = 0.9005, the largest inside the range.
  ResultTable table = parseResultTable(tableText(
      {1.0, 2.0}, {{280.0, {0.0, 0.0}},
                   {290.0, {5.0, 8.0}},
                   {295.0, {7.5, 14.0}},
                   {300.0, {10.0, 16.0}},
                   {310.0, {5.0, 8.0}},
                   {320.0, {0.0, 0.0}}}));
  ReportFigures figures = computeFigures(table, {});
  OrderFinding order = findTransitionOrder(figures);
  UniversalCollapse universal = findUniversalCurve(figures, 0.5);
  std::string text = formatTextSummary(
      summaryOf("KORVELIN.dat", table, figures, &order, &universal));
  EXPECT_NE(text.find("\n\ntransition order: second (largest n inside a "
                      "half-maximum range: 0.900 at 295.000 K, 2.00 T against "
                      "1.00 T; first order above 2.05)\n"
                      "universal curve: spread 0.125 (theta from -1 to 1, "
                      "level 0.5)\n\n"),
            std::string::npos)
      << text;
}

TEST(CsvSummaryTest, OneRecordPerFieldWithEmptyFieldsForMissingFigures) {
  Fixture f;
  std::string csv = formatCsvSummary(f.source());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < csv.size();) {
    std::size_t end = csv.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every record ends in CR LF";
    lines.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "B (T),peak (J·kg⁻¹·K⁻¹),T_peak (K),T_half_cold (K),"
            "T_half_hot (K),FWHM (K),RCP (J·kg⁻¹),RC (J·kg⁻¹),width,"
            "TEC(3 K) (J·kg⁻¹·K⁻¹),TEC(3 K) centre (K),"
            "TEC(10 K) (J·kg⁻¹·K⁻¹),TEC(10 K) centre (K),n,"
            "n lower field (T),n temperature (K),cells used,cells missing");
  EXPECT_EQ(lines[1],
            "1,4,295,292.5,296.6666667,4.166666667,16.66666667,12.5,"
            "exact,3.28,294.7,,,,,,4,0");
  EXPECT_EQ(lines[2],
            "2,6,295,,296.875,6.875,41.25,33.4375,"
            "lower bound: cold crossing below the data,5.52,294.1,,,"
            "0.5849625007,1,295,4,0");
  EXPECT_EQ(lines[3],
            ",0.3,295,291.25,,3.75,1.125,0.84375,"
            "lower bound: hot crossing above the data,0.24,293.5,,,,,,3,1");
}

TEST(CsvSummaryTest, ExponentsInLongForm) {
  // 2 T against 1 T row by row: 4/0.5, 5/2, 6/4 and 2/1 over a doubling.
  // The hidden field has no value to form n with.
  Fixture f;
  EXPECT_EQ(formatExponentCsv(f.figures),
            "T (K),B (T),n\r\n"
            "290,2,3\r\n"
            "292.5,2,1.321928095\r\n"
            "295,2,0.5849625007\r\n"
            "297.5,2,1\r\n");
  // Cells of opposite sign (2 T against 1 T) or zero (3 T) leave n empty.
  ResultTable signs = parseResultTable(kSignsTable);
  EXPECT_EQ(formatExponentCsv(computeFigures(signs, {})),
            "T (K),B (T),n\r\n"
            "290,2,\r\n"
            "292.5,2,\r\n"
            "295,2,\r\n"
            "290,3,\r\n"
            "292.5,3,\r\n"
            "295,3,\r\n");
}

TEST(CsvSummaryTest, UniversalCurveInLongForm) {
  // 1 T: peak 4 at 295 K, half of it at 292.5 K and 296.667 K. 2 T: peak 6,
  // never down to 3 below it, 3 at 296.875 K. Hidden field: peak 0.3 at
  // 295 K (the last cell is asterisks), 0.15 at 291.25 K, no hot side.
  Fixture f;
  EXPECT_EQ(formatUniversalCsv(f.universal, f.figures),
            "B (T),theta,ratio\r\n"
            "1,-2,0.125\r\n"
            "1,-1,0.5\r\n"
            "1,0,1\r\n"
            "1,1.5,0.25\r\n"
            "2,,0.6666666667\r\n"
            "2,,0.8333333333\r\n"
            "2,0,1\r\n"
            "2,1.333333333,0.3333333333\r\n"
            ",-1.333333333,0.3333333333\r\n"
            ",-0.6666666667,0.6666666667\r\n"
            ",0,1\r\n");
}

// A small well-formedness check: every element closed in order, attribute
// values quoted, no bare '&' or '<' in text.
void expectWellFormed(const std::string& xml) {
  std::vector<std::string> open;
  std::size_t at = xml.find("<svg");
  ASSERT_NE(at, std::string::npos);
  while (at < xml.size()) {
    std::size_t lt = xml.find('<', at);
    std::string text = xml.substr(at, lt == std::string::npos ? xml.npos : lt - at);
    for (std::size_t amp = text.find('&'); amp != std::string::npos;
         amp = text.find('&', amp + 1)) {
      std::size_t semi = text.find(';', amp);
      ASSERT_NE(semi, std::string::npos) << "bare & in " << text;
    }
    if (lt == std::string::npos) {
      break;
    }
    std::size_t gt = xml.find('>', lt);
    ASSERT_NE(gt, std::string::npos);
    std::string tag = xml.substr(lt + 1, gt - lt - 1);
    ASSERT_EQ(std::count(tag.begin(), tag.end(), '"') % 2, 0) << tag;
    if (tag.front() == '/') {
      ASSERT_FALSE(open.empty()) << tag;
      EXPECT_EQ(open.back(), tag.substr(1));
      open.pop_back();
    } else if (tag.back() != '/') {
      open.push_back(tag.substr(0, tag.find_first_of(" \n")));
    }
    at = gt + 1;
  }
  EXPECT_TRUE(open.empty());
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(SvgPlotTest, CurvesPlotHasOneCurveAndOnePeakMarkPerField) {
  Fixture f;
  std::string svg = plotEntropyCurves(f.figures, "run&1/KORVELIN.dat");
  expectWellFormed(svg);
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "
                      "xmlns=\"http://www.w3.org/2000/svg\" width=\"820\" "
                      "height=\"500\"", 0), 0u);
  EXPECT_EQ(count(svg, "<polyline"), 3u);
  // One peak mark in each curve's colour.
  for (const char* colour : {"#1f77b4", "#d62728", "#2ca02c"}) {
    EXPECT_EQ(count(svg, std::string("r=\"5\" fill=\"") + colour), 1u)
        << colour;
  }
  EXPECT_EQ(count(svg, "run&amp;1/KORVELIN.dat"), 2u) << "title, heading";
  EXPECT_NE(svg.find(">T (K)</text>"), std::string::npos);
  EXPECT_NE(svg.find("(J·kg⁻¹·K⁻¹)"), std::string::npos);
  for (const char* legend : {">2.00</text>", ">6.000</text>", ">295.00</text>",
                             ">*****</text>"}) {
    EXPECT_NE(svg.find(legend), std::string::npos) << legend;
  }
  // Temperature ticks 290..298 by 2 from 290..297.5 data.
  for (const char* tick : {">290</text>", ">292</text>", ">298</text>"}) {
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  }
}

// A file name is bytes, not text: a byte that is not UTF-8 or a control
// character would make the whole document unreadable.
TEST(SvgPlotTest, TableNameThatIsNotXmlTextIsShownWithReplacements) {
  Fixture f;
  std::string svg = plotEntropyCurves(f.figures, "a\x01" "b\xff" "c&\xc3\xa9.dat");
  expectWellFormed(svg);
  EXPECT_EQ(count(svg, "a\uFFFDb\uFFFDc&amp;\xc3\xa9.dat"), 2u) << "title, heading";
}

TEST(SvgPlotTest, FieldPlotDrawsKnownFieldsAndOpenMarksForBounds) {
  Fixture f;
  std::string svg = plotFieldDependence(f.figures, "KORVELIN.dat");
  expectWellFormed(svg);
  // The hidden field is left out: two peak dots, two RCP squares, one of
  // them open (2 T) for a lower bound, plus the legend's samples.
  EXPECT_EQ(count(svg, "r=\"4.5\""), 3u);
  EXPECT_EQ(count(svg, "width=\"9\" height=\"9\" fill=\"white\""), 2u);
  EXPECT_NE(svg.find("RCP (J·kg⁻¹)"), std::string::npos);
  EXPECT_NE(svg.find(">B (T)</text>"), std::string::npos);

  ResultTable empty = parseResultTable(" T/B    \r\n");
  for (const std::string& nothing :
       {plotEntropyCurves(computeFigures(empty, {}), "x"),
        plotFieldDependence(computeFigures(empty, {}), "x")}) {
    expectWellFormed(nothing);
    EXPECT_NE(nothing.find("no "), std::string::npos);
  }
}

TEST(SvgPlotTest, ZeroLineShowsWhenValuesFallBelowIt) {
  Fixture f;
  const std::string zeroLine = "stroke=\"#555\"/>";
  EXPECT_EQ(count(plotEntropyCurves(f.figures, "x"), zeroLine), 0u)
      << "all values positive: zero is the frame's edge";
  ResultTable table = parseResultTable(kSignsTable);
  ReportFigures figures = computeFigures(table, {});
  std::string svg = plotEntropyCurves(figures, "x");
  expectWellFormed(svg);
  EXPECT_EQ(count(svg, zeroLine), 1u);
  EXPECT_EQ(count(plotFieldDependence(figures, "x"), zeroLine), 1u);
}

TEST(SvgPlotTest, ExponentPlotMarksOneAndTwo) {
  Fixture f;
  std::string svg = plotExponents(f.figures, "KORVELIN.dat");
  expectWellFormed(svg);
  EXPECT_EQ(count(svg, "<polyline"), 1u) << "2 T against 1 T only";
  EXPECT_EQ(count(svg, "r=\"2.2\""), 4u) << "one point per row";
  for (const char* text : {">n = 1</text>", ">n = 2</text>",
                           ">2.00 (vs 1.00)</text>", ">T (K)</text>"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  // n runs up to 3 at 290 K: the axis reaches it.
  EXPECT_NE(svg.find(">3.0</text>"), std::string::npos);

  ResultTable signs = parseResultTable(kSignsTable);
  std::string none = plotExponents(computeFigures(signs, {}), "x");
  expectWellFormed(none);
  EXPECT_NE(none.find("n cannot be formed at any row"), std::string::npos);
}

TEST(SvgPlotTest, UniversalPlotMarksTheReferencesAndLeftOutFields) {
  Fixture f;
  std::string svg = plotUniversalCurve(f.universal, f.figures, "KORVELIN.dat");
  expectWellFormed(svg);
  // 1 T whole; 2 T from its peak up; the hidden field up to its peak.
  EXPECT_EQ(count(svg, "<polyline"), 3u);
  EXPECT_EQ(count(svg, "r=\"2.2\""), 4u + 2u + 3u);
  for (const char* text :
       {">θ = −1</text>", ">θ = 1</text>", ">level 0.5</text>", ">1.00</text>",
        ">2.00 *</text>", ">***** *</text>", ">no spread: fewer than two</text>",
        "Universal curve at level 0.5, KORVELIN.dat"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
}

TEST(AxisTicksTest, StepsOfOneTwoOrFiveCoverTheData) {
  struct Case {
    double low, high;
    double scaleLow, scaleHigh, step;
    int decimals;
  };
  const Case cases[] = {
      {271.25, 318.75, 270, 320, 10, 0},
      {0.0, 10.525, 0, 12, 2, 0},
      {0.0, 0.3, 0, 0.3, 0.05, 2},
      {-1.2, 3.4, -2, 4, 1, 0},
      {0.0, 1234.0, 0, 1400, 200, 0},
      {5.0, 5.0, 4.4, 5.6, 0.2, 1},  // one value: widened around it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high);
    AxisScale scale = niceScale(c.low, c.high);
    EXPECT_NEAR(scale.low, c.scaleLow, 1e-9);
    EXPECT_NEAR(scale.high, c.scaleHigh, 1e-9);
    EXPECT_NEAR(scale.step, c.step, 1e-12);
    EXPECT_EQ(scale.decimals, c.decimals);
    EXPECT_NEAR(scale.ticks.front(), scale.low, 1e-9);
    EXPECT_NEAR(scale.ticks.back(), scale.high, 1e-9);
  }
  EXPECT_EQ(tickLabel(0.05 * 3, 2), "0.15");
}

}  // namespace
}  // namespace korvelin::report
