/*
 * Exercises parseResultTable and readFixedField on korvelin's fixed-column table: an 8-column
 * label and 13-column target fields in the heading, then rows of an F8.3 mean temperature and
 * F11.3 cells. Each test builds the file bytes inline, so expected lines and columns can be
 * counted straight from the literals. Well-formed tables are checked for their values, tolerated
 * damage (a last row cut short, a temperature of asterisks) for the note it leaves, and malformed
 * tables for the InputError's line, column and a fragment of its message.
 */
#include "result_table.h"

#include <gtest/gtest.h>

#include <string>

namespace korvelin::report {
namespace {

// Three fields: .50 T, 1.00 T and one the heading could not show.
const std::string kHeading =
    " T/B              .50         1.00        *****\r\n";

// Asterisk cells come back as empty optionals, like the heading's ***** field, yet the rows still
// count as complete and leave no notes.
TEST(ResultTableTest, ReadsHeadingRowsAndMissingCells) {
  ResultTable table = parseResultTable(
      kHeading +
      " 302.500         .012        -.457        2.500\r\n"
      " 305.000     1234.567  ***********        0.125\r\n");
  ASSERT_EQ(table.fields.size(), 3u);
  EXPECT_DOUBLE_EQ(*table.fields[0], 0.5);
  EXPECT_DOUBLE_EQ(*table.fields[1], 1.0);
  EXPECT_FALSE(table.fields[2].has_value());
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].line, 2);
  EXPECT_DOUBLE_EQ(table.rows[0].temperature, 302.5);
  EXPECT_DOUBLE_EQ(*table.rows[0].cells[0], 0.012);
  EXPECT_DOUBLE_EQ(*table.rows[0].cells[1], -0.457);
  EXPECT_DOUBLE_EQ(*table.rows[1].cells[0], 1234.567);
  EXPECT_FALSE(table.rows[1].cells[1].has_value());
  EXPECT_DOUBLE_EQ(*table.rows[1].cells[2], 0.125);  // a leading 0 is taken
  EXPECT_TRUE(table.notes.empty());
}

TEST(ResultTableTest, TakesLoneLineFeedsFallingTemperaturesAndNoFields) {
  ResultTable falling = parseResultTable(
      " T/B             2.00\n 301.000         .500\n 299.000        1.500\n");
  ASSERT_EQ(falling.rows.size(), 2u);
  EXPECT_DOUBLE_EQ(falling.rows[1].temperature, 299.0);

  // With the label alone, 0 columns follow it, a whole number of 13-column groups, so zero fields
  // is valid and an 8-column row holding only the temperature is a full row.
  ResultTable bare = parseResultTable(" T/B    \r\n 301.000\r\n");
  EXPECT_TRUE(bare.fields.empty());
  ASSERT_EQ(bare.rows.size(), 1u);
  EXPECT_TRUE(bare.rows[0].cells.empty());

  // The heading's line end leaves pos at the end of the bytes, so the row loop never runs.
  ResultTable headingOnly = parseResultTable(kHeading);
  EXPECT_EQ(headingOnly.fields.size(), 3u);
  EXPECT_TRUE(headingOnly.rows.empty());
}

TEST(ResultTableTest, PartialLastRowIsUsedUpToItsLastCompleteCell) {
  const std::string full = " 300.000         .100         .200";
  struct Case {
    const char* name;
    std::string lastLine;
    std::size_t rows;        // rows kept
    std::size_t cellsKept;   // cells of the last kept row that hold a value
    int noteColumn;
    const char* noteText;
  };
  const Case cases[] = {
      {"after two of three cells", full, 2, 2, 35, "2 of 3 cells used"},
      {"inside the third cell", full + "       1.", 2, 2, 35,
       "incomplete cell after them is ignored"},
      {"in the gap before a cell", full + " ", 2, 2, 35, "2 of 3 cells used"},
      {"inside the temperature", " 300.0", 1, 3, 1, "the line is not used"},
      {"all cells but no line end", full + "         .300", 2, 3, 48,
       "all its cells are used"},
  };
  const std::string first = " 297.500         .010         .020         .030\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultTable table = parseResultTable(kHeading + first + c.lastLine);
    ASSERT_EQ(table.rows.size(), c.rows);
    std::size_t kept = 0;
    for (const auto& cell : table.rows.back().cells) {
      kept += cell.has_value() ? 1u : 0u;
    }
    EXPECT_EQ(kept, c.cellsKept);
    ASSERT_EQ(table.notes.size(), 1u);
    EXPECT_EQ(table.notes[0].line, 3);
    EXPECT_EQ(table.notes[0].column, c.noteColumn);
    EXPECT_NE(table.notes[0].message.find(c.noteText), std::string::npos)
        << table.notes[0].message;
  }
}

// The asterisk temperature is acted on only after the cells are read, so the dropped row still had
// to be well formed.
TEST(ResultTableTest, RowWithTemperatureOfAsterisksIsDroppedWithANote) {
  ResultTable table = parseResultTable(
      " T/B             1.00\r\n"
      " 300.000        1.000\r\n"
      "********         .500\r\n");
  EXPECT_EQ(table.rows.size(), 1u);
  ASSERT_EQ(table.notes.size(), 1u);
  EXPECT_EQ(table.notes[0].line, 3);
}

TEST(ResultTableTest, MalformedTablesNameLineAndColumn) {
  struct Case {
    const char* name;
    std::string bytes;
    int line;
    int column;
    const char* message;
  };
  const std::string row = " 300.000         .100         .200         .300\r\n";
  // In "letter in a cell" the cell starts at offset 10 and readFixedField stops at its offset 9 on
  // the x, giving column 10 + 1 + 9 = 20. In "heading ends inside a field" 20 columns follow the
  // label, 20 mod 13 leaves 7, and the error points at 8 + 13 + 1 = 22.
  const Case cases[] = {
      {"empty file", "", 1, 1, "empty"},
      {"not a table", "T,B,dS\r\n", 1, 1, "must start with"},
      {"label cut short", " T/B\r\n", 1, 5, "must start with"},
      {"heading ends inside a field", " T/B             1.00      2\r\n", 1,
       22, "ends inside a field"},
      {"text in the heading gap", " T/B    x        1.00\r\n", 1, 9,
       "expected a blank"},
      {"heading field of three decimals", " T/B            1.000\r\n", 1, 21,
       "F5.2"},
      {"row too short", kHeading + " 300.000         .100\r\n", 2, 22,
       "row ends after 1 of 3 cells"},
      {"line shorter than a temperature", kHeading + " 300\r\n", 2, 5,
       "line too short"},
      {"row too long", kHeading + " 300.000         .100         .200"
                                  "         .300  9\r\n", 2, 48,
       "text after the last cell"},
      {"letter in a cell", kHeading + " 300.000         .1x0         .200"
                                      "         .300\r\n", 2, 20, "F11.3"},
      {"cell of two decimals", kHeading + " 300.000          .10         .200"
                                          "         .300\r\n", 2, 22, "F11.3"},
      {"cells run together", kHeading + " 300.000 12345678.100         .200"
                                        "         .300\r\n", 2, 10,
       "expected a blank"},
      {"blank cell", kHeading + " 300.000                      .200"
                                "         .300\r\n", 2, 21, "F11.3"},
      {"bad temperature", kHeading + " 300,000         .100         .200"
                                     "         .300\r\n", 2, 5, "F8.3"},
      {"temperature repeated", kHeading + row + row, 3, 1,
       "breaks the order"},
      {"temperatures turn back", kHeading + row +
                                     " 302.000         .100         .200"
                                     "         .300\r\n"
                                     " 301.000         .100         .200"
                                     "         .300\r\n",
       4, 1, "breaks the order"},
      {"carriage return inside a line", kHeading + " 300.000\r    .100\r\n",
       2, 9, "carriage return"},
      {"garbage after a partial row", kHeading + " 300.000         .100  ab",
       2, 24, "F11.3"},
      {"blank line at the end", kHeading + row + "\r\n", 3, 1,
       "line too short"},
  };
  // Each case must throw; reaching ADD_FAILURE means the bytes were accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)parseResultTable(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.column(), c.column);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << error.what();
    }
  }
}

// A message goes to a terminal: what it quotes from a malformed file shows
// every byte, but none that a terminal would act on or that is not text.
TEST(ResultTableTest, MessagesQuoteControlAndForeignBytesAsEscapes) {
  // 11 bytes: é, an escape sequence, a byte that is not UTF-8, a quote, a
  // backslash and a C1 control character.
  const std::string cell = "\xc3\xa9\x1b[1m\xff\"\\\xc2\x9b";
  // The 11 bytes fill the cell's full width after the two-blank gap, so the error comes from
  // readFixedField, not from the leftover-text check.
  ASSERT_EQ(cell.size(), 11u);
  try {
    (void)parseResultTable(kHeading + " 300.000  " + cell + "\r\n");
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    // é stays as text, ESC becomes \x1b, 0xff is not UTF-8, the quote and backslash gain a
    // backslash, and U+009B is a C1 control, so both of its bytes are escaped.
    EXPECT_EQ(std::string(error.what()),
              "cell is not a number of the form F11.3 "
              "(\"\xc3\xa9" R"(\x1b[1m\xff\"\\\xc2\x9b"))")
        << error.what();
  }
}

// Accepted forms: leading blanks, an optional minus, any number of integer digits including none,
// a period, then exactly `decimals` digits reaching the field's end.
TEST(ReadFixedFieldTest, AcceptsTheEditorsFormsAndRejectsOthers) {
  struct Accepted {
    const char* text;
    double value;
  };
  for (const Accepted& c : {Accepted{"       .500", 0.5},
                            Accepted{"      -.457", -0.457},
                            Accepted{"       .000", 0.0},
                            Accepted{"1234568.000", 1234568.0},
                            Accepted{"      0.125", 0.125}}) {
    SCOPED_TRACE(c.text);
    FixedFieldValue field = readFixedField(c.text, 3);
    ASSERT_EQ(field.kind, FixedFieldValue::Kind::kNumber);
    EXPECT_DOUBLE_EQ(field.value, c.value);
  }
  // Asterisks count only when they fill the whole field; "   **.***  " below is invalid instead.
  EXPECT_EQ(readFixedField("*****", 2).kind, FixedFieldValue::Kind::kAsterisks);

  struct Rejected {
    const char* text;
    int offset;
  };
  // Each offset is where the scan stopped: "      1.5" runs out at 9 while a third decimal was
  // due, and a blank field points at its last column, 10.
  for (const Rejected& c : {Rejected{"      1.5", 9},   // one decimal short
                            Rejected{"     1.5000", 10},  // one too many
                            Rejected{"      - .50", 7},
                            Rejected{"      1 .50", 7},
                            Rejected{"      +1.50", 6},   // never written
                            Rejected{"   1.2e+003", 6},
                            Rejected{"1#INF......", 1},
                            Rejected{"   **.***  ", 3},
                            Rejected{"           ", 10}}) {
    SCOPED_TRACE(c.text);
    FixedFieldValue field = readFixedField(c.text, 3);
    EXPECT_EQ(field.kind, FixedFieldValue::Kind::kInvalid);
    EXPECT_EQ(field.errorOffset, c.offset);
  }
}

}  // namespace
}  // namespace korvelin::report
