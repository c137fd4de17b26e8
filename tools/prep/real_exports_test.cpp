// The measured exports in tests/data/real, each checked as a user would
// check it, and converted where it holds isotherms. What the check finds is
// compared code by code with a table worked out by reading each file.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "analysis.h"
#include "convert.h"
#include "entropy/reading_probe.h"

namespace prep {
namespace {

std::string realPath(const std::string& name) {
  return std::string(KORVELIN_REAL_DATA) + "/" + name;
}

Analysis analyseReal(const std::string& name, const std::string& content) {
  return analyseExport(parseExport(name, content), {});
}

Analysis analyseReal(const std::string& name) {
  return analyseReal(name, readFileBytes(realPath(name)));
}

// The findings this table speaks for, as "severity code"; the others
// (isotherms, branches, korvelin's reading of the rows) have tables of
// their own.
const std::set<std::string> kTabled = {
    "column-choice",   "column-ambiguous", "column-missing",
    "unit",            "unit-assumed",     "mass-missing",
    "mass-unit-missing", "mass-milligrams", "comment-row",
    "incomplete-rows", "line-ends"};

std::set<std::string> tabledFindings(const Analysis& a) {
  std::set<std::string> out;
  for (const Finding& f : a.findings) {
    if (kTabled.count(f.code) != 0) {
      out.insert(std::string(severityName(f.severity)) + " " + f.code);
    }
  }
  return out;
}

TEST(RealExports, WhatTheCheckFindsInEach) {
  struct Case {
    const char* file;
    const char* moment;  // the title of the moment column taken
    double grams;        // the sample mass found, 0: none
    std::set<std::string> findings;
  };
  const Case kCases[] = {
      // Tab-separated; "Moment (emu)" empty, both DC fits filled; the
      // SAMPLE_MASS entry empty and the "Mass (grams)" channel too.
      {"mvsh3.dat", "DC Moment Free Ctr (emu)", 0.0,
       {"note column-choice", "warning mass-missing"}},
      // Comma-separated, the same columns, SAMPLE_MASS 260.4 (mg).
      {"Pd_std1.dat", "DC Moment Free Ctr (emu)", 0.2604,
       {"note column-choice", "note mass-milligrams"}},
      // Tab-separated with a comment row at the start of each loop; tabs
      // are blanks to korvelin, so "MvsH, 5" and the time stamp open a set
      // that the next row completes, at 385738 T.
      {"mvsh2c.dat", "DC Moment Free Ctr (emu)", 0.0007,
       {"note column-choice", "note mass-milligrams", "problem comment-row"}},
      // Comma-separated; the quoted comment "MvsH, 293" gives korvelin no
      // point (what it reads there holds no temperature near 293 K).
      {"mvsh4.dat", "DC Moment Free Ctr (emu)", 0.002875,
       {"note column-choice", "note mass-milligrams", "note comment-row"}},
      // Temperature sweeps fill "Moment (emu)", the M(H) loop at its end
      // the DC columns only: the plain column is taken and the loop's 229
      // rows are named with the column that holds them.
      {"dataset4.dat", "Moment (emu)", 0.002875,
       {"note mass-milligrams", "note comment-row", "warning incomplete-rows"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const Analysis a = analyseReal(c.file);
    ASSERT_TRUE(a.usable());
    EXPECT_EQ(a.columns[2].title, c.moment);
    if (c.grams > 0.0) {
      ASSERT_TRUE(a.mass.grams.has_value());
      EXPECT_DOUBLE_EQ(*a.mass.grams, c.grams);
    } else {
      EXPECT_FALSE(a.mass.found);
    }
    EXPECT_EQ(tabledFindings(a), c.findings);
  }
}

TEST(RealExports, TheCommentRowKorvelinTakesAPointFrom) {
  const Analysis a = analyseReal("mvsh2c.dat");
  ASSERT_EQ(a.commentRows.size(), 2u);
  EXPECT_EQ(a.commentRows[0].line, 42);
  EXPECT_EQ(a.commentRows[0].text, "MvsH, 5");
  EXPECT_EQ(a.commentRows[1].line, 317);
  const auto f = std::find_if(a.findings.begin(), a.findings.end(),
                              [](const Finding& x) { return x.code == "comment-row"; });
  ASSERT_NE(f, a.findings.end());
  EXPECT_EQ(f->line, 42);
  EXPECT_NE(f->message.find("korvelin reads field 3.85738e+09 Oe"),
            std::string::npos)
      << f->message;
}

// A measured export written again as other software saves tables: the rows
// convert writes are the same bytes.
TEST(RealExports, EveryLayoutOfAMeasuredExportConvertsAlike) {
  const std::string original = readFileBytes(realPath("mvsh2c.dat"));
  const auto rewrite = [&](char separator, bool decimalComma,
                           const std::string& lineEnd, bool latin1) {
    const ExportFile file = parseExport("mvsh2c.dat", original);
    std::string text;
    for (const std::string& line : file.lines) {
      std::string joined;
      bool first = true;
      for (std::string cell : splitCells(line, '\t')) {
        if (decimalComma && parseNumber(cell)) {
          std::replace(cell.begin(), cell.end(), '.', ',');
        }
        if (latin1 && cell == "M. Std. Err. (emu)") {
          cell = "M. Std. Err. (\xB5" "emu)";
        }
        joined += (first ? "" : std::string(1, separator)) + cell;
        first = false;
      }
      text += joined + lineEnd;
    }
    return text;
  };
  ConvertOptions options;
  options.fields = {1.0, 2.0, 5.0};
  const auto plan = [&](const std::string& content) {
    return planConversion({analyseReal("mvsh2c.dat", content)}, options);
  };
  const ConversionPlan expected = plan(original);
  struct Case {
    const char* name;
    std::string content;
    bool loneCr;  // lines end with a CR alone, which the check notes
  };
  const Case kCases[] = {
      {"CR line ends", rewrite('\t', false, "\r", false), true},
      {"semicolons, decimal commas, CR LF", rewrite(';', true, "\r\n", false),
       false},
      {"tabs, decimal commas, a Latin-1 title", rewrite('\t', true, "\n", true),
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.content, original);
    EXPECT_EQ(tabledFindings(analyseReal("mvsh2c.dat", c.content)).count(
                  "note line-ends"),
              c.loneCr ? 1u : 0u);
    const ConversionPlan got = plan(c.content);
    ASSERT_EQ(got.files.size(), expected.files.size());
    for (std::size_t i = 0; i < got.files.size(); ++i) {
      EXPECT_EQ(got.files[i].name, expected.files[i].name);
      EXPECT_EQ(got.files[i].content, expected.files[i].content);
    }
  }
}

// Converted, a measured export checks clean against its control file.
TEST(RealExports, ConvertedFilesCheckClean) {
  for (const char* name : {"mvsh2c.dat"}) {
    SCOPED_TRACE(name);
    const ConversionPlan plan = planConversion({analyseReal(name)}, {});
    const korvelin::entropy::ControlReading control =
        korvelin::entropy::probeControlFile(plan.files.back().content);
    AnalysisOptions analysis;
    for (std::int32_t i = 0; i < control.parameters.temperatureCount; ++i) {
      analysis.wantedTemperatures.push_back(static_cast<double>(
          control.parameters.temperatures[static_cast<std::size_t>(i)]));
    }
    ASSERT_GE(plan.files.size(), 3u);
    for (std::size_t i = 0; i + 1 < plan.files.size(); ++i) {
      SCOPED_TRACE(plan.files[i].name);
      const Analysis back = analyseExport(
          parseExport(plan.files[i].name, plan.files[i].content), analysis);
      EXPECT_EQ(back.problemCount(), 0);
      EXPECT_EQ(back.warningCount(), 0);
      EXPECT_EQ(back.mass.grams, plan.massGrams);
    }
  }
}

}  // namespace
}  // namespace prep
