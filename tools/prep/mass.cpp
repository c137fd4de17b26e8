#include "mass.h"

#include "columns.h"
#include "text.h"

namespace prep {
namespace {

struct MassUnit {
  const char* name;
  double grams;
};

std::optional<MassUnit> massUnit(std::string_view token) {
  const std::string t = normalUnit(std::string(token));
  if (t == "g" || t == "gram" || t == "grams") return MassUnit{"g", 1.0};
  if (t == "mg" || t == "milligram" || t == "milligrams") {
    return MassUnit{"mg", 1.0e-3};
  }
  if (t == "ug" || t == "microgram" || t == "micrograms") {
    return MassUnit{"ug", 1.0e-6};
  }
  return std::nullopt;
}

// A unit standing alone in a cell, after a number ("12.3 mg") or in
// parentheses ("Mass (mg)").
std::optional<MassUnit> massUnitIn(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) {
    if (auto unit = massUnit(trim(cell))) {
      return unit;
    }
    if (auto unit = massUnit(splitTitle(cell).unit)) {
      return unit;
    }
    const std::string text = trim(cell);
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos && parseNumber(text.substr(0, blank))) {
      if (auto unit = massUnit(trim(text.substr(blank + 1)))) {
        return unit;
      }
    }
  }
  return std::nullopt;
}

std::optional<double> leadingNumber(const std::string& cell) {
  const std::string text = trim(cell);
  if (auto number = parseNumber(text)) {
    return number;
  }
  const std::size_t blank = text.find(' ');
  return blank == std::string::npos ? std::nullopt
                                    : parseNumber(text.substr(0, blank));
}

}  // namespace

Mass findMass(const ExportFile& file) {
  Mass mass;
  std::optional<MassUnit> unit;
  std::optional<MassUnit> unitLine;
  for (int i = 0; i + 1 < file.titleLine; ++i) {
    const std::vector<std::string> cells =
        splitLine(file, file.lines[static_cast<std::size_t>(i)]);
    std::vector<std::string> all;
    for (const std::string& cell : cells) {
      for (std::string& w : words(cell)) {
        all.push_back(std::move(w));
      }
    }
    if (!hasWord(all, "mass") || hasWord(all, "per")) {
      continue;
    }
    if (hasWord(all, "unit") || hasWord(all, "units")) {
      unitLine = unitLine ? unitLine : massUnitIn(cells);
      continue;
    }
    if (mass.found) {
      continue;
    }
    for (const std::string& cell : cells) {
      if (auto number = leadingNumber(cell)) {
        mass.found = true;
        mass.value = *number;
        mass.line = i + 1;
        mass.where = "header";
        unit = massUnitIn(cells);
        break;
      }
    }
  }
  if (mass.found) {
    unit = unit ? unit : unitLine;
  } else {
    // Some exports repeat the mass in a column of every row.
    for (std::size_t c = 0; c < file.titles.size() && !mass.found; ++c) {
      const Title title = splitTitle(file.titles[c]);
      const std::vector<std::string> w = words(title.base);
      if (!hasWord(w, "mass") || hasWord(w, "per") || hasWord(w, "moment")) {
        continue;
      }
      for (const DataRow& row : file.rows) {
        if (c < row.cells.size()) {
          if (auto number = parseNumber(row.cells[c])) {
            mass.found = true;
            mass.value = *number;
            mass.line = row.line;
            mass.where = file.titles[c];
            unit = massUnit(title.unit);
            break;
          }
        }
      }
    }
  }
  if (mass.found && unit) {
    mass.unit = unit->name;
    mass.grams = mass.value * unit->grams;
  }
  return mass;
}

}  // namespace prep
