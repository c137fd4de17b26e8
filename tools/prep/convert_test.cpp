#include "convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "entropy/reading_probe.h"
#include "variant_exports.h"

namespace prep {
namespace {

namespace fs = std::filesystem;
using variants::Variant;

std::vector<Analysis> analyseSet(Variant variant,
                                 const AnalysisOptions& options = {}) {
  std::vector<Analysis> out;
  for (const auto& file : variants::makeExportSet(variant).files) {
    out.push_back(analyseExport(parseExport(file.name, file.content), options));
  }
  return out;
}

// The temperatures korvelin reads from the plan's control file.
std::vector<double> controlTemperatures(const ConversionPlan& plan) {
  const korvelin::entropy::ControlReading control =
      korvelin::entropy::probeControlFile(plan.files.back().content);
  std::vector<double> temperatures;
  for (std::int32_t i = 0; i < control.parameters.temperatureCount; ++i) {
    temperatures.push_back(static_cast<double>(
        control.parameters.temperatures[static_cast<std::size_t>(i)]));
  }
  return temperatures;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    out.push_back(line);
  }
  return out;
}

// A fresh folder under the system's temporary one, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("korvelin-prep-" + std::string(info->name()) + "-" +
             std::to_string(std::hash<std::string>{}(fs::current_path().string())));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(PlanConversion, SweptExportsBecomeHundredPointBranches) {
  const std::vector<Analysis> files = analyseSet(Variant::kSwept);
  const ConversionPlan plan = planConversion(files, {});
  ASSERT_EQ(plan.files.size(), 7u);
  EXPECT_EQ(plan.files.back().name, "KORVELIN.inp");
  EXPECT_TRUE(plan.warnings.empty());
  const std::vector<double> temperatures = controlTemperatures(plan);
  ASSERT_EQ(temperatures.size(), 6u);
  for (std::size_t i = 0; i + 1 < plan.files.size(); ++i) {
    SCOPED_TRACE(plan.files[i].name);
    const std::vector<std::string> text = lines(plan.files[i].content);
    ASSERT_EQ(text.size(), 4u + 100u);
    // korvelin, asked for the control file's temperature, takes every row
    // as written and keeps them all as its rising branch.
    const korvelin::entropy::IsothermReading read =
        korvelin::entropy::probeIsotherm(plan.files[i].content,
                                         static_cast<float>(temperatures[i]));
    EXPECT_EQ(read.measurements.pointCount, 100);
    EXPECT_EQ(read.rising.pointCount, 100);
    EXPECT_NEAR(read.rising.field[99], 5.0f, 1.0e-3f);
    const Analysis back = analyseExport(
        parseExport(plan.files[i].name, plan.files[i].content), {});
    EXPECT_EQ(back.problemCount(), 0);
    EXPECT_EQ(back.clusters[0].korvelin.asMeant, 100);
    EXPECT_NEAR(back.clusters[0].points.back().field, 50000.0, 1.0);
    // Only the rising half is written, so its mean moves a little.
    EXPECT_NEAR(back.clusters[0].mean, files[i].clusters[0].mean, 0.02);
  }
  ASSERT_EQ(plan.notes.size(), 6u);
  EXPECT_NE(plan.notes[0].find("thinned from 401 to korvelin's 100"),
            std::string::npos)
      << plan.notes[0];

  const std::vector<std::string> control = lines(plan.files.back().content);
  ASSERT_EQ(control.size(), 3u + 2u * 6u);
  EXPECT_EQ(control[0], "0.0123");
  EXPECT_EQ(control[1], "5 1");
  EXPECT_EQ(control[2], "1 2 3 4 5");
  EXPECT_EQ(control[3], korvelinReal(files[0].clusters[0].mean));
  EXPECT_EQ(control[4], plan.files[0].name);
}

std::string findingsText(const Analysis& a) {
  std::string text;
  for (const Finding& f : a.findings) {
    text += std::string(severityName(f.severity)) + " " + f.code + ": " +
            f.message + "\n";
  }
  return text;
}

// convert's files say everything a check needs: the titles their units,
// the header the mass. Checked against the control file written with them,
// they give no problem and no warning.
TEST(PlanConversion, ItsOwnFilesCheckClean) {
  for (Variant v : variants::allVariants()) {
    SCOPED_TRACE(variants::variantName(v));
    // korvelin takes 100 of the grid's 101 temperatures.
    AnalysisOptions range;
    if (v == Variant::kGrid) {
      range.temperatureRange = {270.0, 316.5};
    }
    const ConversionPlan plan = planConversion(analyseSet(v, range), {});
    AnalysisOptions control;
    control.wantedTemperatures = controlTemperatures(plan);
    for (std::size_t i = 0; i + 1 < plan.files.size(); ++i) {
      SCOPED_TRACE(plan.files[i].name);
      const Analysis back = analyseExport(
          parseExport(plan.files[i].name, plan.files[i].content), control);
      EXPECT_EQ(back.problemCount() + back.warningCount(), 0)
          << findingsText(back);
      EXPECT_EQ(back.mass.grams, plan.massGrams);
      EXPECT_EQ(back.mass.unitAssumed, false);
    }
  }
}

TEST(PlanConversion, ColumnsAreRewrittenInKorvelinsOrder) {
  for (Variant v : {Variant::kTemperatureFirst, Variant::kEmptyMoment,
                    Variant::kDrift, Variant::kHeaderNumbers}) {
    SCOPED_TRACE(variants::variantName(v));
    const std::vector<Analysis> files = analyseSet(v);
    const ConversionPlan plan = planConversion(files, {});
    // Checked against the temperatures the written control file asks for.
    AnalysisOptions control;
    control.wantedTemperatures = controlTemperatures(plan);
    const Analysis back = analyseExport(
        parseExport(plan.files[0].name, plan.files[0].content), control);
    EXPECT_EQ(back.problemCount(), 0);
    ASSERT_EQ(back.clusters[0].points.size(), 56u);
    // The same measurement as in the export's rising branch, as korvelin
    // holds it: the float nearest to it.
    const Point& source = files[0].clusters[0].points[5];
    const Point& written = back.clusters[0].points[5];
    EXPECT_EQ(static_cast<float>(written.field),
              static_cast<float>(source.field));
    EXPECT_EQ(static_cast<float>(written.temperature),
              static_cast<float>(source.temperature));
    EXPECT_EQ(static_cast<float>(written.moment),
              static_cast<float>(source.moment));
    EXPECT_NE(lines(plan.files[0].content)[4 + 5].find("," +
                                                   std::to_string(source.line) + ","),
              std::string::npos);
  }
}

// The clean export written again with another separator, decimal mark,
// line end or encoding: what a user's own software might have saved.
struct Layout {
  const char* name;
  std::string separator;
  bool decimalComma = false;
  const char* lineEnd = "\r\n";
  bool latin1 = false;
};

// The lines of a text without their line ends, as the export's are
// counted.
std::vector<std::string> textLines(const std::string& content) {
  const std::vector<std::size_t> starts = lineStarts(content);
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : content.size();
    std::string line = content.substr(starts[k], end - starts[k]);
    if (k + 1 == starts.size() && line.empty()) {
      break;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string relayout(const std::string& content, const Layout& layout) {
  const ExportFile file = parseExport("x.dat", content);
  const std::vector<std::string> lines = textLines(content);
  const bool blanks = layout.separator == "   ";
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    std::vector<std::string> cells = line < file.titleLine
                                         ? splitCells(lines[i], ',')
                                         : splitLine(file, lines[i]);
    // A blank-separated table cannot show the empty comment cell.
    if (blanks && line >= file.titleLine && !cells.empty() &&
        (line == file.titleLine || cells.front().empty())) {
      cells.erase(cells.begin());
    }
    std::string joined;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      std::string cell = cells[k];
      if (layout.decimalComma && parseNumber(cell)) {
        std::replace(cell.begin(), cell.end(), '.', ',');
      }
      if (layout.latin1 && cell == "M. Std. Err. (emu)") {
        cell = "M. Std. Err. (\xB5" "emu)";  // micro sign, one byte
      }
      if (blanks && cell.find(' ') != std::string::npos) {
        cell = "\"" + cell + "\"";
      }
      joined += (k == 0 ? "" : layout.separator) + cell;
    }
    text += joined + layout.lineEnd;
  }
  return text;
}

TEST(PlanConversion, EveryLayoutOfAnExportGivesTheSameFiles) {
  // Two exports, korvelin's table needing two temperatures; the second
  // stays as it is.
  const auto set = variants::makeExportSet(Variant::kClean);
  const auto& source = set.files[2];
  const auto& other = set.files[3];
  ConvertOptions options;
  options.fields = {1.0, 2.0};
  const auto plan = [&](const std::string& content) {
    return planConversion(
        {analyseExport(parseExport(source.name, content), {}),
         analyseExport(parseExport(other.name, other.content), {})},
        options);
  };
  const ConversionPlan expected = plan(source.content);
  const Layout kLayouts[] = {
      {"comma, LF", ",", false, "\n"},
      {"tab", "\t"},
      {"semicolon, decimal comma", ";", true},
      {"tab, decimal comma, CR alone", "\t", true, "\r"},
      {"runs of blanks, Latin-1", "   ", false, "\n", true},
  };
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string content = relayout(source.content, layout);
    ASSERT_NE(content, source.content);
    const ConversionPlan got = plan(content);
    ASSERT_EQ(got.files.size(), expected.files.size());
    for (std::size_t i = 0; i < got.files.size(); ++i) {
      EXPECT_EQ(got.files[i].name, expected.files[i].name);
      EXPECT_EQ(got.files[i].content, expected.files[i].content);
    }
  }
}

// The falling half of each cycle, 5 T down to zero field, is written from
// zero field up, so that korvelin anchors it where the moment is zero.
TEST(PlanConversion, FallingSweepIsWrittenFromZeroFieldUp) {
  ConvertOptions options;
  options.sweep = Sweep::kDown;
  const std::vector<Analysis> files = analyseSet(Variant::kClean);
  const ConversionPlan plan = planConversion(files, options);
  const std::vector<std::string> control = lines(plan.files.back().content);
  EXPECT_EQ(control[1], "5 1");
  EXPECT_EQ(control[2], "1 2 3 4 5");
  EXPECT_TRUE(plan.warnings.empty()) << ::testing::PrintToString(plan.warnings);
  const std::vector<std::string> first = lines(plan.files[0].content);
  ASSERT_EQ(first.size(), 4u + 21u);
  // The last row of the export first, the falling sweep's top last.
  const PointList& rows = files[0].clusters[0].points;
  EXPECT_EQ(first[4].rfind("1," + std::to_string(rows.back().line) + ",", 0),
            0u)
      << first[4];
  EXPECT_EQ(first.back().rfind("21," + std::to_string(rows[55].line) + ",", 0),
            0u)
      << first.back();
  const korvelin::entropy::IsothermReading read =
      korvelin::entropy::probeIsotherm(
          plan.files[0].content, static_cast<float>(plan.temperatures[0]));
  EXPECT_EQ(read.rising.pointCount, 21);
  EXPECT_EQ(read.rising.field[0], 0.0f);
  EXPECT_NEAR(read.rising.field[20], 5.0f, 1e-3f);
}

// Loops: the virgin curve when there is one, else the part above zero of
// the first sweep through zero; repeated readings averaged; remanence told.
TEST(PlanConversion, BranchesOfLoops) {
  struct Case {
    const char* name;
    Variant variant;
    Sweep sweep;
    std::optional<int> branch;
    const char* note;  // of the first file
    std::size_t remanence;  // warnings of it
  };
  const Case kCases[] = {
      {"the virgin curve", Variant::kVirginLoop, Sweep::kUp, std::nullopt,
       "T287.50K.dat: virgin-loop_287.5K.dat, rising sweep 1 (lines 8-52) "
       "from zero field, 45 points",
       0},
      // Up from negative saturation: the coercive field leaves a moment
      // of opposite sign at zero field in every file.
      {"the loop's rising sweep", Variant::kVirginLoop, Sweep::kUp, 2,
       "T287.50K.dat: virgin-loop_287.5K.dat, the part at and above zero "
       "field of rising sweep 2 (lines 140-228), 45 points",
       6},
      {"the loop's falling sweep", Variant::kVirginLoop, Sweep::kDown,
       std::nullopt,
       "T287.50K.dat: virgin-loop_287.5K.dat, the part at and above zero "
       "field of falling sweep 1 (lines 52-140) (no falling sweep ends at "
       "zero field), 45 points",
       6},
      // Four readings at each of 45 set points from 0 to 7 T, but at zero
      // field: there the trapped flux reads back up to 4 Oe apart, more
      // than one set point spans at 7 T, and of the two points the one
      // nearer zero is kept.
      {"a loop without a virgin curve", Variant::kOlderLoops, Sweep::kUp,
       std::nullopt,
       "T287.50K.dat: older-loops_287.5K.dat, the part at and above zero "
       "field of rising sweep 1 (lines 360-715) (no rising sweep starts at "
       "zero field: a loop without a virgin curve), 45 points from 179 "
       "readings (45 set points)",
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConvertOptions options;
    options.sweep = c.sweep;
    options.branch = c.branch;
    options.massGrams = 0.0123;
    const ConversionPlan plan = planConversion(analyseSet(c.variant), options);
    ASSERT_EQ(plan.notes.size(), 6u);
    EXPECT_EQ(plan.notes[0], c.note);
    const auto remanence = std::count_if(
        plan.warnings.begin(), plan.warnings.end(), [](const std::string& w) {
          return w.find("(remanence); korvelin takes it as zero") !=
                 std::string::npos;
        });
    EXPECT_EQ(static_cast<std::size_t>(remanence), c.remanence)
        << ::testing::PrintToString(plan.warnings);
    EXPECT_EQ(lines(plan.files.back().content)[1], "7 1");
  }
}

TEST(PlanConversion, TheMassMustBeKnownAndAgree) {
  std::vector<Analysis> files = analyseSet(Variant::kClean);
  files[1].mass.found = false;  // a file without it does not matter
  EXPECT_EQ(planConversion(files, {}).massGrams, 0.0123);

  files[2].mass.grams = 0.0124;
  EXPECT_THROW(planConversion(files, {}), PrepError);
  ConvertOptions given;
  given.massGrams = 0.02;
  EXPECT_EQ(planConversion(files, given).massGrams, 0.02);

  for (Analysis& a : files) {
    a.mass.found = true;
    a.mass.value = 12.3;
    a.mass.grams.reset();  // a number without unit
  }
  EXPECT_THROW(planConversion(files, {}), PrepError);
  ConvertOptions milligrams;
  milligrams.massUnitGrams = 1e-3;
  EXPECT_DOUBLE_EQ(planConversion(files, milligrams).massGrams, 0.0123);

  for (Analysis& a : files) {
    a.mass.found = false;
  }
  EXPECT_THROW(planConversion(files, {}), PrepError);
}

// An instrument's SAMPLE_MASS without unit is milligrams, said in a note;
// the user's --mass-unit and --mass go over that.
TEST(PlanConversion, AnInstrumentsMassWithoutUnitIsMilligrams) {
  std::vector<Analysis> files;
  for (const auto& file : variants::makeExportSet(Variant::kClean).files) {
    std::string text = file.content;
    text.replace(text.find("[Header]\r\n"), 10,
                 "[Header]\r\nINFO,12.3,SAMPLE_MASS\r\n");
    files.push_back(analyseExport(parseExport(file.name, text), {}));
  }
  const ConversionPlan assumed = planConversion(files, {});
  EXPECT_DOUBLE_EQ(assumed.massGrams, 0.0123);
  EXPECT_EQ(assumed.massNote,
            "the sample mass 12.3 (SAMPLE_MASS, clean_287.5K.dat line 2) "
            "states no unit; taken as milligrams");
  ConvertOptions grams;
  grams.massUnitGrams = 1.0;
  const ConversionPlan asGrams = planConversion(files, grams);
  EXPECT_DOUBLE_EQ(asGrams.massGrams, 12.3);
  EXPECT_EQ(asGrams.massNote, "");
  ConvertOptions given;
  given.massGrams = 0.02;
  EXPECT_EQ(planConversion(files, given).massGrams, 0.02);
}

TEST(PlanConversion, RefusesIsothermsTooCloseToDivideBy) {
  std::vector<Analysis> files = analyseSet(Variant::kClean);
  files.push_back(files[2]);  // the same isotherm given twice
  try {
    planConversion(files, {});
    FAIL() << "no error";
  } catch (const PrepError& e) {
    EXPECT_NE(std::string(e.what()).find("korvelin divides"), std::string::npos);
  }
}

TEST(PlanConversion, StrayPointsBetweenIsothermsAreLeftOut) {
  const std::string text =
      "[Data]\nTime,Field (Oe),Temperature (K),Moment (emu),Mass (mg)\n"
      "1,0,300,0,10\n2,10000,300,1,10\n3,20000,300,2,10\n"
      "4,20000,301.5,1.9,10\n"  // taken while warming
      "5,0,303,0,10\n6,10000,303,0.9,10\n7,20000,303,1.8,10\n";
  const std::vector<Analysis> files = {
      analyseExport(parseExport("two.dat", text), {})};
  ASSERT_EQ(files[0].clusters.size(), 2u);
  ASSERT_EQ(files[0].leftOut.size(), 1u);
  EXPECT_EQ(files[0].leftOut[0].kind, LeftOutRun::Kind::kStray);
  EXPECT_EQ(files[0].leftOut[0].firstLine(), 6);
  const ConversionPlan plan = planConversion(files, {});
  EXPECT_EQ(plan.temperatures, (std::vector<double>{300.0, 303.0}));
  EXPECT_EQ(plan.massGrams, 0.01);
  ConvertOptions down;
  down.sweep = Sweep::kDown;
  EXPECT_THROW(planConversion(files, down), PrepError);
}

// korvelin's table needs two temperatures, and takes a hundred at most.
TEST(PlanConversion, RefusesOneIsothermAndMoreThanAHundred) {
  const std::string titles =
      "[Data]\nTime,Field (Oe),Temperature (K),Moment (emu)\n";
  ConvertOptions options;
  options.massGrams = 0.01;
  const std::string one = titles + "1,0,300,0\n2,10000,300,1\n3,20000,300,2\n";
  try {
    planConversion({analyseExport(parseExport("one.dat", one), {})}, options);
    FAIL() << "one isotherm converted";
  } catch (const PrepError& e) {
    EXPECT_EQ(std::string(e.what()),
              "only one isotherm (at 300.000 K): korvelin's table has one row "
              "for each pair of neighbouring temperatures, so it needs two at "
              "least");
  }
  // 101 temperatures a kelvin apart, three rows each.
  std::string many = titles;
  for (int t = 200; t <= 300; ++t) {
    for (int step = 0; step < 3; ++step) {
      many += "1," + std::to_string(step * 10000) + "," + std::to_string(t) +
              ",0." + std::to_string(step) + "\n";
    }
  }
  const ExportFile file = parseExport("many.dat", many);
  try {
    planConversion({analyseExport(file, {})}, options);
    FAIL() << "101 isotherms converted";
  } catch (const PrepError& e) {
    EXPECT_EQ(std::string(e.what()),
              "101 isotherms from 200.000 to 300.000 K; korvelin takes at most "
              "100 temperatures: choose them with --temperature-range "
              "LOW:HIGH (kelvin, inclusive)");
  }
  AnalysisOptions range;
  range.temperatureRange = {200.0, 299.0};
  const ConversionPlan plan =
      planConversion({analyseExport(file, range)}, options);
  EXPECT_EQ(plan.temperatures.size(), 100u);
  EXPECT_EQ(plan.temperatures.back(), 299.0);
}

// A point up to 0.01 T above a target field is not written (korvelin would
// count it as reaching the field); a branch of three that loses its middle
// point so is no isotherm any more, and is left out like a branch of two.
TEST(PlanConversion, ABranchLeftWithTwoPointsIsLeftOut) {
  const std::string titles =
      "[Data]\nTime,Field (Oe),Temperature (K),Moment (emu)\n";
  const std::string shortBranch = "1,0,300,0\n2,15050,300,1\n3,30000,300,2\n";
  const std::string full =
      "1,0,305,0\n2,10000,305,1\n3,20000,305,2\n"
      "4,30000,305,3\n";
  ConvertOptions options;
  options.massGrams = 0.01;
  options.fields = {1.5, 3.0};
  const ConversionPlan plan = planConversion(
      {analyseExport(parseExport("a.dat", titles + shortBranch + full +
                                              "1,0,310,0\n2,10000,310,1\n"
                                              "3,20000,310,2\n4,30000,310,3\n"),
                     {})},
      options);
  EXPECT_EQ(controlTemperatures(plan), (std::vector<double>{305.0, 310.0}));
  ASSERT_EQ(plan.files.size(), 3u);
  EXPECT_NE(std::find(plan.warnings.begin(), plan.warnings.end(),
                      "a.dat:3: isotherm at 300.000 K: its rising branch "
                      "keeps 2 points once those up to 0.01 T above a target "
                      "field are left out (korvelin would count them as "
                      "reaching it), and an isotherm needs three; left out"),
            plan.warnings.end());
  // With one isotherm left there is no table to make.
  try {
    planConversion(
        {analyseExport(parseExport("b.dat", titles + shortBranch + full), {})},
        options);
    FAIL() << "one isotherm converted";
  } catch (const PrepError& e) {
    EXPECT_EQ(std::string(e.what()),
              "fewer than two isotherms keep three points; korvelin's table "
              "needs two");
  }
}

// A branch that only runs along the top of its field (a loop cut short) is
// too short a sweep for check to find an isotherm in its written file, and
// is left out too. 0.2 T of 4.775 T is under a twentieth; 0.25 T is not.
TEST(PlanConversion, ABranchAlongTheTopOfItsFieldIsLeftOut) {
  const std::string titles =
      "[Data]\nTime,Field (Oe),Temperature (K),Moment (emu)\n";
  const std::string isotherms =
      "1,0,305,0\n2,20000,305,1\n3,40000,305,2\n4,50000,305,3\n"
      "1,0,310,0\n2,20000,310,1\n3,40000,310,2\n4,50000,310,3\n";
  ConvertOptions options;
  options.massGrams = 0.01;
  options.fields = {1.0, 2.0};
  // The 300 K branch from its first field up to 4.775 T.
  const auto planFrom = [&](const std::string& firstField) {
    return planConversion(
        {analyseExport(parseExport("a.dat", titles + "1," + firstField +
                                                ",300,1\n2,46250,300,2\n"
                                                "3,46750,300,3\n"
                                                "4,47750,300,4\n" +
                                                isotherms),
                       {})},
        options);
  };
  const ConversionPlan plan = planFrom("45750");
  EXPECT_EQ(controlTemperatures(plan), (std::vector<double>{305.0, 310.0}));
  EXPECT_NE(std::find(plan.warnings.begin(), plan.warnings.end(),
                      "a.dat:3: isotherm at 300.000 K: its rising branch runs "
                      "only from 4.575 to 4.775 T, too little of its top field "
                      "to tell it from a field held while the temperature "
                      "moved; left out"),
            plan.warnings.end());
  const ConversionPlan wider = planFrom("45250");
  EXPECT_EQ(controlTemperatures(wider),
            (std::vector<double>{300.0, 305.0, 310.0}));
}

// What korvelin does with the files written that a reader of them would
// not expect, found by reading them with korvelin. Each export holds a
// plain isotherm at 305 K beside the one at 300 K that shows the habit.
TEST(PlanConversion, WarnsOfWhatKorvelinDoesWithTheFilesWritten) {
  struct Case {
    const char* name;
    const char* rows;  // time, field (Oe), temperature (K), moment (emu)
    const char* warning;
  };

  const Case kCases[] = {
      {"a branch that starts at 0.5 T",
       "1,5000,300,1\n2,10000,300,2\n3,20000,300,3\n",
       "T300.00K.dat: the branch starts at 0.5 T; korvelin integrates from "
       "there and takes its moment as zero"},
      // The mean is 300.029 K; 300.29 (line 9) lies 0.261 K from it. The
      // point is not written, so that korvelin takes every point written.
      {"a point outside korvelin's window",
       "1,0,300,0\n2,2500,300,1\n3,5000,300,2\n4,7500,300,3\n"
       "5,10000,300,4\n6,12500,300,5\n7,15000,300,6\n8,17500,300.29,7\n"
       "9,20000,300,8\n10,22500,300,9\n",
       "x.dat:2: isotherm at 300.029 K: 1 of the 10 points of its branch "
       "(line 9) lies more than 0.25 K from 300.029 K, where korvelin would "
       "skip it; left out"},
      // Up from -2 T after a loop's negative saturation: at zero field the
      // moment is still half the largest.
      {"remanence",
       "1,-20000,300,-1\n2,-10000,300,-0.8\n3,0,300,-0.5\n"
       "4,10000,300,0.6\n5,20000,300,1\n",
       "T300.00K.dat: the branch starts at 0 Oe (line 4) with a moment of "
       "-0.5 emu, 50 % of its largest (remanence); korvelin takes it as "
       "zero"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        std::string("Time,Field (Oe),Temperature (K),Moment (emu)\n") + c.rows +
        "11,0,305,0\n12,10000,305,1\n13,20000,305,2\n";
    ConvertOptions options;
    options.massGrams = 0.01;
    options.fields = {1.0};
    const ConversionPlan plan =
        planConversion({analyseExport(parseExport("x.dat", text), {})}, options);
    EXPECT_NE(std::find(plan.warnings.begin(), plan.warnings.end(), c.warning),
              plan.warnings.end())
        << ::testing::PrintToString(plan.warnings);
    // Whatever the habit, korvelin takes every point a file holds.
    for (const std::string& warning : plan.warnings) {
      EXPECT_EQ(warning.find("korvelin accepts"), std::string::npos) << warning;
    }
  }
}

// Every number is written with the digits korvelin needs to store the
// float nearest to it, and no more.
TEST(KorvelinReal, ShortestTextOfTheNearestFloat) {
  struct Case {
    double value;
    const char* text;
  };

  const Case kCases[] = {
      {12.0, "12"},
      {270.0, "270"},
      {0.0123, "0.0123"},
      {290.25, "290.25"},
      // Three decimals would move this temperature by 0.0004 K.
      {289.7776, "289.7776"},
      // The float nearest to 287.499742 is 287.4997559.
      {287.49974194756555, "287.49976"},
      {-0.00564558, "-0.00564558"},
      {1.0e-7, "1e-07"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(korvelinReal(c.value), c.text);
    EXPECT_EQ(korvelin::entropy::probeReal(c.text),
              static_cast<float>(c.value));
  }
}

// A steep rise keeps its points where a flat stretch gives them up: the
// trapezoids over the hundred kept enclose nearly the area of all 401.
TEST(ThinBranch, KeepsTheEndsTheTargetsAndTheArea) {
  std::vector<double> fields;
  std::vector<double> moments;
  for (int k = 0; k <= 400; ++k) {
    fields.push_back(125.0 * k);
    // Saturating within the first 0.3 T, as a ferromagnet does.
    moments.push_back(1.0 - std::exp(-125.0 * k / 800.0));
  }
  const auto area = [&](const std::vector<std::size_t>& picked) {
    double sum = 0.0;
    for (std::size_t i = 1; i < picked.size(); ++i) {
      const std::size_t a = picked[i - 1];
      const std::size_t b = picked[i];
      sum += 0.5 * (moments[a] + moments[b]) * (fields[b] - fields[a]);
    }
    return sum;
  };
  std::vector<std::size_t> all(401);
  std::vector<std::size_t> even;
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i] = i;
    if (i % 4 == 0) {
      even.push_back(i);  // 101 of them, for comparison
    }
  }
  // Targets at 1.03 T, between points 82 and 83 (10375 Oe, which korvelin
  // would count as reaching it), and at 2.5 T, point 200.
  const std::vector<std::size_t> picked =
      thinBranch(fields, moments, {1.03, 2.5}, 100);
  ASSERT_EQ(picked.size(), 100u);
  EXPECT_EQ(picked.front(), 0u);
  EXPECT_EQ(picked.back(), 400u);
  EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end()));
  const auto has = [&](std::size_t i) {
    return std::find(picked.begin(), picked.end(), i) != picked.end();
  };
  EXPECT_TRUE(has(82) && !has(83) && has(84));
  EXPECT_TRUE(has(200) && has(201));
  // Every fourth point misses the rise's curvature by far more.
  const double full = area(all);
  EXPECT_LT(std::fabs(area(picked) - full), 1.0);
  EXPECT_GT(std::fabs(area(even) - full), 20.0);
  // Short branches are kept whole.
  EXPECT_EQ(thinBranch({0, 1, 2}, {0, 1, 2}, {1.0}, 100),
            (std::vector<std::size_t>{0, 1, 2}));
}

// The rule of thinning, step by step as it reads: among the points that may
// go, the one whose triangle with its kept neighbours is least goes first,
// the lowest index among equals. thinBranch must pick the same points on
// branches with many equal triangles (points on straight stretches) and on
// scattered ones, whatever the targets fix.
TEST(ThinBranch, PicksWhatTheRuleGivesStepByStep) {
  const auto byTheRule = [](const std::vector<double>& f,
                            const std::vector<double>& m,
                            const std::vector<std::size_t>& fixedPoints,
                            std::vector<bool> kept, std::size_t n) {
    std::vector<bool> fixed(f.size(), false);
    for (std::size_t i : fixedPoints) {
      fixed[i] = true;
    }
    const auto neighbour = [&](std::size_t k, int step) {
      auto i = static_cast<std::ptrdiff_t>(k);
      do {
        i += step;
      } while (!kept[static_cast<std::size_t>(i)]);
      return static_cast<std::size_t>(i);
    };
    auto count = static_cast<std::size_t>(
        std::count(kept.begin(), kept.end(), true));
    while (count > n) {
      std::size_t drop = f.size();
      double least = 0.0;
      for (std::size_t k = 0; k < f.size(); ++k) {
        if (!kept[k] || fixed[k]) {
          continue;
        }
        const std::size_t a = neighbour(k, -1);
        const std::size_t c = neighbour(k, 1);
        const double change = std::fabs((f[k] - f[a]) * (m[c] - m[a]) -
                                        (f[c] - f[a]) * (m[k] - m[a]));
        if (drop == f.size() || change < least) {
          drop = k;
          least = change;
        }
      }
      if (drop == f.size()) {
        break;
      }
      kept[drop] = false;
      --count;
    }
    std::vector<std::size_t> picks;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept[i]) {
        picks.push_back(i);
      }
    }
    return picks;
  };
  std::uint32_t seed = 12345;
  const auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const std::size_t size = 150 + static_cast<std::size_t>(trial) * 7;
    std::vector<double> f;
    std::vector<double> m;
    for (std::size_t i = 0; i < size; ++i) {
      f.push_back(static_cast<double>(i) * 100.0);
      // Straight stretches (equal triangles of zero), steps of one size,
      // and scatter, in turn.
      const double x = static_cast<double>(i);
      m.push_back(trial % 3 == 0   ? std::floor(x / 20.0)
                  : trial % 3 == 1 ? std::min(x, 80.0) * 0.5
                                   : std::sqrt(x) + random() * 0.01);
    }
    // No targets (only the ends fixed), and targets that fix the points
    // around them; the rule is given the points thinBranch keeps fixed.
    const std::size_t n = 100;
    EXPECT_EQ(thinBranch(f, m, {}, n),
              byTheRule(f, m, {0, size - 1}, std::vector<bool>(size, true), n));
    const double target = static_cast<double>(size / 3) * 100.0 * 1.0e-4;
    const std::vector<std::size_t> picked = thinBranch(f, m, {target}, n);
    const std::size_t at = size / 3;  // the point at the target
    EXPECT_EQ(picked, byTheRule(f, m, {0, size - 1, at, at + 1},
                                std::vector<bool>(size, true), n));
  }
}

}  // namespace
}  // namespace prep
