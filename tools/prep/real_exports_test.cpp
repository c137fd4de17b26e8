// The measured exports in tests/data/real, each checked as a user would
// check it, and converted where it holds isotherms. What the check finds is
// compared code by code with a table worked out by reading each file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "convert.h"
#include "entropy/reading_probe.h"

namespace prep {
namespace {

namespace fs = std::filesystem;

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

// The findings with one of `codes`, as "severity code".
std::set<std::string> findingsAmong(const Analysis& a,
                                    const std::set<std::string>& codes) {
  std::set<std::string> out;
  for (const Finding& f : a.findings) {
    if (codes.count(f.code) != 0) {
      out.insert(std::string(severityName(f.severity)) + " " + f.code);
    }
  }
  return out;
}

std::set<std::string> tabledFindings(const Analysis& a) {
  return findingsAmong(a, kTabled);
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

// A measured export written again as other software saves tables: the rows
// convert writes are the same bytes.
TEST(RealExports, EveryLayoutOfAMeasuredExportConvertsAlike) {
  const std::string original = readFileBytes(realPath("mvsh2c.dat"));
  const auto rewrite = [&](char separator, bool decimalComma,
                           const std::string& lineEnd, bool latin1) {
    std::string text;
    for (const std::string& line : textLines(original)) {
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

// ---- Isotherms and branches ----

// zfcfc4.dat of the same collection is the first 7572 lines of
// dataset4.dat, byte for byte: its temperature sweeps without the loop.
std::string zfcfc4() {
  const std::string all = readFileBytes(realPath("dataset4.dat"));
  std::size_t end = 0;
  for (int line = 0; line < 7572; ++line) {
    end = all.find('\n', end) + 1;
  }
  return all.substr(0, end);
}

// The findings about isotherms and korvelin's reading of them.
const std::set<std::string> kIsothermCodes = {"capacity",
                                              "misread",
                                              "header-measurement",
                                              "temperature-window",
                                              "other-rows",
                                              "no-isotherm",
                                              "too-many-isotherms",
                                              "temperature-drift",
                                              "temperature-sweeps",
                                              "stray-rows",
                                              "several-temperatures"};

std::set<std::string> isothermFindings(const Analysis& a) {
  return findingsAmong(a, kIsothermCodes);
}

// "2.00 K: down 1 42-604 falling, up 1 603-1165 rising": each isotherm's
// sweeps by their lines, and the branch convert takes in each direction.
std::string sweepsText(const Analysis& a) {
  std::string out;
  for (const Cluster& c : a.clusters) {
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.2f K:", c.mean);
    out += (out.empty() ? "" : "; ") + std::string(mean);
    std::string why;
    const std::optional<Branch> up =
        chooseBranch(c.setPoints, c.sweeps, Sweep::kUp, std::nullopt, why);
    const std::optional<Branch> down =
        chooseBranch(c.setPoints, c.sweeps, Sweep::kDown, std::nullopt, why);
    for (std::size_t i = 0; i < c.sweeps.size(); ++i) {
      const FieldSweep& s = c.sweeps[i];
      out += std::string(i == 0 ? " " : ", ") +
             (s.direction == Sweep::kUp ? "up " : "down ") +
             std::to_string(s.number) + " " +
             std::to_string(c.setPoints[s.first].firstLine) + "-" +
             std::to_string(c.setPoints[s.last].lastLine) +
             (up && up->sweep == i ? " rising" : "") +
             (down && down->sweep == i ? " falling" : "");
    }
  }
  return out;
}

// Each measured export as a user would check it: the isotherms found (by
// the order of measurement; the line ranges agree with a reading of the
// files by hand), their sweeps, and whether korvelin reads them as they
// are. Every one of them needs convert: the verdicts are right.
TEST(RealExports, IsothermsAndBranchesOfEach) {
  struct Case {
    const char* file;
    std::string content;  // empty: the file as it is
    std::string moment;   // --moment-column, empty: found by title
    std::string sweeps;
    std::set<std::string> findings;
  };

  const Case kCases[] = {
      // Loops +7 -> -7 -> +7 T at 2 to 12 K, then a falling sweep at 300 K;
      // tab-separated, temperature before field: korvelin reads the
      // temperature as the field, and 1124 rows an isotherm besides. The
      // two readings at each turning point are one set point.
      {"mvsh1.dat",
       "",
       "",
       "2.00 K: down 1 42-604 falling, up 1 603-1165 rising; "
       "4.00 K: down 1 1166-1728 falling, up 1 1727-2288 rising; "
       "6.00 K: down 1 2289-2850 falling, up 1 2850-3411 rising; "
       "8.00 K: down 1 3412-3974 falling, up 1 3973-4534 rising; "
       "10.00 K: down 1 4535-5098 falling, up 1 5097-5658 rising; "
       "12.00 K: down 1 5659-6222 falling, up 1 6221-6783 rising; "
       "300.00 K: down 1 6784-7346 falling",
       {"problem capacity", "problem misread", "note several-temperatures"}},
      // Loops -7 -> +7 -> -7 T at 5 K and 300 K (the second spreads 0.34 K
      // while its field sweeps); line 36 of the header reads as a point.
      {"mvsh2.dat",
       "",
       "",
       "5.00 K: up 1 42-184 rising, down 1 184-315 falling; "
       "300.02 K: up 1 316-538 rising, down 1 538-760 falling",
       {"problem capacity", "problem misread", "problem header-measurement",
        "note several-temperatures"}},
      // The same with a comment row in front of each loop.
      {"mvsh2c.dat",
       "",
       "",
       "5.00 K: up 1 43-185 rising, down 1 185-316 falling; "
       "300.02 K: up 1 318-540 rising, down 1 540-762 falling",
       {"problem capacity", "problem misread", "problem header-measurement",
        "note several-temperatures"}},
      // Temperature sweeps at 100 Oe and 1000 Oe, then a loop at 293 K whose
      // moment only the DC columns hold: with the plain moment column
      // there is no isotherm.
      {"dataset4.dat",
       "",
       "",
       "",
       {"problem no-isotherm", "note temperature-sweeps"}},
      // With the loop's column, its rows are the one isotherm; the sweeps'
      // rows lack that moment.
      {"dataset4.dat",
       "",
       "DC Moment Free Ctr (emu)",
       "293.24 K: up 1 7574-7688 rising, down 1 7688-7802 falling",
       {"problem capacity", "problem misread"}},
      {"zfcfc4.dat",
       zfcfc4(),
       "",
       "",
       {"problem no-isotherm", "note temperature-sweeps"}},
      {"Pd_std1.dat",
       "",
       "",
       "300.14 K: up 1 42-264 rising, down 1 264-486 falling",
       {"problem capacity", "problem misread"}},
      {"mvsh3.dat",
       "",
       "",
       "5.00 K: up 1 29-99 rising, down 1 99-169 falling",
       {"problem capacity", "problem misread", "problem header-measurement"}},
      // Readings spread 0.4 K, all within korvelin's window of the mean.
      {"mvsh4.dat",
       "",
       "",
       "293.24 K: up 1 43-157 rising, down 1 157-271 falling",
       {"problem capacity", "problem misread"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.moment);
    AnalysisOptions options;
    options.columnNames[2] = c.moment;
    const Analysis a = analyseExport(
        parseExport(c.file, c.content.empty() ? readFileBytes(realPath(c.file))
                                              : c.content),
        options);
    EXPECT_EQ(sweepsText(a), c.sweeps);
    EXPECT_EQ(isothermFindings(a), c.findings);
    EXPECT_EQ(a.problemCount() > 0, true);
  }
}

// The exports that give korvelin no table: convert refuses them and says
// why, writing nothing.
TEST(RealExports, ConvertRefusesWhatGivesNoTable) {
  struct Case {
    const char* file;
    std::string content;
    std::string moment;
    const char* error;
  };
  const Case kCases[] = {
      {"zfcfc4.dat", zfcfc4(), "",
       "no isotherm: no stretch of rows holds its temperature while the field "
       "sweeps (check names the rows); the exports hold temperature sweeps at "
       "held fields, which --from-temperature-sweeps turns into isotherms"},
      {"dataset4.dat", "", "DC Moment Free Ctr (emu)",
       "only one isotherm (at 293.244 K): korvelin's table has one row for "
       "each pair of neighbouring temperatures, so it needs two at least"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    AnalysisOptions options;
    options.columnNames[2] = c.moment;
    const Analysis a = analyseExport(
        parseExport(c.file, c.content.empty() ? readFileBytes(realPath(c.file))
                                              : c.content),
        options);
    try {
      planConversion({a}, {});
      ADD_FAILURE() << "converted";
    } catch (const PrepError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// ---- convert and korvelin against an independent computation ----

// One row of an export as the test reads it, apart from prep's reader.
struct Row {
  int line;
  double field;  // Oe
  double temperature;
  double moment;
};

// The rows holding three numbers in the named tab-separated columns.
std::vector<Row> tabRows(const std::string& bytes, const std::string& moment) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end;
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
    start = end + 1;
  }
  const auto cells = [](const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos;
         from = tab + 1) {
      out.push_back(line.substr(from, tab - from));
    }
    out.push_back(line.substr(from));
    return out;
  };
  std::size_t titleLine = 0;
  while (lines[titleLine].rfind("[Data]", 0) != 0) {
    ++titleLine;
  }
  ++titleLine;
  const std::vector<std::string> titles = cells(lines[titleLine]);
  const auto column = [&](const std::string& title) {
    return static_cast<std::size_t>(
        std::find(titles.begin(), titles.end(), title) - titles.begin());
  };
  const std::size_t columns[3] = {column("Magnetic Field (Oe)"),
                                  column("Temperature (K)"), column(moment)};
  std::vector<Row> rows;
  for (std::size_t i = titleLine + 1; i < lines.size(); ++i) {
    const std::vector<std::string> c = cells(lines[i]);
    double values[3];
    bool complete = true;
    for (int q = 0; q < 3; ++q) {
      const std::string text = columns[q] < c.size() ? c[columns[q]] : "";
      char* end = nullptr;
      values[q] = std::strtod(text.c_str(), &end);
      complete = complete && !text.empty() && *end == '\0';
    }
    if (complete) {
      rows.push_back(
          {static_cast<int>(i) + 1, values[0], values[1], values[2]});
    }
  }
  return rows;
}

// The area korvelin is to compute from a branch's rows (fields ascending
// from the one nearest zero): trapezoids of moment over field in tesla
// up to b, the last one cut at b; the first row's moment counts as zero
// and so does every field below 100 Oe, as korvelin's reading defines it.
double area(const std::vector<Row>& branch, double b) {
  const auto at = [&](std::size_t k) {
    const bool zero = k == 0 || std::fabs(branch[k].field) < 100.0;
    return std::pair<double, double>{zero ? 0.0 : branch[k].field * 1e-4,
                                     zero ? 0.0 : branch[k].moment};
  };
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < branch.size(); ++k) {
    const auto [h0, m0] = at(k);
    const auto [h1, m1] = at(k + 1);
    if (h1 <= b) {
      sum += 0.5 * (m0 + m1) * (h1 - h0);
      continue;
    }
    const double mb = m0 + (m1 - m0) * (b - h0) / (h1 - h0);
    sum += 0.5 * (m0 + mb) * (b - h0);
    break;
  }
  return sum;
}

// The table korvelin writes: its rows of cells after the heading.
std::vector<std::vector<double>> tableCells(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    std::vector<double> row;
    std::string cell;
    cells >> cell;  // the mean temperature
    while (cells >> cell) {
      row.push_back(std::strtod(cell.c_str(), nullptr));
    }
    rows.push_back(row);
  }
  return rows;
}

// The measured multi-temperature exports, converted with the defaults and
// run through korvelin, against -dS computed here from the export's own
// rows: for each isotherm the rising sweep after the lowest field, from
// its row nearest zero field up (remanence included: korvelin takes that
// row's moment as zero, as the area below does); its mean temperature over
// all its rows; the mass from SAMPLE_MASS in milligrams.
TEST(RealExports, ConvertedTableAgainstTheRowsThemselves) {
  struct Case {
    const char* file;
    const char* moment;
    std::vector<double> setPoints;  // K, of the isotherms with a rising sweep
    double milligrams;
    std::vector<std::string> warnings;  // convert's
  };
  // The loops below 8 K keep much of their moment at zero field.
  const auto remanence = [](const char* file, const char* line,
                            const char* moment, const char* share) {
    return std::string(file) + ": the branch starts at " + line +
           " with a moment of " + moment + " emu, " + share +
           " % of its largest (remanence); korvelin takes it as zero";
  };
  const Case kCases[] = {
      {"mvsh1.dat",
       "Moment (emu)",
       {2, 4, 6, 8, 10, 12},
       19.8,
       {// The 300 K sweep only falls.
        "mvsh1.dat:6784: isotherm at 300.001 K: no rising sweep; left out",
        remanence("T2.00K.dat", "4.938 Oe (line 885)", "-0.6054", "82"),
        remanence("T4.00K.dat", "8.849 Oe (line 2008)", "-0.3166", "48"),
        remanence("T6.00K.dat", "1.662 Oe (line 3131)", "-0.08711", "13")}},
      {"mvsh2.dat",
       "DC Moment Free Ctr (emu)",
       {5, 300},
       0.7,
       {remanence("T5.00K.dat", "-0.2689 Oe (line 113)", "-0.008004", "17"),
        remanence("T300.02K.dat", "0.1344 Oe (line 427)", "0.001217", "3")}},
      {"mvsh2c.dat",
       "DC Moment Free Ctr (emu)",
       {5, 300},
       0.7,
       {remanence("T5.00K.dat", "-0.2689 Oe (line 114)", "-0.008004", "17"),
        remanence("T300.02K.dat", "0.1344 Oe (line 429)", "0.001217", "3")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = readFileBytes(realPath(c.file));
    const std::vector<Row> rows = tabRows(bytes, c.moment);

    // The branches, by the test's own reading of the rows.
    std::vector<std::vector<Row>> branches;
    std::vector<double> means;
    for (double t : c.setPoints) {
      std::vector<Row> block;
      for (const Row& r : rows) {
        if (std::fabs(r.temperature - t) < 1.0) {
          block.push_back(r);
        }
      }
      ASSERT_FALSE(block.empty());
      double sum = 0.0;
      for (const Row& r : block) {
        sum += r.temperature;
      }
      means.push_back(sum / static_cast<double>(block.size()));
      // The rising sweep: from the first row at the lowest field (within
      // 1 % of the range) up to its top, where the field turns down.
      double lowest = block.front().field;
      double highest = lowest;
      for (const Row& r : block) {
        lowest = std::min(lowest, r.field);
        highest = std::max(highest, r.field);
      }
      const double turn = 0.01 * (highest - lowest);
      std::size_t low = 0;
      while (block[low].field > lowest + turn) {
        ++low;
      }
      std::size_t high = low;
      for (std::size_t k = low; k < block.size(); ++k) {
        if (block[k].field < block[high].field - turn) {
          break;
        }
        high = block[k].field > block[high].field ? k : high;
      }
      std::size_t nearest = low;
      for (std::size_t k = low; k <= high; ++k) {
        if (std::fabs(block[k].field) < std::fabs(block[nearest].field)) {
          nearest = k;
        }
      }
      branches.emplace_back(
          block.begin() + static_cast<std::ptrdiff_t>(nearest),
          block.begin() + static_cast<std::ptrdiff_t>(high) + 1);
    }

    const fs::path dir = fs::temp_directory_path() /
                         ("korvelin-prep-real-" + std::string(c.file));
    fs::remove_all(dir);
    ConvertOptions options;
    options.outDir = dir.string();
    const ConversionPlan plan = planConversion({analyseReal(c.file)}, options);
    writeConversion(plan, options, {});
    EXPECT_EQ(plan.warnings, c.warnings);
    ASSERT_EQ(plan.temperatures.size(), c.setPoints.size());
    for (std::size_t i = 0; i < c.setPoints.size(); ++i) {
      // convert's branch starts on the same row.
      const std::string firstRow = plan.files[i].content.substr(
          plan.files[i].content.find("\r\n1,") + 2);
      EXPECT_EQ(firstRow.rfind(
                    "1," + std::to_string(branches[i].front().line) + ",", 0),
                0u)
          << plan.files[i].name;
    }
    const std::string run = "cd '" + dir.string() + "' && '" +
                            KORVELIN_PROGRAM +
                            "' </dev/null >korvelin.log 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const std::vector<std::vector<double>> table =
        tableCells((dir / "KORVELIN.dat").string());
    ASSERT_EQ(table.size(), c.setPoints.size() - 1);

    const double grams = c.milligrams * 1e-3;
    double largest = 0.0;
    double worst = 0.0;  // largest difference against the areas' scale
    std::string where;
    for (std::size_t i = 0; i + 1 < c.setPoints.size(); ++i) {
      ASSERT_EQ(table[i].size(), plan.fields.size());
      for (std::size_t j = 0; j < plan.fields.size(); ++j) {
        const double b = plan.fields[j];
        const double expected =
            -(area(branches[i + 1], b) - area(branches[i], b)) /
            (means[i + 1] - means[i]) / grams;
        const double difference = table[i][j] - expected;
        // Thinned to 100 of some 280 rows, each area changes by a few
        // parts in 10^4 (up to 4e-4 of one at 1 T here, checked by summing
        // the written points' trapezoids by hand); then the table's last
        // decimal.
        const double scale = (std::fabs(area(branches[i + 1], b)) +
                              std::fabs(area(branches[i], b))) /
                             (means[i + 1] - means[i]) / grams;
        EXPECT_NEAR(table[i][j], expected, 0.001 + 5.0e-4 * scale)
            << "row " << i << ", " << b << " T";
        worst = std::max(worst, std::fabs(difference) / scale);
        if (std::fabs(difference) > std::fabs(largest)) {
          largest = difference;
          char text[96];
          std::snprintf(text, sizeof text, "%.3f K, %g T: %.3f vs %.4f",
                        0.5 * (means[i] + means[i + 1]), b, table[i][j],
                        expected);
          where = text;
        }
      }
    }
    std::printf(
        "%s: largest difference %.4f J/(kg K) at %s; at most %.2g of the "
        "areas' scale\n",
        c.file, largest, where.c_str(), worst);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace prep
