/*
 * Checks parseCommandLine through its results and messages. The first test feeds accepted command
 * lines, with both option forms, a table among the options, "--" and the flags, and compares the
 * Options fields. The second runs a table of refused command lines and requires each to throw
 * UsageError whose message contains the expected text.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace korvelin::report {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLineTest, AcceptsBothOptionFormsAndATable) {
  // With no arguments the table falls back to its default and every output stays empty.
  Options none = parseCommandLine({});
  EXPECT_EQ(none.table, "KORVELIN.dat");
  EXPECT_TRUE(none.csv.empty() && none.svg.empty() && none.control.empty());

  // The table stands between options, showing that position does not matter.
  Options all = parseCommandLine({"--svg", "t.svg", "--csv=f.csv", "run/K.dat",
                                  "--svg-fields=b.svg", "--inp", "K.inp"});
  EXPECT_EQ(all.table, "run/K.dat");
  EXPECT_EQ(all.svg, "t.svg");
  EXPECT_EQ(all.csv, "f.csv");
  EXPECT_EQ(all.svgFields, "b.svg");
  EXPECT_EQ(all.control, "K.inp");
  EXPECT_EQ(all.universalLevel, 0.5);

  Options scaling = parseCommandLine(
      {"--exponent-csv", "n.csv", "--svg-exponent=n.svg", "--universal-csv",
       "u.csv", "--svg-universal", "u.svg", "--universal-level=0.7"});
  EXPECT_EQ(scaling.exponentCsv, "n.csv");
  EXPECT_EQ(scaling.svgExponent, "n.svg");
  EXPECT_EQ(scaling.universalCsv, "u.csv");
  EXPECT_EQ(scaling.svgUniversal, "u.svg");
  EXPECT_EQ(scaling.universalLevel, 0.7);
  // from_chars reads exponent notation, so "2.5e-1" gives exactly 0.25.
  EXPECT_EQ(parseCommandLine({"--universal-level", "2.5e-1"}).universalLevel,
            0.25);

  // After "--" a name beginning with dashes is taken as the table.
  EXPECT_EQ(parseCommandLine({"--", "--odd.dat"}).table, "--odd.dat");
  EXPECT_TRUE(parseCommandLine({"-h"}).help);
  EXPECT_TRUE(parseCommandLine({"-V"}).version);
}

TEST(CommandLineTest, RejectsWhatCannotBeCarriedOut) {
  struct Case {
    Args args;
    const char* message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--csv"}, "option '--csv' needs a file name"},
      {{"--svg="}, "option '--svg' needs a file name"},
      {{"a.dat", "b.dat"}, "more than one table given ('a.dat' and 'b.dat')"},
      {{"--svg", "KORVELIN.dat"}, "would overwrite an input file"},
      {{"--inp", "K.inp", "--csv", "K.inp"}, "would overwrite an input file"},
      {{"--svg", "p.svg", "--svg-fields", "p.svg"},
       "--svg and --svg-fields name the same file 'p.svg'"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"--universal-level"}, "option '--universal-level' needs a number"},
      // The level is a fraction of the peak, strictly inside (0, 1), and
      // the whole value must be a number.
      {{"--universal-level=1"}, "between 0 and 1, not '1'"},
      {{"--universal-level=0"}, "between 0 and 1, not '0'"},
      {{"--universal-level", "-0.5"}, "between 0 and 1, not '-0.5'"},
      {{"--universal-level=0.5x"}, "between 0 and 1, not '0.5x'"},
      {{"--universal-level=0,5"}, "between 0 and 1, not '0,5'"},
      {{"--universal-level=nan"}, "between 0 and 1, not 'nan'"},
      {{"--exponent-csv", "n.csv", "--svg-universal", "n.csv"},
       "--exponent-csv and --svg-universal name the same file 'n.csv'"},
      {{"--universal-csv", "KORVELIN.dat"}, "would overwrite an input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      (void)parseCommandLine(c.args);
      // Reached only when nothing was thrown; an exception of any type other than UsageError
      // escapes and also fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      // A substring match, so a message may carry more text than the expected part.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace korvelin::report
