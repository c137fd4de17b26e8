#include "analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "entropy/reading_probe.h"
#include "findings_test_util.h"
#include "report.h"
#include "variant_exports.h"

namespace prep {
namespace {

using variants::Variant;

Analysis analyseText(const std::string& content,
                     const AnalysisOptions& options = {}) {
  return analyseExport(parseExport("x.dat", content), options);
}

// The temperatures korvelin reads from a variant's raw control file: what
// a user would write for the exports as they are.
AnalysisOptions rawControl(const variants::ExportSet& set) {
  AnalysisOptions options;
  const korvelin::entropy::ControlReading control =
      korvelin::entropy::probeControlFile(set.rawControlFile);
  for (std::int32_t i = 0; i < control.parameters.temperatureCount; ++i) {
    options.wantedTemperatures.push_back(static_cast<double>(
        control.parameters.temperatures[static_cast<std::size_t>(i)]));
  }
  return options;
}

// Every file of every variant, held against the control file a user would
// write: the check names that variant's problem and no other.
TEST(AnalyseVariants, EachVariantShowsItsOwnProblem) {
  struct Case {
    Variant variant;
    std::set<std::string> problems;
  };

  const Case kCases[] = {
      {Variant::kClean, {}},
      // The values korvelin takes as field and temperature are the
      // temperature and the field.
      {Variant::kTemperatureFirst, {"misread"}},
      // The moment sits in value 7, and value 5 is empty: korvelin keeps
      // the moment of 0 it starts with.
      {Variant::kEmptyMoment, {"misread"}},
      // The nominal temperatures miss the readings by 0.2-0.3 K.
      {Variant::kDrift, {"temperature-window"}},
      {Variant::kSwept, {"capacity"}},
      {Variant::kHeaderNumbers, {"header-measurement"}},
      // Values 3 to 5 are field, temperature and moment, as korvelin reads
      // them; the mass needs the note that it is taken as milligrams.
      {Variant::kOlderLayout, {}},
  };
  for (const Case& c : kCases) {
    const variants::ExportSet set = variants::makeExportSet(c.variant);
    for (const auto& file : set.files) {
      SCOPED_TRACE(file.name);
      const Analysis a =
          analyseExport(parseExport(file.name, file.content), rawControl(set));
      EXPECT_TRUE(a.usable());
      EXPECT_EQ(problemCodes(a), c.problems);
      ASSERT_EQ(a.clusters.size(), 1u);
      EXPECT_TRUE(a.mass.grams.has_value());
      EXPECT_NEAR(a.mass.grams.value_or(0.0), 0.0123, 1e-12);
    }
  }
}

TEST(AnalyseVariants, FindsTheColumnsWhereverTheyStand) {
  const auto first = [](Variant v) {
    const auto file = variants::makeExportSet(v).files.front();
    return analyseExport(parseExport(file.name, file.content), {});
  };
  const Analysis swapped = first(Variant::kTemperatureFirst);
  EXPECT_EQ(swapped.columns[0].index, 3);
  EXPECT_EQ(swapped.columns[1].index, 2);
  EXPECT_EQ(swapped.columns[2].index, 4);
  // The clusters come from the real columns: 287.5 K, not 3 Oe.
  EXPECT_NEAR(swapped.clusters[0].mean, 287.5, 0.05);

  const Analysis dc = first(Variant::kEmptyMoment);
  EXPECT_EQ(dc.columns[2].title, "DC Moment Free Ctr (emu)");
  EXPECT_GT(dc.clusters[0].points[10].moment, 0.1);
}

// Asked for its mean, korvelin reads every row of a drifting export; asked
// for the round value, it skips some.
TEST(AnalyseVariants, DriftKeepsTheMeanWindowFullAndTheRoundOneNot) {
  const auto set = variants::makeExportSet(Variant::kDrift);
  AnalysisOptions round;
  round.roundStep = 0.5;
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    SCOPED_TRACE(set.files[i].name);
    const ExportFile file =
        parseExport(set.files[i].name, set.files[i].content);
    const Analysis atMean = analyseExport(file, {});
    EXPECT_TRUE(problemCodes(atMean).empty());
    EXPECT_EQ(atMean.clusters[0].korvelin.points, 76);
    const Analysis a = analyseExport(file, round);
    const Cluster& c = a.clusters[0];
    EXPECT_EQ(c.insideMean, 76);
    EXPECT_GT(std::fabs(c.mean - set.nominalTemperatures[i]), 0.2);
    EXPECT_GT(c.outsideWindow.size(), 0u);
    EXPECT_EQ(c.korvelin.points, 76 - static_cast<int>(c.outsideWindow.size()));
    EXPECT_EQ(c.korvelin.asMeant, c.korvelin.points);
  }
}

TEST(AnalyseVariants, SweptBranchesAreCountedAgainstTheCapacity) {
  const auto file = variants::makeExportSet(Variant::kSwept).files.front();
  const Analysis a = analyseExport(parseExport(file.name, file.content), {});
  const Cluster& c = a.clusters[0];
  EXPECT_EQ(c.points.size(), 801u);
  EXPECT_EQ(c.korvelin.points, 100);
  EXPECT_EQ(c.beyondCapacity.size(), 701u);
  EXPECT_EQ(c.korvelin.ownLayoutStopLine, c.points[99].line);
  // The first 100 points rise in steps of 125 Oe: the anchor and 99 steps.
  EXPECT_EQ(c.korvelin.risingBranch, 100);
  EXPECT_EQ(c.korvelin.fallingBranch, 0);
  EXPECT_NEAR(c.korvelin.risingTop, 99 * 125.0e-4, 1.0e-4);
}

TEST(AnalyseVariants, HeaderNumbersAndTheMassInMilligrams) {
  const auto file =
      variants::makeExportSet(Variant::kHeaderNumbers).files.front();
  const Analysis a = analyseExport(parseExport(file.name, file.content), {});
  EXPECT_EQ(a.mass.value, 12.3);
  EXPECT_EQ(a.mass.unit, "mg");
  EXPECT_EQ(a.mass.line, 5);
  // "INFO,0,500,50000,287.5,1,WORD": korvelin's first point.
  const KorvelinReading& k = a.clusters[0].korvelin;
  ASSERT_EQ(k.header.size(), 1u);
  EXPECT_EQ(k.header[0].firstLine, 7);
  EXPECT_EQ(k.header[0].lastLine, 7);
  EXPECT_EQ(k.header[0].field, 50000.0);
  EXPECT_EQ(k.header[0].temperature, 287.5);
  EXPECT_EQ(k.header[0].point, 1);
  EXPECT_EQ(k.points, k.asMeant + 1);
}

TEST(AnalyseColumns, UnitsAreConvertedToKorvelinsUnits) {
  const Analysis a = analyseText(
      "[Data]\n"
      "Time (s),Sample Temp (\xC2\xB0" "C),Field (T),Magnetic Moment (A\xC2\xB7m\xC2\xB2)\n"
      "1,26.85,0.5,0.002\n2,26.85,1.0,0.003\n");
  EXPECT_EQ(a.columns[0].scale, 1.0e4);
  EXPECT_EQ(a.columns[1].offset, 273.15);
  EXPECT_EQ(a.columns[2].scale, 1.0e3);
  ASSERT_EQ(a.clusters.size(), 1u);
  EXPECT_NEAR(a.clusters[0].points[1].field, 10000.0, 1e-9);
  EXPECT_NEAR(a.clusters[0].points[1].temperature, 300.0, 1e-9);
  EXPECT_NEAR(a.clusters[0].points[1].moment, 3.0, 1e-12);
  // korvelin takes 0.5 (tesla) as oersted and the moments from the next
  // line: the unit and the order are both its trouble.
  EXPECT_EQ(problemCodes(a), (std::set<std::string>{"unit", "misread"}));
  EXPECT_TRUE(hasFinding(a, "column-order"));
}

TEST(AnalyseColumns, DegreeAndMicroSignsInEitherEncoding) {
  struct Case {
    const char* name;
    const char* titles;
  };
  const Case kCases[] = {
      {"UTF-8", "Field (Oe),Temperature (\xC2\xB0" "C),Moment (\xC2\xB5" "emu)"},
      {"Latin-1", "Field (Oe),Temperature (\xB0" "C),Moment (\xB5" "emu)"},
      {"Greek mu for micro", "Field (Oe),Temperature (\xC2\xB0" "C),Moment (\xCE\xBC" "emu)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Analysis a = analyseText(std::string("[Data]\n") + c.titles +
                                   "\n0,26.85,0\n10000,26.85,2000\n");
    EXPECT_FALSE(a.columns[1].unitAssumed);
    EXPECT_EQ(a.columns[1].offset, 273.15);
    EXPECT_FALSE(a.columns[2].unitAssumed);
    EXPECT_EQ(a.columns[2].scale, 1.0e-6);
    ASSERT_EQ(a.clusters.size(), 1u);
    EXPECT_NEAR(a.clusters[0].points[1].moment, 2.0e-3, 1e-15);
  }
}

// Exports carry several moment columns, often with only some of them
// filled: the one holding the data is taken, and only a choice between
// two filled fits is named in a note.
TEST(AnalyseColumns, TheMomentColumnThatHoldsTheData) {
  struct Case {
    const char* name;
    const char* titles;  // after Field (Oe) and Temperature (K)
    const char* cells[4];  // each row's moment cells, 0 to 3 T
    int chosen;            // 0-based, -1: none
    std::vector<int> ambiguous;
    const char* note;  // a finding expected, or ""
  };
  const Case kCases[] = {
      {"the plain column empty, both fits filled: the free-centre fit",
       "Moment (emu),DC Moment Fixed Ctr (emu),DC Moment Free Ctr (emu)",
       {",0,0", ",0.10,0.11", ",0.20,0.21", ",0.30,0.31"},
       4, {}, "column-choice"},
      {"the plain column filled, the fits in one row only",
       "Moment (emu),DC Moment Fixed Ctr (emu),DC Moment Free Ctr (emu)",
       {"0,,", "0.1,,", "0.2,,", ",0.3,0.31"},
       2, {}, "incomplete-rows"},
      {"the plain column in one row, the free fit in all",
       "Moment (emu),DC Moment Free Ctr (emu)",
       {"0,0", ",0.11", ",0.21", ",0.31"}, 3, {}, ""},
      {"the older layout's long moment",
       "Long Moment (emu),Long Scan Std Dev", {"0,1", "0.1,1", "0.2,1", "0.3,1"},
       2, {}, ""},
      {"two filled columns, neither plain nor a free fit",
       "Moment A (emu),Moment B (emu)", {"0,0", "0.1,0.2", "0.2,0.4", "0.3,0.6"},
       -1, {2, 3}, "column-ambiguous"},
      {"an AC moment is no DC moment", "AC Moment (emu)",
       {"0", "0.1", "0.2", "0.3"}, -1, {}, "column-missing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text =
        std::string("[Data]\nField (Oe),Temperature (K),") + c.titles + "\n";
    for (int k = 0; k < 4; ++k) {
      text += std::to_string(k * 10000) + ",300," + c.cells[k] + "\n";
    }
    const Analysis a = analyseText(text);
    EXPECT_EQ(a.columns[2].index, c.chosen);
    EXPECT_EQ(a.columns[2].ambiguous, c.ambiguous);
    if (*c.note != '\0') {
      EXPECT_TRUE(hasFinding(a, c.note));
    }
    EXPECT_EQ(hasFinding(a, "column-choice"), std::string(c.note) == "column-choice");
  }
}

// Read from disk, a candidate column that is not the likely choice is
// counted only; when the analysis takes one after all, the export is read
// again with its numbers. Either way the check says what it says of the
// export in memory, where every column is kept.
TEST(AnalyseColumns, ColumnsCountedOnlyChangeNothingTheCheckSays) {
  struct Case {
    const char* name;
    const char* titles;
    const char* rows;
    std::vector<int> counted;  // the columns counted only
  };
  const Case kCases[] = {
      {"the plain columns filled; rows credited to a fit counted only",
       "Field (Oe),Temperature (K),Sample Temp. (K),Moment (emu),"
       "DC Moment Fixed Ctr (emu),DC Moment Free Ctr (emu)",
       "0,300,300.1,0,,\n10000,300,300.1,0.1,,\n20000,300,300.1,0.2,0.3,\n"
       "30000,300,300.1,,0.29,\n40000,300.01,300.1,,0.39,\n", {2, 4}},
      {"the plain temperature empty: the sample's taken, read again",
       "Field (Oe),Temperature (K),Sample Temp. (K),Moment (emu)",
       "0,,300,0\n10000,,300,0.1\n20000,,300.01,0.2\n30000,,300,0.3\n", {}},
      {"the fixed fit alone filled, read again",
       "Field (Oe),Temperature (K),Moment (emu),DC Moment Fixed Ctr (emu)",
       "0,300,,0\n10000,300,,0.1\n20000,300,,0.2\n30000,300,,0.3\n", {}},
  };
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / "korvelin-prep-counted.dat";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        std::string("[Data]\n") + c.titles + "\n" + c.rows;
    std::ofstream(path, std::ios::binary) << text;
    ExportFile file = readExportFor(path.string(), {});
    for (int column = 0; column < static_cast<int>(file.titles.size());
         ++column) {
      const bool counted = std::count(c.counted.begin(), c.counted.end(),
                                      column) != 0;
      EXPECT_EQ(file.keepsNumbers(column), !counted) << "column " << column;
    }
    const Analysis fromDisk = analyseExport(std::move(file), {});
    Analysis inMemory = analyseExport(parseExport(path.string(), text), {});
    fs::remove(path);
    ASSERT_TRUE(fromDisk.usable());
    for (const auto write : {writeTextReport, writeJsonReport}) {
      std::ostringstream disk;
      std::ostringstream memory;
      write(disk, {fromDisk}, {});
      write(memory, {inMemory}, {});
      EXPECT_EQ(disk.str(), memory.str());
    }
  }
}

TEST(AnalyseColumns, ANamedColumnWinsAndRowsElsewhereAreNamed) {
  const std::string text =
      "[Data]\n"
      "Comment,Time,Field (Oe),Temperature (K),Moment (emu),"
      "DC Moment Fixed Ctr (emu),DC Moment Free Ctr (emu)\n"
      ",1,0,300,0,,\n,2,10000,300,0.1,,\n,3,20000,300,0.2,,\n"
      ",4,30000,300,,0.29,0.3\n,5,40000,300,,0.39,0.4\n";
  const Analysis automatic = analyseText(text);
  EXPECT_EQ(automatic.columns[2].index, 4);
  EXPECT_EQ(findingText(automatic, "incomplete-rows"),
            "2 data rows lack a number in the field, temperature or moment "
            "column and are left out; they all hold their moment in value 7 "
            "\"DC Moment Free Ctr (emu)\" (the first on line 6): name that "
            "column with --moment-column to take those rows instead");

  for (const char* name : {"7", "DC Moment Free Ctr (emu)", "dc moment free ctr"}) {
    SCOPED_TRACE(name);
    AnalysisOptions options;
    options.columnNames[2] = name;
    const Analysis chosen = analyseText(text, options);
    EXPECT_EQ(chosen.columns[2].index, 6);
    EXPECT_EQ(chosen.clusters[0].points[1].moment, 0.4);
  }
  AnalysisOptions wrong;
  wrong.columnNames[2] = "AC Moment";
  EXPECT_THROW(analyseText(text, wrong), PrepError);
  wrong.columnNames[2] = "8";
  EXPECT_THROW(analyseText(text, wrong), PrepError);
}

TEST(AnalyseClusters, OneFileWithSeveralTemperatures) {
  std::string text = "[Data]\nComment,Time,Field (Oe),Temperature (K),Moment (emu)\n";
  // 10 K then 20 K, rising and falling at each; a row at 20 K reads 0.2 K
  // high.
  const char* rows[] = {",1,0,10.0,0",    ",2,5000,10.1,1", ",3,10000,9.9,2",
                        ",4,5000,10.0,1", ",5,0,20.0,0",    ",6,5000,20.2,1",
                        ",7,10000,20.0,2"};
  for (const char* row : rows) {
    text += std::string(row) + "\n";
  }
  AnalysisOptions round;
  round.roundStep = 0.5;
  const Analysis a = analyseText(text, round);
  ASSERT_EQ(a.clusters.size(), 2u);
  EXPECT_EQ(a.clusters[0].points.size(), 4u);
  // At 10 K korvelin keeps 0, 0.5 and 1 T rising, 0 and 0.5 T falling.
  EXPECT_EQ(a.clusters[0].korvelin.points, 4);
  EXPECT_EQ(a.clusters[0].korvelin.risingBranch, 3);
  EXPECT_EQ(a.clusters[0].korvelin.fallingBranch, 2);
  EXPECT_NEAR(a.clusters[1].mean, 20.2 / 3 + 40.0 / 3, 1e-9);
  // Asked for 20 K, korvelin skips the row 0.2 K above 20.067 K.
  EXPECT_EQ(a.clusters[1].wanted, 20.0);
  EXPECT_EQ(a.clusters[1].korvelin.points, 3);
  EXPECT_TRUE(a.clusters[1].outsideWindow.empty());
  EXPECT_TRUE(hasFinding(a, "several-temperatures"));
  EXPECT_TRUE(problemCodes(a).empty());
}

TEST(AnalyseColumns, ConstantMomentsAreAProblemWhereverTheyStand) {
  const std::string titles =
      "[Data]\nComment,Time,Field (Oe),Temperature (K),Moment (emu)\n";
  const Analysis inPlace =
      analyseText(titles + ",1,0,300,0\n,2,1000,300,0\n,3,2000,300,0\n");
  EXPECT_EQ(problemCodes(inPlace), std::set<std::string>{"constant-column"});
  const Analysis elsewhere = analyseText(
      "[Data]\nTime,Field (Oe),Temperature (K),Moment (emu)\n"
      "1,0,300,0\n2,1000,300,0\n3,2000,300,0\n");
  EXPECT_TRUE(problemCodes(elsewhere).count("constant-column") == 1);
}

// Rows that hold a remark and no measurement: korvelin reads on through
// them, and the check says whether it takes a point from one.
TEST(AnalyseRows, CommentRowsAreNamedWithWhatKorvelinTakesFromThem) {
  const std::string titles =
      "[Data]\nComment,Time,Field (Oe),Temperature (K),Moment (emu)\n"
      ",1001,0,300,0\n";
  struct Case {
    const char* name;
    const char* rows;
    Severity severity;
    const char* message;
  };
  const Case kCases[] = {
      // The remark's words fail korvelin's reads; its time stamp opens a
      // set whose empty cells keep the field and temperature of the point
      // before, and the next row's time stamp becomes the moment.
      {"a remark with numbers before a row",
       "sample offset = 35.32 mm touchdown = 9.72 mm,1011,,,\n"
       ",1031,10000,300,0.5\n,1061,20000,300,0.9\n",
       Severity::kProblem,
       "1 comment row without a measurement (line 4 \"sample offset = 35.32 "
       "mm touchdown = 9.72 mm\"): korvelin takes a point from it; line 4: "
       "korvelin reads field 0 Oe, temperature 300 K, moment 1031 emu from "
       "lines 4-5 and takes it as point 2 of the isotherm at 300.00 K; "
       "convert leaves it out"},
      // At the end of the file the set it opens is never completed.
      {"remarks at the end",
       ",1031,10000,300,0.5\n,1061,20000,300,0.9\n"
       "\"Run, done\",1091,,,\nDone,1092,,,\n",
       Severity::kNote,
       "2 comment rows without a measurement (line 6 \"Run, done\", line 7 "
       "\"Done\"): korvelin takes no point from them; convert leaves them "
       "out"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Analysis a = analyseText(titles + c.rows);
    EXPECT_EQ(a.skippedRows, 0);  // no incomplete-rows warning for them
    const auto f = std::find_if(
        a.findings.begin(), a.findings.end(),
        [](const Finding& x) { return x.code == "comment-row"; });
    ASSERT_NE(f, a.findings.end());
    EXPECT_EQ(f->severity, c.severity);
    EXPECT_EQ(f->message, c.message);
    EXPECT_EQ(a.clusters[0].points.size(), 3u);
  }
}

TEST(AnalyseRows, AWordInARowShiftsKorvelinsValues) {
  const Analysis a = analyseText(
      "[Data]\nComment,Time,Field (Oe),Temperature (K),Moment (emu)\n"
      "started,1,1000,300,0.1\n,2024/01/02,2000,300,0.2\n,3,,300,0.3\n");
  EXPECT_EQ(a.skippedRows, 1);
  EXPECT_TRUE(hasFinding(a, "incomplete-rows"));
  // After the word, a read starts on "1" and takes its fifth value, 2024,
  // from the next line, whose slash ends it; line 5 then gives a point
  // whose field is the 300 Oe left in the slot.
  const KorvelinReading& k = a.clusters[0].korvelin;
  EXPECT_EQ(k.ownLayoutPoints, 2);
  EXPECT_EQ(k.points, 1);
  EXPECT_EQ(k.asMeant, 0);
  EXPECT_EQ(k.misread, 1);
  EXPECT_EQ(k.missed, 2);
  const auto misread =
      std::find_if(a.findings.begin(), a.findings.end(),
                   [](const Finding& f) { return f.code == "misread"; });
  ASSERT_NE(misread, a.findings.end());
  EXPECT_EQ(misread->line, 3);
  EXPECT_NE(misread->message.find(
                "line 3: korvelin reads field 300 Oe, temperature 0.1 K, "
                "moment 2024 emu from lines 3-4 and skips the set; the row "
                "holds field 1000 Oe, temperature 300 K, moment 0.1 emu"),
            std::string::npos)
      << misread->message;
}

}  // namespace
}  // namespace prep
