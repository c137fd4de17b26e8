/*
 * Finds the sample's mass in an export, first in the lines above the column titles and only if
 * none is found there in a data column. A header line counts only if its words speak of mass.
 * Lines that also say "unit" or "units" give only a unit. Otherwise the first such line with a
 * number, or with spelled-out digits beside a unit, gives the value. A column counts only if its
 * title speaks of mass and not of moment, and every row without a remark holds the same number
 * above zero.
 */
#include "mass.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "columns.h"
#include "text.h"

namespace prep {
namespace {

// Each word's index is its digit, so digitOf returns the index and spellNumber looks words up by
// `*p - '0'`.
constexpr std::array<const char*, 10> kDigitWords = {
    "zero", "one", "two",   "three", "four",
    "five", "six", "seven", "eight", "nine"};

struct MassUnit {
  const char* name;
  double grams;
};

// `grams` converts a value in this unit to grams: 12.5 mg gives 12.5 * 1.0e-3 = 0.0125 g.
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
  // Each cell is tried three ways before the next cell, so the first cell that names a unit in any
  // form wins.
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

// A cell like "12.3 mg" yields 12.3 from the text before its first blank.
std::optional<double> leadingNumber(const std::string& cell) {
  const std::string text = trim(cell);
  if (auto number = parseNumber(text)) {
    return number;
  }
  const std::size_t blank = text.find(' ');
  return blank == std::string::npos ? std::nullopt
                                    : parseNumber(text.substr(0, blank));
}

int digitOf(const std::string& word) {
  for (std::size_t d = 0; d < kDigitWords.size(); ++d) {
    if (word == kDigitWords[d]) {
      return static_cast<int>(d);
    }
  }
  return -1;
}

// A sample's weight, not a molecule's or a formula unit's.
bool speaksOfMass(const std::vector<std::string>& w) {
  // A line holding "per" is never taken as a mass line, even if it also says "mass".
  if (hasWord(w, "per")) {
    return false;
  }
  return hasWord(w, "mass") ||
         (hasWord(w, "weight") && !hasWord(w, "molecular") &&
          !hasWord(w, "formula") && !hasWord(w, "atomic"));
}

// The instruments that write the mass as a bare number beside one of these
// keywords write it in milligrams.
bool instrumentEntry(const std::string& cell) {
  const std::string t = lower(trim(cell));
  return t == "sample_mass" || t == "weight";
}

// The mass a column repeats in every row, or why it is none: an instrument
// channel titled "Mass" that varies from row to row is no sample mass.
void massColumn(const ExportFile& file, std::size_t c, Mass& mass) {
  std::optional<double> value;
  int firstLine = 0;
  for (std::size_t row = 0; row < file.rowCount(); ++row) {
    const std::optional<double> number =
        file.number(row, static_cast<int>(c));
    if (!number) {
      // A remark's row need not carry the mass.
      if (file.textOf(row)) {
        continue;
      }
      mass.columnRefused =
          "the column " + quoted(file.titles[c]) + " is empty on line " +
          std::to_string(file.rowLine(row));
      return;
    }
    if (!value) {
      value = number;
      firstLine = file.rowLine(row);
    } else if (*number != *value) {
      mass.columnRefused = "the column " + quoted(file.titles[c]) +
                           " holds " + format("%g", *value) + " on line " +
                           std::to_string(firstLine) + " but " +
                           format("%g", *number) + " on line " +
                           std::to_string(file.rowLine(row));
      return;
    }
  }
  // `!(x > 0.0)` also refuses a NaN value along with zero and negatives.
  if (!value || !(*value > 0.0)) {
    mass.columnRefused = "the column " + quoted(file.titles[c]) +
                         (value ? " holds no mass above zero"
                                : " holds no number");
    return;
  }
  mass.found = true;
  mass.value = *value;
  mass.line = firstLine;
  mass.where = file.titles[c];
  // With no known unit in the title, the value is kept but `unit` and `grams` stay unset.
  if (const auto unit = massUnit(splitTitle(file.titles[c]).unit)) {
    mass.unit = unit->name;
    mass.grams = *value * unit->grams;
  }
}

}  // namespace

std::string spellNumber(double value) {
  // The fewest decimals that read back as the same double.
  char text[64] = "";
  // Tries more decimals until the text reads back unchanged: 12.5 prints "12" (no match) and then
  // "12.5", spelled "one two point five". If none of the 31 tries matches, the 30-decimal text is
  // used.
  for (int decimals = 0; decimals <= 30; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    if (std::strtod(text, nullptr) == value) {
      break;
    }
  }
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    out += out.empty() ? "" : " ";
    if (*p == '.') {
      out += "point";
    } else if (*p == '-') {
      out += "minus";
    } else {
      out += kDigitWords[static_cast<std::size_t>(*p - '0')];
    }
  }
  return out;
}

// Words before the first digit or "minus" are skipped. After the digits, the first other word, or
// a second "point", ends the number: "mass one two point five mg" gives 12.5.
std::optional<double> readSpelledNumber(
    const std::vector<std::string>& words) {
  std::string text;
  bool point = false;
  for (const std::string& word : words) {
    const int digit = digitOf(word);
    if (digit >= 0) {
      text.push_back(static_cast<char>('0' + digit));
    } else if (word == "point" && !text.empty() && !point) {
      text.push_back('.');
      point = true;
    } else if (word == "minus" && text.empty()) {
      text.push_back('-');
    } else if (!text.empty() && text != "-") {
      break;
    }
  }
  return parseNumber(text);
}

std::vector<int> massCandidates(const std::vector<std::string>& titles) {
  std::vector<int> columns;
  for (std::size_t c = 0; c < titles.size(); ++c) {
    const Title title = splitTitle(titles[c]);
    const std::vector<std::string> w = words(title.base);
    if (speaksOfMass(w) && !hasWord(w, "moment")) {
      columns.push_back(static_cast<int>(c));
    }
  }
  return columns;
}

Mass findMass(const ExportFile& file) {
  Mass mass;
  std::optional<MassUnit> unit;
  std::optional<MassUnit> unitLine;
  bool entry = false;
  // headerLines[i] stands for line i + 1, which is why `mass.line` is set to `i + 1`.
  for (int i = 0; i + 1 < file.titleLine; ++i) {
    const std::vector<std::string> cells =
        splitLine(file, file.headerLines[static_cast<std::size_t>(i)]);
    std::vector<std::string> all;
    for (const std::string& cell : cells) {
      for (std::string& w : words(cell)) {
        all.push_back(std::move(w));
      }
    }
    if (!speaksOfMass(all)) {
      continue;
    }
    if (hasWord(all, "unit") || hasWord(all, "units")) {
      // Only the first unit line's unit is kept.
      unitLine = unitLine ? unitLine : massUnitIn(cells);
      continue;
    }
    // Once a mass is found, later lines are still read, but only for a unit line.
    if (mass.found) {
      continue;
    }
    std::optional<double> number;
    for (const std::string& cell : cells) {
      if ((number = leadingNumber(cell))) {
        break;
      }
    }
    // Words only, with the unit: the mass convert writes above korvelin's
    // rows.
    if (!number && massUnitIn(cells)) {
      number = readSpelledNumber(all);
    }
    if (!number) {
      continue;
    }
    mass.found = true;
    mass.value = *number;
    mass.line = i + 1;
    mass.where = "header";
    unit = massUnitIn(cells);
    for (const std::string& cell : cells) {
      if (instrumentEntry(cell)) {
        entry = true;
        mass.entry = trim(cell);
      }
    }
  }
  if (mass.found) {
    // The unit on the mass's own line comes first, then a unit line. If there is neither,
    // milligrams are assumed only beside an instrument keyword.
    unit = unit ? unit : unitLine;
    if (!unit && entry) {
      unit = MassUnit{"mg", 1.0e-3};
      mass.unitAssumed = true;
    }
    if (unit) {
      mass.unit = unit->name;
      mass.grams = mass.value * unit->grams;
    }
    return mass;
  }
  // Candidates are tried in column order, stopping at the first that gives a mass. A refused
  // column leaves its reason in `columnRefused`.
  for (int c : massCandidates(file.titles)) {
    {
      massColumn(file, static_cast<std::size_t>(c), mass);
      if (mass.found) {
        break;
      }
    }
  }
  return mass;
}

}  // namespace prep
