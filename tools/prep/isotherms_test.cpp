#include "isotherms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "analysis.h"
#include "findings_test_util.h"
#include "report.h"
#include "variant_exports.h"

namespace prep {
namespace {

Analysis analyseCase(const std::string& name) {
  const std::string path = std::string(PREP_TESTDATA) + "/cases/" + name;
  // Read at 300 K, as prep.e2e.reading asks korvelin for them.
  AnalysisOptions options;
  options.wantedTemperatures = {300.0};
  return analyseExport(parseExport(name, readFileBytes(path)), options);
}

// Exports that an earlier check, with a reader of its own, judged wrongly.
// Each holds one isotherm at 300 K of five rows, 0 to 2 T; what korvelin
// takes from each was worked out by hand from its reading rules and is
// checked against the program itself by prep.e2e.cases.
TEST(KorvelinReading, ExportsThatWereMisjudged) {
  struct Case {
    const char* file;
    int points;  // korvelin accepts at 300 K
    std::set<std::string> problems;
    const char* explanation;  // of the first row it misreads
  };
  const Case kCases[] = {
      // Tabs are blanks: the empty first cell vanishes and every value
      // moves forward by one, so the temperature is read as the field.
      {"tab-empty-first-cell.dat", 0, {"misread"},
       "line 5: korvelin reads field 300.02 Oe, temperature 0 K, moment "
       "0.0001 emu and skips the set; the row holds field 0 Oe, temperature "
       "300.02 K, moment 0 emu"},
      // A quoted number is an error value; "" is a null one.
      {"quoted-cells.dat", 0, {"misread"},
       "line 2: korvelin takes no set from it: its read of line 2 fails "
       "(F6504, quoted or parenthesised numeric value)"},
      // "35309680.81,02/" gives a set whose temperature is still 0, and
      // "54.86" is dropped with the word after it: nothing near 300 K.
      {"header-numbers-outside-window.dat", 5, {}, ""},
      // Four values a row: each set takes its moment from the next row.
      {"four-columns.dat", 0, {"misread"},
       "line 2: korvelin reads field 300.02 Oe, temperature 0 K, moment 1031 "
       "emu from lines 2-3 and skips the set"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const Analysis a = analyseCase(c.file);
    ASSERT_EQ(a.clusters.size(), 1u);
    const KorvelinReading& k = a.clusters[0].korvelin;
    EXPECT_EQ(k.temperature, 300.0f);
    EXPECT_EQ(k.ownLayoutPoints, 5);
    EXPECT_EQ(k.points, c.points);
    EXPECT_EQ(k.asMeant, c.points);
    EXPECT_TRUE(k.header.empty());
    EXPECT_EQ(problemCodes(a), c.problems);
    EXPECT_NE(findingText(a, c.problems.empty() ? "" : "misread")
                  .find(c.explanation),
              std::string::npos)
        << findingText(a, "misread");
  }
}

// A column in another unit is written converted into the layout korvelin is
// held against, so korvelin's reading of the raw numbers shows as misread.
TEST(KorvelinReading, OtherUnitsAreComparedInKorvelinsUnits) {
  const Analysis a = analyseExport(
      parseExport("t.dat",
                  "[Data]\nComment,Time,Field (kOe),Temperature (K),Moment (emu)\n"
                  ",1,0,300,0\n,2,5,300,0.5\n,3,10,300,0.9\n"),
      {});
  const KorvelinReading& k = a.clusters[0].korvelin;
  EXPECT_EQ(k.points, 3);
  // 0 kOe is 0 Oe either way; 5 kOe read as 5 Oe is not 5000 Oe.
  EXPECT_EQ(k.asMeant, 1);
  EXPECT_EQ(k.misread, 2);
  EXPECT_EQ(problemCodes(a), (std::set<std::string>{"unit", "misread"}));
  EXPECT_NE(findingText(a, "misread")
                .find("line 4: korvelin reads field 5 Oe, temperature 300 K, "
                      "moment 0.5 emu and takes it as point 2; the row holds "
                      "field 5000 Oe"),
            std::string::npos)
      << findingText(a, "misread");
}

// A comment row among the data rows: its number and the next row's values
// make a set that korvelin keeps.
TEST(KorvelinReading, APointNoRowHolds) {
  const Analysis a = analyseExport(
      parseExport("c.dat",
                  "[Data]\n"
                  "Comment\tTime\tTemperature (K)\tField (Oe)\tMoment (emu)\n"
                  "MvsH, 5\t1000\n"
                  "\t1\t5.0\t0\t0\n"
                  "\t2\t5.0\t1000\t0.1\n"),
      {});
  // "MvsH," fails; then 5, 1000, 1 (field), 5.0 (temperature), 0 make
  // point 1. The last row's set ends at the end of the file unfinished.
  const KorvelinReading& k = a.clusters[0].korvelin;
  EXPECT_EQ(k.points, 1);
  EXPECT_EQ(k.misread, 1);
  EXPECT_EQ(k.missed, 2);
  ASSERT_TRUE(k.firstWrong.has_value());
  EXPECT_FALSE(k.firstWrong->row.has_value());
  EXPECT_EQ(findingText(a, "misread"),
            "isotherm at 5.00 K, read at 5.00 K: korvelin takes 0 of the 2 "
            "points it would take from these rows in its own layout, and 1 "
            "point that no row holds; line 3: korvelin reads field 1 Oe, "
            "temperature 5 K, moment 0 emu from lines 3-4 and takes it as "
            "point 1; the line holds no measurement");
}


// A file on disk is read with the lines of korvelin's reads found from
// where each row starts, and with only the candidate columns kept; the same
// bytes in memory have every line start counted and every column kept. Both
// must report the same, also where blank lines stand between rows and lines
// end in CR, LF or CR LF alike.
TEST(KorvelinReading, AFileOnDiskReadsAsTheSameBytesInMemory) {
  const auto mixedLineEnds = [](const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      ++n;
      out += line + (n % 3 == 0 ? "\r" : n % 3 == 1 ? "\n" : "\r\n");
      if (n % 7 == 0) {
        out += "  \r\n\n";
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> exports;
  for (const char* name : {"comment-row.dat", "quoted-cells.dat",
                           "header-numbers-outside-window.dat"}) {
    exports.emplace_back(
        name, readFileBytes(std::string(PREP_TESTDATA) + "/cases/" + name));
  }
  for (variants::Variant v :
       {variants::Variant::kHalfKelvin, variants::Variant::kOlderLoops}) {
    const variants::ExportFileText file = variants::makeExportSet(v).files[0];
    exports.emplace_back(file.name, file.content);
  }
  // A mass column with remarks in rows that lack the mass: on disk, such a
  // row is looked at for text only until the column is refused (line 9,
  // the first row without the mass and without text), in memory always.
  std::string massRemarks =
      "[Data]\nComment,Field (Oe),Temperature (K),Moment (emu),Mass (mg)\n"
      "starting,,,,\n";
  for (int k = 0; k < 10; ++k) {
    const std::string field = std::to_string(1000 * k);
    const std::string mass = k == 2 ? "" : "12.5";
    const std::string remark = k == 2 ? "paused" : "";
    massRemarks += (k == 5 ? "" : remark) + "," + field + ",300.01,0.0" +
                   std::to_string(k + 1) + "," + (k == 5 ? "" : mass) + "\n";
  }
  massRemarks += "done,5000,300.02,0.02,\n";
  exports.emplace_back("mass-remarks.dat", massRemarks);
  {
    const Analysis a = analyseExport(parseExport("m.dat", massRemarks), {});
    EXPECT_EQ(a.mass.columnRefused,
              "the column \"Mass (mg)\" is empty on line 9");
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "korvelin-prep-disk-memory";
  std::filesystem::create_directories(folder);
  for (const auto& [name, original] : exports) {
    const std::vector<std::string> contents = {original,
                                               mixedLineEnds(original)};
    for (const std::string& content : contents) {
      SCOPED_TRACE(name);
      const std::string path = (folder / name).string();
      std::ofstream(path, std::ios::binary) << content;
      AnalysisOptions options;
      options.wantedTemperatures = {300.0};
      const auto report = [&](const Analysis& a) {
        std::ostringstream out;
        writeJsonReport(out, {a}, {});
        return out.str();
      };
      for (const AnalysisOptions& o : std::vector{AnalysisOptions{}, options}) {
        // The file on disk is analysed as korvelin-prep does, shrinking the
        // table as it goes; the bytes in memory keep theirs whole.
        const ExportFile memory = parseExport(path, content);
        EXPECT_EQ(report(analyseExport(readExport(path,
                                                  [&](const auto& titles) {
                                                    return columnsToKeep(
                                                        titles, o);
                                                  }),
                                       o)),
                  report(analyseExport(memory, o)));
      }
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace prep
