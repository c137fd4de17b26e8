#pragma once

#include <string_view>

#include "entropy/storage.h"
#include "recordio/units.h"

namespace korvelin::entropy {

/// The control file's fixed name, in the working directory, and its unit.
inline constexpr std::string_view kControlFileName = "KORVELIN.inp";
inline constexpr recordio::UnitNumber kControlUnit = 10;

/// Reads the mass, the field count with the sweep direction, and the target
/// fields from the control file connected to `unit`, each by one free-form
/// read statement. Raises the run-time error of any end of file or malformed
/// value, and F6430 when the field count is above 20.
void readControlHeader(recordio::UnitNumber unit, RunParameters& parameters);

/// Reads the next temperature of the list; false at the end of the file.
/// Raises the run-time error of a malformed value.
bool readControlTemperature(recordio::UnitNumber unit, float& temperature);

/// Reads the next file-name record (its first 50 characters) into
/// parameters.fileName. Raises the run-time error of an end of file.
void readControlFileName(recordio::UnitNumber unit, RunParameters& parameters);

}  // namespace korvelin::entropy
