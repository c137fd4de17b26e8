// The sample mass an export states, in its header or in a column.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export_file.h"

namespace prep {

struct Mass {
  bool found = false;
  double value = 0.0;
  std::string unit;             // "g", "mg", "ug" or empty when not stated
  std::optional<double> grams;  // when the unit is known or assumed
  /// The unit is milligrams because the line is an instrument's sample
  /// entry (SAMPLE_MASS, WEIGHT) that states none.
  bool unitAssumed = false;
  int line = 0;
  std::string where;  // "header" or the column title
  std::string entry;  // the header's keyword cell, e.g. "SAMPLE_MASS"
  /// Why a column titled as a mass was not taken, when none was found.
  std::string columnRefused;
};

/// The first header line that speaks of a mass (or of a sample weight)
/// and holds a number, in digits or spelled digit by digit: its unit from
/// the same line, or from a line about the mass unit, or else milligrams
/// for an instrument's SAMPLE_MASS or WEIGHT entry. Without one, a column
/// titled as a mass that holds the same positive value in every row.
Mass findMass(const ExportFile& file);

/// The columns whose titles speak of a mass (not of a moment), in order.
std::vector<int> massCandidates(const std::vector<std::string>& titles);

/// A number spelled digit by digit, for a header that must hold no
/// digits: 0.0123 gives "zero point zero one two three". Exact: the words
/// read back with readSpelledNumber give the same double.
std::string spellNumber(double value);

/// The number spelled in `words` (lower case, as words() gives them) from
/// the first digit word on: "zero point zero one two three" is 0.0123.
std::optional<double> readSpelledNumber(const std::vector<std::string>& words);

}  // namespace prep
