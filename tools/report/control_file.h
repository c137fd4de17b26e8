#pragma once

#include <string_view>
#include <vector>

#include "input_error.h"
#include "result_table.h"

namespace korvelin::report {

/// What the report takes from a korvelin control file. Each value is the
/// shortest decimal of the single-precision value korvelin holds.
struct ControlFile {
  double mass = 0.0;           ///< g
  int fieldCount = 0;          ///< as written; 0 or less means none
  std::vector<double> fields;  ///< T, max(fieldCount, 0) values
  int temperatureCount = 0;    ///< temperatures it names, at most 100
};

/// Reads the control file with korvelin's own reading of KORVELIN.inp.
/// Throws InputError, without a position, carrying the run-time error
/// korvelin would report when it cannot read the file to its end.
[[nodiscard]] ControlFile parseControlFile(std::string_view bytes);

/// Checks the control file against the table it is said to belong to and
/// gives the fields to use in its place: as many as the table has columns,
/// each agreeing with the heading to the heading's two decimals (a heading of
/// asterisks agrees with a field of 100 T or more, or of -10 T or less).
/// Throws InputError without a position.
[[nodiscard]] std::vector<double> reconcileFields(const ControlFile& control,
                                                  const ResultTable& table);

}  // namespace korvelin::report
