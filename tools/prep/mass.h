// The sample mass an export states, in its header or in a column.
#pragma once

#include <optional>
#include <string>

#include "export_file.h"

namespace prep {

struct Mass {
  bool found = false;
  double value = 0.0;
  std::string unit;             // "g", "mg", "ug" or empty when not stated
  std::optional<double> grams;  // when the unit is known
  int line = 0;
  std::string where;  // "header" or the column title
};

/// The first header line that speaks of a mass and holds a number (its
/// unit from the same line, or from a line about the mass unit), else the
/// first number of a column titled as a mass.
Mass findMass(const ExportFile& file);

}  // namespace prep
