#include "export_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "entropy/reading_probe.h"

namespace prep {
namespace {

TEST(ParseNumber, AcceptsWhatKorvelinReadsAsAReal) {
  struct Case {
    const char* text;
    double value;
  };
  constexpr Case kCases[] = {
      {"12345.6", 12345.6},
      {" -0.5 ", -0.5},    // blanks around a cell
      {"5.", 5.0},
      {".5", 0.5},
      {"1.2E-3", 0.0012},
      {"1.5D-3", 0.0015},  // Fortran exponent letter
      {"1.5+3", 1500.0},   // exponent sign without a letter
      {"2.5-2", 0.025},
      {"+7", 7.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto value = parseNumber(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_DOUBLE_EQ(*value, c.value);
  }
}

TEST(ParseNumber, RejectsWordsAndHalfNumbers) {
  for (const char* text : {"", "SAMPLE_MASS", ".", "+", "1.5E", "1.5E+", "E5",
                           "1.2.3", "12a", "0x10", "inf", "nan", "2015/03/01",
                           "1 2", "12,5"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseNumber(text).has_value());
  }
}

// What korvelin stores for a cell is held as a byte when it is the float
// nearest the cell's number, else apart; either way it must be what
// korvelin's own conversion gives for the cell's text.
TEST(PlainFiniteNumber, CountsOnlyWhatConvertsToAFiniteNumberEitherWay) {
  struct Case {
    const char* text;
    bool plain;
  };
  constexpr Case kCases[] = {
      {"245.0479", true},
      {"-2.449925601036E+02", true},
      {"5.", true},
      {".5e-3", true},
      {"0", true},
      {"999999999999999999999999999999", true},   // 30 digits: below 1e30
      {"9.999999999999999999999999999999e+29", true},
      {"1e29", true},
      {"1e30", false},
      {"1E-30", true},
      {"0.0000000000000000000000000000000000001e+30", false},  // zeros count
      {"1234567890123456789012345678901234567890", false},  // 1e39: too big
      {"1e31", false},
      {"1E-31", false},
      {"1.5D+3", false},   // spelled otherwise: converted
      {"1.5+3", false},
      {"1e", false},
      {"inf", false},
      {"0x10", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(plainFiniteNumber(c.text), c.plain);
    if (c.plain) {
      // Counted without converting: what converting would have found.
      const auto number = parseNumber(c.text);
      ASSERT_TRUE(number.has_value());
      EXPECT_TRUE(std::isfinite(static_cast<float>(*number)));
      const auto stored = korvelin::entropy::probeReal(c.text);
      EXPECT_TRUE(!stored || std::isfinite(*stored));
    }
  }
}

TEST(ReadExport, CountedColumnsCountAndTellTextAsTheirNumbersWould) {
  // Column 2 holds every kind of cell; counted only and read in full, the
  // counts, the rows' numbers and texts agree.
  const std::string content =
      "[Data]\r\n"
      "Field (Oe),Temperature (K),Spare,Other\r\n"
      "1,300,12.5,1\r\n"
      "2,300, -3.25E-02 ,1\r\n"
      "3,300,1e39,1\r\n"
      "4,300,1e31,1\r\n"
      "5,300,inf,1\r\n"
      "6,300,,1\r\n"
      "7,300,1.5+3,1\r\n"
      "8,300,1.5D3,1\r\n"
      "9,300,word,1\r\n"
      "10,,,1\r\n"
      "11,300,3.4028236e38,1\r\n"
      "12,300,999999999999999999999999999999,1\r\n";
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "korvelin_prep_counted_test.dat";
  std::ofstream(path, std::ios::binary) << content;
  const auto read = [&](bool counted) {
    return readExport(path.string(), [&](const std::vector<std::string>&) {
      return ColumnsToKeep{{0, 1, 2}, {}, counted ? std::vector<int>{2}
                                                  : std::vector<int>{}};
    });
  };
  const ExportFile counted = read(true);
  const ExportFile converted = read(false);
  std::filesystem::remove(path);
  EXPECT_FALSE(counted.keepsNumbers(2));
  EXPECT_TRUE(counted.keepsNumbers(1));
  EXPECT_TRUE(converted.keepsNumbers(2));
  EXPECT_EQ(counted.numbersIn(2), converted.numbersIn(2));
  EXPECT_EQ(converted.numbersIn(2), 6);  // 12.5 to 1.5D3, and 30 nines
  ASSERT_EQ(counted.rowCount(), converted.rowCount());
  for (std::size_t r = 0; r < counted.rowCount(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(counted.hasNumber(r, 2), converted.hasNumber(r, 2));
    EXPECT_EQ(counted.textOf(r), converted.textOf(r));
    EXPECT_EQ(counted.number(r, 1), converted.number(r, 1));
  }
  EXPECT_THROW((void)counted.number(0, 2), std::logic_error);
}

TEST(ParseExport, KeepsWhatKorvelinStoresForEachCell) {
  const char* kTexts[] = {
      "0.1",          "-0",           "0",          "1.5+3",
      "2.5D-2",       "1e-45",        "7e-46",      "3.4028235e38",
      "1.17549435e-38", "0.333333333333333333333333", "16777217",
      "-1.234E-03",   "9.999999e37",  "1.00000005960464477539062",
      "1.0000000596046447753906250001", "123456789012345678901234567890"};
  std::string content = "[Data]\nA,B,C\n";
  for (const char* text : kTexts) {
    content += std::string("1,") + text + ",2\n";
  }
  const ExportFile file = parseExport("k.dat", content);
  ASSERT_EQ(file.rowCount(), std::size(kTexts));
  for (std::size_t r = 0; r < file.rowCount(); ++r) {
    SCOPED_TRACE(kTexts[r]);
    const std::optional<float> expected =
        korvelin::entropy::probeReal(kTexts[r]);
    const std::optional<float> held = file.korvelinValue(r, 1);
    ASSERT_EQ(held.has_value(), expected.has_value());
    if (expected) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*held),
                std::bit_cast<std::uint32_t>(*expected));
    }
    EXPECT_EQ(file.korvelinValue(r, 2), 2.0f);
  }
}

// What the findings ask of the table once korvelin's reading is taken
// answers as before its rows go; a row asked for after is a fault.
TEST(ParseExport, KeepsCountsAndTextsWhenTheRowsGo) {
  ExportFile file = parseExport(
      "g.dat", "[Data]\nA,B,C\n1,2,3\n\nnote,,3\n4,5,3\n");
  EXPECT_EQ(file.rowLine(2), 6);
  file.letRowsGo();
  EXPECT_EQ(file.rowCount(), 3u);
  EXPECT_EQ(file.textOf(1), "note");
  EXPECT_EQ(file.numbersIn(1), 2);
  EXPECT_EQ(file.sameInEveryRow(2), "3");
  EXPECT_THROW((void)file.rowLine(2), std::logic_error);
  EXPECT_THROW((void)file.number(0, 1), std::logic_error);
  EXPECT_THROW((void)file.hasNumber(0, 1), std::logic_error);
  EXPECT_THROW((void)file.korvelinValue(0, 1, 2.0), std::logic_error);
}

// A row without one of its cells is a comment row when any of its cells
// holds text; the rest of the row is judged cell by cell, in one pass for
// rows of numbers alone, with whatever blanks and spellings they use.
TEST(ParseExport, TellsTextFromNumbersInARowWithAnEmptyCell) {
  struct Case {
    const char* cell;
    bool text;
  };
  constexpr Case kCases[] = {
      {"2", false},     {" 2 ", false},  {"1.5+3", false}, {"1D5", false},
      {"+.5", false},   {"5.", false},   {"", false},      {"  ", false},
      {"-", true},      {".", true},     {"1.5e", true},   {"1.5e+", true},
      {"e5", true},     {"1.2.3", true}, {"2 x", true},    {"1 2", true},
      {"n/a", true},    {"1.5E3x", true},
  };
  // Blanks between words are the separator's own business in a
  // tab-separated file; they are not what this test is about.
  const auto innerBlank = [](std::string_view cell) {
    return cell.find_first_not_of(' ') < cell.find_last_of(' ');
  };
  for (const char separator : {',', ';', '\t'}) {
    for (const bool last : {false, true}) {
      SCOPED_TRACE(std::string("separator ") + separator +
                   (last ? ", cell last" : ", cell inside"));
      const std::string s(1, separator);
      std::string content = "[Data]\nA" + s + "B" + s + "C" + s + "D\n";
      for (const Case& c : kCases) {
        if (separator == '\t' && innerBlank(c.cell)) {
          continue;
        }
        // C is empty in every row; D (or a cell after it) is judged.
        content += last ? "1" + s + "2" + s + s + "3" + s + c.cell + "\n"
                        : "1" + s + "2" + s + s + std::string(c.cell) + s +
                              "4\n";
      }
      const ExportFile file = parseExport("t.dat", content);
      std::size_t r = 0;
      for (const Case& c : kCases) {
        if (separator == '\t' && innerBlank(c.cell)) {
          continue;
        }
        SCOPED_TRACE(std::string("cell \"") + c.cell + "\"");
        ASSERT_LT(r, file.rowCount());
        EXPECT_EQ(file.textOf(r++).has_value(), c.text);
      }
      EXPECT_EQ(r, file.rowCount());
    }
  }
}

TEST(ParseExport, FindsEveryCellWhateverItsWidthAndPlace) {
  // Cells of 0 to 12 bytes, so that cells and delimiters fall on every
  // place of the eight-byte words rows are scanned in, up to a row end on
  // each; a non-ASCII byte and a NUL are found wherever they stand too.
  for (int columns = 1; columns <= 19; ++columns) {
    SCOPED_TRACE(columns);
    std::string text = "[Data]\n";
    for (int c = 0; c < columns; ++c) {
      text += (c > 0 ? "," : "") + std::string("T") + std::to_string(c);
    }
    text += "\n";
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 13; ++r) {
      std::vector<std::string> cells;
      for (int c = 0; c < columns; ++c) {
        // (the first cell never empty: a blank line is no row)
        const int width = c == 0 ? 1 + r % 12 : (r + 3 * c) % 13;
        // "7", "17", "117", ... or empty
        cells.push_back(width == 0 ? "" : std::string(static_cast<std::size_t>(width - 1), '1') + "7");
        text += (c > 0 ? "," : "") + cells.back();
      }
      text += "\n";
      rows.push_back(cells);
    }
    const ExportFile file = parseExport("x.dat", text);
    ASSERT_EQ(file.rowCount(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (int c = 0; c < columns; ++c) {
        const std::string& cell = rows[r][static_cast<std::size_t>(c)];
        const std::optional<double> number = file.number(r, c);
        if (cell.empty()) {
          EXPECT_FALSE(number) << "row " << r << " column " << c;
        } else {
          EXPECT_EQ(number, std::stod(cell)) << "row " << r << " column " << c;
        }
      }
    }
  }
  for (std::size_t at = 0; at < 20; ++at) {
    SCOPED_TRACE(at);
    std::string row = "1,2,3,4,5,6,7,8,9,10\n";
    std::string latin1 = row;
    latin1[at] = '\xB5';
    EXPECT_TRUE(parseExport("x.dat", "[Data]\nA,B,C,D,E,F,G,H,I,J\n" + latin1).latin1);
    std::string nul = row;
    nul[at] = '\0';
    EXPECT_THROW(parseExport("x.dat", "[Data]\nA,B,C,D,E,F,G,H,I,J\n" + nul),
                 PrepError);
  }
}

TEST(SplitCells, KeepsEmptyCellsAndQuotedDelimiters) {
  EXPECT_EQ(splitCells(",1,,2,", ','),
            (std::vector<std::string>{"", "1", "", "2", ""}));
  EXPECT_EQ(splitCells("\"a, b\",\"say \"\"x\"\"\",3", ','),
            (std::vector<std::string>{"a, b", "say \"x\"", "3"}));
  EXPECT_EQ(splitCells("1\t2", '\t'), (std::vector<std::string>{"1", "2"}));
}

TEST(ParseExport, TitlesFollowTheDataMarker) {
  const ExportFile file = parseExport(
      "a.dat",
      "[Header]\r\nINFO,1.2,SAMPLE_MASS\r\n[Data]\r\n\r\n"
      "Comment,Time Stamp (sec),Magnetic Field (Oe)\r\n,1,2\r\n\r\n,3,4\r\n");
  EXPECT_EQ(file.titleLine, 5);
  EXPECT_EQ(file.titles, (std::vector<std::string>{"Comment", "Time Stamp (sec)",
                                                   "Magnetic Field (Oe)"}));
  ASSERT_EQ(file.rowCount(), 2u);  // the blank line is no row
  EXPECT_EQ(file.rowLine(0), 6);
  EXPECT_EQ(file.rowLine(1), 8);
  EXPECT_EQ(file.number(1, 2), 4.0);
  // A spreadsheet writes the marker with the empty cells of its row.
  EXPECT_EQ(parseExport("s.dat", "[Data];;;\nA;B;C\n1;2;3\n").titleLine, 2);
}

TEST(ParseExport, WithoutMarkerTitlesStandBeforeTheFirstNumbers) {
  // The header line with two numbers is not taken for data.
  const ExportFile file = parseExport(
      "b.txt",
      "Run 7 of 2024\nField (T)\tTemp (K)\tMoment (emu)\n0.1\t300\t0.5\n");
  EXPECT_EQ(file.separator, Separator::kTab);
  EXPECT_EQ(file.titleLine, 2);
  ASSERT_EQ(file.rowCount(), 1u);
  EXPECT_EQ(file.number(0, 1), 300.0);
}

// The same three columns in each way of writing a table that exports use;
// every one reads as the same titles and numbers.
TEST(ParseExport, FindsSeparatorDecimalMarkLineEndsAndEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    Separator separator;
    char decimalMark;
    LineEnds lineEnds;
    bool latin1;
  };
  const std::vector<std::string> titles = {"Magnetic Field (Oe)",
                                           "Temperature (\xC2\xB0" "C)",
                                           "Moment (\xC2\xB5" "emu)"};
  const Case kCases[] = {
      {"comma, LF",
       "Magnetic Field (Oe),Temperature (\xC2\xB0" "C),Moment (\xC2\xB5" "emu)\n"
       "0,26.5,0.5\n1000,26.5,1.5E+3\n",
       Separator::kComma, '.', LineEnds::kLf, false},
      // The title line holds no comma, one row does: the rows decide.
      {"tab, CR LF, a comma inside a cell",
       "Magnetic Field (Oe)\tTemperature (\xC2\xB0" "C)\tMoment (\xC2\xB5" "emu)\r\n"
       "0\t26.5\t0.5\r\n1000\t26.5\t1.5E+3\r\nRun, 2\t\t\r\n",
       Separator::kTab, '.', LineEnds::kCrLf, false},
      {"semicolon with decimal commas, CR alone",
       "Magnetic Field (Oe);Temperature (\xC2\xB0" "C);Moment (\xC2\xB5" "emu)\r"
       "0;26,5;0,5\r1000;26,5;1,5E+3\r",
       Separator::kSemicolon, ',', LineEnds::kCr, false},
      {"tab with decimal commas",
       "Magnetic Field (Oe)\tTemperature (\xC2\xB0" "C)\tMoment (\xC2\xB5" "emu)\n"
       "0\t26,5\t0,5\n1000\t26,5\t1,5E+3\n",
       Separator::kTab, ',', LineEnds::kLf, false},
      // Titles that hold blanks stand apart by two or more.
      {"runs of blanks, Latin-1 titles",
       "Magnetic Field (Oe)   Temperature (\xB0" "C)  Moment (\xB5" "emu)\n"
       "     0      26.5     0.5\n  1000      26.5  1.5E+3\n",
       Separator::kBlanks, '.', LineEnds::kLf, true},
      {"quoted titles and cells, a UTF-8 byte-order mark",
       "\xEF\xBB\xBF\"Magnetic Field (Oe)\",\"Temperature (\xC2\xB0" "C)\","
       "\"Moment (\xC2\xB5" "emu)\"\r\n\"0\",26.5,\"0.5\"\r\n1000,26.5,1.5E+3\n",
       Separator::kComma, '.', LineEnds::kMixed, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ExportFile file = parseExport("t.dat", c.bytes);
    EXPECT_EQ(file.separator, c.separator);
    EXPECT_EQ(file.decimalMark, c.decimalMark);
    EXPECT_EQ(file.lineEnds, c.lineEnds);
    EXPECT_EQ(file.latin1, c.latin1);
    EXPECT_EQ(file.titleLine, 1);
    EXPECT_EQ(file.titles, titles);
    ASSERT_GE(file.rowCount(), 2u);
    EXPECT_EQ(file.rowLine(1), 3);
    EXPECT_EQ(file.number(1, 0), 1000.0);
    EXPECT_EQ(file.number(1, 1), 26.5);
    EXPECT_EQ(file.number(1, 2), 1500.0);
  }
}

TEST(ParseExport, BlankSeparatedTitlesWithoutBlanks) {
  const ExportFile file =
      parseExport("b.dat", "Run of 2024\nH(Oe) T(K) M(emu)\n0 300 0.5\n");
  EXPECT_EQ(file.separator, Separator::kBlanks);
  EXPECT_EQ(file.titleLine, 2);
  EXPECT_EQ(file.titles, (std::vector<std::string>{"H(Oe)", "T(K)", "M(emu)"}));
}

TEST(LineStarts, EveryKindOfLineEnd) {
  EXPECT_EQ(lineStarts("a\nb\r\nc\rd"), (std::vector<std::size_t>{0, 2, 5, 7}));
  EXPECT_EQ(lineStarts("a\r\n"), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(lineStarts(""), (std::vector<std::size_t>{0}));
  EXPECT_EQ(lineStarts("a\r"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(lineStarts("a\r\r\nb\n\n"),
            (std::vector<std::size_t>{0, 2, 4, 6, 7}));
}

TEST(ParseExport, RefusesFilesWithoutData) {
  try {
    parseExport("c.dat", "[Header]\nTITLE,words only\n");
    FAIL() << "no error";
  } catch (const PrepError& e) {
    EXPECT_EQ(e.file(), "c.dat");
    EXPECT_EQ(e.line(), 0);
  }
  try {
    parseExport("d.dat", "1,2,3,4,5\n");
    FAIL() << "no error";
  } catch (const PrepError& e) {
    EXPECT_EQ(e.line(), 1);  // data with no titles in front
  }
  // UTF-16 text: every other byte is NUL.
  EXPECT_THROW(parseExport("e.dat", std::string("\xFF\xFEH\0,\0T\0", 8)),
               PrepError);
}

// An export whose rows hold what the table treats row by row: remarks,
// rows without the mass (the first one without text refuses the mass
// column, in the first half or the second, and rows after it are no
// longer looked at for the text of their mode), a column counted only, a
// Latin-1 byte, blank lines and both line ends.
std::string mixedExport(int rows, int seed) {
  std::string text = "[Header]\r\nTITLE,two halves\r\n[Data]\r\n"
                     "Field (Oe),Temperature (K),Moment (emu),Mass (grams),"
                     "Mode,Spare (K)\r\n";
  for (int r = 0; r < rows; ++r) {
    const int k = (r * 7 + seed) % 23;
    std::string row = std::to_string(r * 10) + "," +
                      std::to_string(300 + r % 5) + ".25," +
                      std::to_string(r) + ".5E-03,";
    row += k == 3 || k == 11 ? "" : "0.0123";  // mass left out
    row += ",A,";
    row += k == 5 ? "word" : k == 7 ? "1e39" : std::to_string(r % 9) + ".75";
    if (k == 11) {
      row = "remark \xB5 " + std::to_string(r) + ",,,";  // a Latin-1 byte
    }
    if (r == (seed % 2 == 0 ? rows / 3 : rows * 3 / 4) + seed % 4) {
      row = std::to_string(r) + ",300,1,,,2";  // no mass, no text: refused
    }
    text += row + (k == 13 ? "\n" : "\r\n");
    if (k == 17) {
      text += "\r\n";  // a blank line
    }
  }
  return text;
}

TEST(ReadExport, TwoHalvesReadAsOne) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "korvelin_prep_halves.dat";
  const auto keep = [](const std::vector<std::string>&) {
    return ColumnsToKeep{{0, 1, 2, 3, 5}, {3}, {5}};  // not the mode's
  };
  // Past the first block of 1 MiB: the halves are of what is left after it.
  // Blocks of a few bytes split lines, CR LF pairs and cells anywhere.
  const ReadTuning kOther[] = {
      {.twoHalvesFrom = 0},
      {.twoHalvesFrom = 0, .block = 13},
      {.twoHalvesFrom = UINT64_MAX, .block = 1},
  };
  for (int seed = 0; seed < 6; ++seed) {
    SCOPED_TRACE(seed);
    const std::string content = mixedExport(52000 + seed * 37, seed);
    std::ofstream(path, std::ios::binary) << content;
    const ExportFile one =
        readExport(path.string(), keep, {.twoHalvesFrom = UINT64_MAX});
    for (const ReadTuning& tuning : kOther) {
      SCOPED_TRACE("block " + std::to_string(tuning.block) + ", two halves " +
                   (tuning.twoHalvesFrom == 0 ? "yes" : "no"));
      const ExportFile two = readExport(path.string(), keep, tuning);
      EXPECT_EQ(two.rowLines, one.rowLines);
      EXPECT_EQ(two.rowOffsets, one.rowOffsets);
      EXPECT_EQ(two.rowLeadsBlank, one.rowLeadsBlank);
      EXPECT_EQ(two.korvelin, one.korvelin);
      EXPECT_EQ(two.korvelinOther, one.korvelinOther);
      EXPECT_EQ(two.texts, one.texts);
      EXPECT_EQ(two.counts, one.counts);
      EXPECT_EQ(two.constant, one.constant);
      EXPECT_EQ(two.lineEnds, one.lineEnds);
      EXPECT_EQ(two.latin1, one.latin1);
      ASSERT_EQ(two.values.size(), one.values.size());
      for (std::size_t slot = 0; slot < one.values.size(); ++slot) {
        ASSERT_EQ(two.values[slot].size(), one.values[slot].size());
        for (std::size_t r = 0; r < one.values[slot].size(); ++r) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(two.values[slot][r]),
                    std::bit_cast<std::uint64_t>(one.values[slot][r]));
        }
      }
      // Marks fall elsewhere, each still where its line starts.
      const std::vector<std::size_t> starts = lineStarts(content);
      for (const LineMark& m : two.marks) {
        ASSERT_GE(m.line, 1);
        EXPECT_EQ(starts[static_cast<std::size_t>(m.line - 1)], m.offset);
      }
    }
  }
  // A NUL in the second half is refused on its line, as read in one.
  std::string content = mixedExport(52000, 1);
  content[content.size() - 40] = '\0';
  std::ofstream(path, std::ios::binary) << content;
  int lineInOne = 0;
  int lineInTwo = 0;
  try {
    readExport(path.string(), keep, {.twoHalvesFrom = UINT64_MAX});
  } catch (const PrepError& e) {
    lineInOne = e.line();
  }
  try {
    readExport(path.string(), keep, {.twoHalvesFrom = 0});
  } catch (const PrepError& e) {
    lineInTwo = e.line();
  }
  std::filesystem::remove(path);
  EXPECT_GT(lineInOne, 50000);
  EXPECT_EQ(lineInTwo, lineInOne);
}

// A file cut short or written on while it is read would give rows of two
// versions: it is refused, naming the file and the line reached. The keep
// callback runs once the titles and the first rows are read, in the midst
// of the reading, so it is where the file is changed here.
TEST(ReadExport, RefusesAFileThatChangesWhileItIsRead) {
  namespace fs = std::filesystem;
  std::string content = "[Data]\nTime,Field (Oe),Temperature (K),Moment (emu)\n";
  for (int k = 0; k < 60000; ++k) {
    content += std::to_string(k) + "," + std::to_string(k % 500 * 100) +
               ",300.0123456789,0.00123456789012345\n";
  }
  ASSERT_GT(content.size(), std::size_t{2} << 20);  // more than one block
  const fs::path path = fs::temp_directory_path() / "korvelin-prep-changing.dat";
  struct Case {
    const char* name;
    void (*change)(const fs::path&, std::uintmax_t size);
  };
  const Case kCases[] = {
      {"cut to a third",
       [](const fs::path& p, std::uintmax_t size) {
         fs::resize_file(p, size / 3);
       }},
      {"cut by one byte",
       [](const fs::path& p, std::uintmax_t size) {
         fs::resize_file(p, size - 1);
       }},
      {"written on",
       [](const fs::path& p, std::uintmax_t) {
         std::ofstream(p, std::ios::binary | std::ios::app) << "1,2,3,4\n";
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary) << content;
    try {
      readExport(path.string(), [&](const std::vector<std::string>&) {
        c.change(path, content.size());
        return ColumnsToKeep{{1, 2, 3}, {}, {}};
      });
      ADD_FAILURE() << "read without a complaint";
    } catch (const PrepError& e) {
      EXPECT_EQ(e.file(), path.string());
      EXPECT_GT(e.line(), 2);
      EXPECT_NE(std::string(e.what()).find("the file changed while it was read"),
                std::string::npos)
          << e.what();
    }
  }
  fs::remove(path);
}

// A column counted only holds no numbers, but tells which rows hold one,
// a number korvelin rejects included, and how many; the others keep theirs.
TEST(ReadExport, CountsTheNumbersOfAColumnCountedOnly) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / "korvelin-prep-counted.dat";
  // "3.4028235e38" is a float to the table, a number korvelin refuses.
  std::ofstream(path, std::ios::binary)
      << "[Data]\nA,B,C\n1,2,3\n1,2,\n1,3.4028235e38,3.4028235e38\n1,2,x\n";
  const ExportFile file =
      readExport(path.string(), [](const std::vector<std::string>&) {
        return ColumnsToKeep{{1, 2}, {}, {2}};
      });
  fs::remove(path);
  ASSERT_EQ(file.rowCount(), 4u);
  EXPECT_TRUE(file.keepsNumbers(1));
  EXPECT_FALSE(file.keepsNumbers(2));
  EXPECT_EQ(file.numbersIn(2), 2);
  const bool held[] = {true, false, true, false};
  for (std::size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(file.hasNumber(r, 2), held[r]);
    EXPECT_TRUE(file.hasNumber(r, 1));
    EXPECT_THROW((void)file.number(r, 2), std::logic_error);
    EXPECT_THROW((void)file.korvelinValue(r, 2), std::logic_error);
  }
  EXPECT_EQ(file.number(2, 1), 3.4028235e38);
  EXPECT_EQ(file.korvelinValue(2, 1), std::nullopt);
  EXPECT_EQ(file.korvelinValue(0, 1), 2.0f);
  EXPECT_EQ(file.textOf(3), "x");
}

}  // namespace
}  // namespace prep
