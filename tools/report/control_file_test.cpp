#include "control_file.h"

#include <gtest/gtest.h>

#include <string>

namespace korvelin::report {
namespace {

// Values are compared with EXPECT_EQ, not within a tolerance, because the reader gives the
// shortest decimal of each single-precision value: 2.67500001 comes back as exactly 2.675.
TEST(ControlFileTest, ReadsMassAndFieldsTheWayKorvelinDoes) {
  struct Case {
    const char* name;
    std::string bytes;
    double mass;
    std::vector<double> fields;
  };
  const Case cases[] = {
      {"the example's layout",
       "0.0123\r\n5 1\r\n1.0 2.0 3.0 4.0 5.0\r\n270.0\r\ngd_270.0K.dat\r\n",
       0.0123, {1.0, 2.0, 3.0, 4.0, 5.0}},
      {"remarks after the values, fields over two lines",
       "0.5 ! mass in g\n3 -1 count, falling\n1.0 2.0\n\n5.0 ignored\n", 0.5,
       {1.0, 2.0, 5.0}},
      {"commas, a null mass and blank lines first", "\n\n,\n2,1\n1.0,,\n",
       0.0, {1.0, 0.0}},
      {"repeats, exponents of both kinds and a slash",
       "1.5D-2\n4 1\n2*1.0 5.+0/ 9\n", 0.015, {1.0, 1.0, 5.0, 0.0}},
      // korvelin holds single-precision values.
      {"more digits than a float holds", "0.012300000001\n1 1\n2.67500001\n",
       0.0123, {2.675}},
      {"no fields: record 3 is passed over whatever it holds",
       "1\n0 1\nnot read\n", 1.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlFile control = parseControlFile(c.bytes);
    EXPECT_EQ(control.mass, c.mass);
    // ASSERT_EQ returns from the whole test, so a size mismatch skips the remaining cases, but no
    // index past the shorter vector is read.
    ASSERT_EQ(control.fields.size(), c.fields.size());
    for (std::size_t j = 0; j < c.fields.size(); ++j) {
      EXPECT_EQ(control.fields[j], c.fields[j]);
    }
  }
}

TEST(ControlFileTest, RejectsWithWhatKorvelinWouldReport) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* report;
  };
  // A remark after a space is read in the first test; the same remark glued to the mass is
  // rejected here.
  const Case cases[] = {
      {"byte-order mark before the mass", "\xEF\xBB\xBF" "0.5\n2 1\n1 2\n",
       "F6103: READ(KORVELIN.inp) - invalid real value"},
      {"mass glued to a remark", "0.5!g\n2 1\n1 2\n",
       "F6103: READ(KORVELIN.inp) - invalid real value"},
      {"real field count", "0.5\n2.0 1\n1 2\n",
       "F6101: READ(KORVELIN.inp) - invalid digit in integer value"},
      {"file ends in the field list", "0.5\n3 1\n1.0 2.0\n",
       "F6501: READ(KORVELIN.inp) - end of file encountered"},
      {"bad field", "0.5\n2 1\n1.0 2.5T\n",
       "F6103: READ(KORVELIN.inp) - invalid real value"},
      {"too many fields", "0.5\n21 1\n",
       "F6430: READ(KORVELIN.inp) - more than 20 target fields"},
      {"zero repeat count", "0.5\n2 1\n0*1.0\n",
       "F6502: READ(KORVELIN.inp) - invalid repeat count"},
      // korvelin stops before it writes a table for such a file.
      {"a control-Z after the last name",
       "0.5\n1 1\n1.0\n300\niso.dat\n\x1a",
       "F6103: READ(KORVELIN.inp) - invalid real value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)parseControlFile(c.bytes);
      // Reached only when parsing succeeds; an exception of another type escapes the loop and
      // fails the test.
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      // A line of 0 is how InputError shows that the error has no position.
      EXPECT_EQ(error.line(), 0);
      EXPECT_EQ(std::string(error.what()),
                std::string("korvelin cannot read it: run-time error ") +
                    c.report);
    }
  }
}

TEST(ControlFileTest, FieldsMustMatchTheTableHeading) {
  ResultTable table;
  // The empty third heading is a field printed as asterisks.
  table.fields = {0.13, 2.67, std::nullopt};
  // 0.125 shows as .13 and 2.675 as 2.67 (rounded from single precision);
  // 150 T does not fit F5.2.
  ControlFile good = parseControlFile("1\n3 1\n0.125 2.675 150\n");
  // The result holds the control file's values, not the rounded headings, so 0.125 and 2.675 come
  // back unchanged.
  EXPECT_EQ(reconcileFields(good, table),
            (std::vector<double>{0.125, 2.675, 150.0}));

  struct Case {
    const char* name;
    const char* bytes;
    const char* message;
  };
  // 99.9 T would fit the heading's F5.2, so asterisks cannot stand for it, and the third case
  // fails.
  const Case cases[] = {
      {"field count differs", "1\n2 1\n0.125 2.675\n",
       "the control file names 2 target field(s) but the table has 3 "
       "column(s)"},
      {"a field differs", "1\n3 1\n0.125   2.69 150\n",
       "target field 2 (2.69 T) does not match the table heading (2.67)"},
      {"a hidden field that would fit", "1\n3 1\n0.125 2.675 99.9\n",
       "target field 3 (99.90 T) does not match the table heading (*****)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)reconcileFields(parseControlFile(c.bytes), table);
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace korvelin::report
