#include "control_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "entropy/reading_probe.h"

namespace korvelin::report {
namespace {

std::string twoDecimals(double field) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", field);
  return text;
}

// The shortest decimal that korvelin reads as the same single-precision
// value: 0.0123 rather than 0.012299999594688416, so that the report shows
// the mass and the fields as they were written.
double shortest(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double widened = static_cast<double>(value);
  std::from_chars(text, written.ptr, widened);
  return widened;
}

}  // namespace

ControlFile parseControlFile(std::string_view bytes) {
  const entropy::ControlReading reading = entropy::probeControlFile(bytes);
  if (reading.error) {
    throw InputError(0, 0, "korvelin cannot read it: " +
                               entropy::reportLine(*reading.error));
  }
  const entropy::RunParameters& p = reading.parameters;
  ControlFile control;
  control.mass = shortest(p.mass);
  control.fieldCount = p.fieldCount;
  control.temperatureCount = p.temperatureCount;
  for (int j = 0; j < p.fieldCount; ++j) {
    control.fields.push_back(
        shortest(p.targetFields[static_cast<std::size_t>(j)]));
  }
  return control;
}

std::vector<double> reconcileFields(const ControlFile& control,
                                    const ResultTable& table) {
  std::size_t count =
      control.fieldCount > 0 ? static_cast<std::size_t>(control.fieldCount) : 0;
  if (count != table.fields.size()) {
    throw InputError(0, 0,
                     "the control file names " + std::to_string(count) +
                         " target field(s) but the table has " +
                         std::to_string(table.fields.size()) + " column(s)");
  }
  for (std::size_t j = 0; j < count; ++j) {
    double field = control.fields[j];
    const std::optional<double>& shown = table.fields[j];
    // The heading rounds to two decimals, half away from zero, from the
    // single-precision value: 2.675 shows as 2.67 and 0.125 as .13, so both
    // neighbours half a unit away must agree.
    bool agrees = shown ? std::fabs(field - *shown) <= 0.005 + 1e-6
                        : field >= 99.995 || field <= -9.995;
    if (!agrees) {
      std::string heading = shown ? twoDecimals(*shown) : "*****";
      throw InputError(0, 0,
                       "target field " + std::to_string(j + 1) + " (" +
                           twoDecimals(field) +
                           " T) does not match the table heading (" +
                           heading + ")");
    }
  }
  return control.fields;
}

}  // namespace korvelin::report
