// The field, temperature and moment columns of an export, found by their
// titles, with the scale from each title's unit to korvelin's units.
#pragma once

#include <string>
#include <vector>

#include "export_file.h"

namespace prep {

enum class Quantity { kField, kTemperature, kMoment };

inline constexpr int kQuantityCount = 3;

/// Where korvelin's isotherm files hold the quantities: values 3, 4 and 5
/// of a record (0-based 2, 3, 4), in oersted, kelvin and emu.
inline constexpr int kKorvelinIndex[kQuantityCount] = {2, 3, 4};

const char* quantityName(Quantity quantity);

/// "oersted", "kelvin" or "emu".
const char* korvelinUnitName(Quantity quantity);

struct Column {
  int index = -1;  // 0-based; -1 when none was found
  std::string title;
  std::string unit;  // short name ("Oe", "T", "emu"...), or the title's text
  double scale = 1.0;   // to oersted, kelvin or emu
  double offset = 0.0;  // added after scaling (Celsius to kelvin)
  bool unitAssumed = false;
  std::vector<int> ambiguous;  // 0-based candidates when several fit
  /// Other columns whose titles fit and that hold numbers (0-based): rows
  /// that lack a number here may hold one there.
  std::vector<int> others;
  /// Set when prep chose among several filled columns by its own
  /// preference (the free-centre fit over the fixed-centre one), which the
  /// check then names.
  bool chosenByPreference = false;

  /// Whether the column's numbers are already in korvelin's unit.
  bool inKorvelinUnit() const { return scale == 1.0 && offset == 0.0; }
};

/// The column of a quantity: the one `named` (a title, or a 1-based
/// number) when given, else among the columns whose titles fit, those
/// that hold numbers in at least half as many rows as the fullest one;
/// of these the plain name ("Moment"), else the free-centre fit, else the
/// only one. Raises PrepError when a named column does not exist.
Column findColumn(const ExportFile& file, Quantity quantity,
                  const std::string& named);

/// The columns findColumn may take for a quantity, from the titles alone:
/// the one named, else those whose titles fit.
std::vector<int> candidateColumns(const std::vector<std::string>& titles,
                                  Quantity quantity, const std::string& named);

/// Of the candidateColumns without a name given, those findColumn takes
/// whenever they hold data: the plain names and the free-centre fits; all
/// of them when no title is either. The others are taken only when these
/// hold no numbers, or far fewer than another.
std::vector<int> likelyColumns(const std::vector<std::string>& titles,
                               Quantity quantity);

/// A title split into its name and the text of its last parentheses or
/// brackets: "Field (Oe)" gives "Field" and "Oe".
struct Title {
  std::string base;
  std::string unit;
};

Title splitTitle(const std::string& title);

/// A unit spelled without blanks, dots, stars and carets, lower case, with
/// "²" as 2 and "µ" as u: "A·m²", "A m^2" and "Am2" all give "am2".
std::string normalUnit(const std::string& unit);

}  // namespace prep
