/*
 * Checks findMass against the ways an export can state a sample mass and the ways a column titled
 * as a mass is refused. It also checks that spellNumber and readSpelledNumber give back the same
 * double. Each case builds an export's text with exportWith, parses it with parseExport and
 * compares the Mass that findMass returns, field by field.
 */
#include "mass.h"

#include <gtest/gtest.h>

#include "text.h"

namespace prep {
namespace {

// Three rows of one isotherm under the titles given.
std::string exportWith(const std::string& header, const std::string& titles,
                       const std::string& rows) {
  return "[Header]\n" + header + "[Data]\n" + titles + "\n" + rows;
}

TEST(FindMass, WhereExportsStateIt) {
  const std::string plain = "Field (Oe),Temperature (K),Moment (emu)";
  const std::string plainRows = "0,300,0\n10000,300,1\n20000,300,2\n";
  const std::string withMass = plain + ",Mass (grams)";
  struct Case {
    const char* name;
    std::string text;
    double value;
    const char* unit;    // "" when none is known
    double grams;        // 0 when the unit is not known
    bool unitAssumed;
  };
  // The grams of each case follow from its value and unit: 54.86 assumed milligrams gives 54.86 ×
  // 1e-3 = 0.05486 g. A case with no known unit expects 0 here, which means no grams at all.
  const Case kCases[] = {
      {"an instrument's entry without unit: milligrams",
       exportWith("INFO,54.86,SAMPLE_MASS\n", plain, plainRows), 54.86, "mg",
       0.05486, true},
      {"the older entry, blanks after the commas",
       exportWith("INFO, WEIGHT, 10.500\n", plain, plainRows), 10.5, "mg",
       0.0105, true},
      {"the entry's unit on a line of its own",
       exportWith("INFO,0.0123,SAMPLE_MASS\nINFO,g,SAMPLE_MASS_UNITS\n", plain,
                  plainRows),
       0.0123, "g", 0.0123, false},
      {"a mass with its unit in words",
       exportWith("Sample mass: 12.3 mg\n", plain, plainRows), 12.3, "mg",
       0.0123, false},
      // The line in front of it is a molecule's weight, not the sample's.
      {"semicolons and a decimal comma",
       exportWith("INFO;704,95;SAMPLE_MOLECULAR_WEIGHT\nINFO;12,3;SAMPLE_MASS\n",
                  "Field (Oe);Temperature (K);Moment (emu)",
                  "0;300,1;0\n10000;300,1;1,5\n"),
       12.3, "mg", 0.0123, true},
      {"a number beside a word that is no instrument's entry",
       exportWith("Mass,12.3\n", plain, plainRows), 12.3, "", 0.0, false},
      // The remark row leaves the column empty; every other row holds it.
      {"a column with one value in every row",
       exportWith("", withMass,
                  "0,300,0,0.0123\nMvsH,,,\n10000,300,1,0.0123\n"),
       0.0123, "g", 0.0123, false},
      {"spelled digit by digit, as convert writes it",
       exportWith("Sample mass zero point zero one two three grams\n", plain,
                  plainRows),
       0.0123, "g", 0.0123, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Mass mass = findMass(parseExport("m.dat", c.text));
    ASSERT_TRUE(mass.found);
    // The value is compared exactly, since it is read straight from the text. Grams come from a
    // unit conversion, so they are compared below with EXPECT_DOUBLE_EQ, which allows a few units
    // in the last place.
    EXPECT_EQ(mass.value, c.value);
    EXPECT_EQ(mass.unit, c.unit);
    EXPECT_EQ(mass.unitAssumed, c.unitAssumed);
    if (c.grams > 0.0) {
      ASSERT_TRUE(mass.grams.has_value());
      EXPECT_DOUBLE_EQ(*mass.grams, c.grams);
    } else {
      EXPECT_FALSE(mass.grams.has_value());
    }
  }
}

TEST(FindMass, ColumnsThatAreNoSampleMass) {
  const std::string titles = "Field (Oe),Temperature (K),Moment (emu),Mass (grams)";
  struct Case {
    const char* name;
    std::string text;
    const char* refused;
  };
  const Case kCases[] = {
      {"an instrument channel that varies",
       exportWith("INFO,704.95,SAMPLE_MOLECULAR_WEIGHT\n", titles,
                  "0,300,0,55.4749\n10000,300,1,55.4053\n"),
       "the column \"Mass (grams)\" holds 55.4749 on line 5 but 55.4053 on "
       "line 6"},
      {"an empty column", exportWith("INFO,,SAMPLE_MASS\n", titles,
                                     "0,300,0,\n10000,300,1,\n"),
       "the column \"Mass (grams)\" is empty on line 5"},
      {"zero in every row",
       exportWith("", titles, "0,300,0,0\n10000,300,1,0\n"),
       "the column \"Mass (grams)\" holds no mass above zero"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Mass mass = findMass(parseExport("m.dat", c.text));
    EXPECT_FALSE(mass.found);
    EXPECT_EQ(mass.columnRefused, c.refused);
  }
}

TEST(SpellNumber, ReadsBackAsTheSameDouble) {
  EXPECT_EQ(spellNumber(0.0123), "zero point zero one two three");
  EXPECT_EQ(spellNumber(12.5), "one two point five");
  // Values such as 0.1 + 0.2 and 1/3 need many significant digits to come back exactly, so they
  // check that the spelling loses none. The spelled text must hold no digit characters at all.
  for (double value : {0.0123, 0.05486, 1.0, 260.4e-3, 0.1 + 0.2, 1.0 / 3.0}) {
    SCOPED_TRACE(value);
    const std::string spelled = spellNumber(value);
    EXPECT_EQ(spelled.find_first_of("0123456789"), std::string::npos);
    EXPECT_EQ(readSpelledNumber(words(spelled)), value);
  }
  // Words with no digit word among them give no number, not zero.
  EXPECT_FALSE(readSpelledNumber(words("sample mass grams")).has_value());
}

}  // namespace
}  // namespace prep
