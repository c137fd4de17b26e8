// Isotherms built from M(T) sweeps: moments measured while the temperature
// moves at a fixed field, one sweep per field, read off at a set of
// temperatures by interpolation and gathered per temperature into M(H)
// isotherms, each starting at zero field and zero moment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "isotherms.h"

namespace prep {

enum class TemperatureDirection { kWarming, kCooling };

/// "warming" or "cooling".
const char* temperatureDirectionName(TemperatureDirection direction);

/// Whether two fields (Oe) are one set field: apart by at most 0.5 % of
/// the larger magnitude, or by at most 5 Oe.
bool sameField(double a, double b);

/// One sweep of the temperature at one field.
struct TemperatureSweep {
  std::string path;  // the export, for messages
  TemperatureDirection direction = TemperatureDirection::kWarming;
  double field = 0.0;         // Oe, the mean of its readings
  std::vector<Point> points;  // in measuring order
  /// The readings by rising temperature, those at one temperature averaged
  /// (the line and row are those of the first of them).
  std::vector<Point> byTemperature;

  int firstLine() const { return points.front().line; }

  int lastLine() const { return points.back().line; }

  double lowest() const;   // K
  double highest() const;  // K
  /// The median of |step| between consecutive readings, K.
  double medianStep() const;
  /// The moment at `t` kelvin, linear between the two readings around it
  /// (readings at one temperature averaged); nothing outside the readings,
  /// as a sweep says nothing beyond them.
  std::optional<double> momentAt(double t) const;
};

/// The sweep of `points` (in measuring order, at least two readings at two
/// temperatures): warming when the last reading is warmer than the first.
TemperatureSweep makeSweep(std::string path, std::vector<Point> points);

/// How far the temperature must go back before a sweep counts as turned:
/// readings that waver less belong to the sweep (K).
inline constexpr double kTurnBack = 0.5;

/// The temperature sweeps among an export's measurements (in file order):
/// runs of readings at one field (sameField with the run's first reading)
/// split where the temperature turns (kTurnBack), each holding at least
/// three readings over more than kTurnBack kelvin. Other readings (an M(H)
/// loop, a hold at one temperature) are no sweep.
std::vector<TemperatureSweep> findTemperatureSweeps(
    const std::vector<Point>& points, const std::string& path);

/// The sweeps convert uses: one per field, of one direction, by rising
/// field.
struct SweepChoice {
  TemperatureDirection direction = TemperatureDirection::kWarming;
  std::vector<TemperatureSweep> sweeps;
  /// Fields with a sweep of the other direction only, left out (Oe).
  std::vector<double> otherDirectionOnly;
  /// Sweeps at or below zero field, which the origin stands for or
  /// korvelin's branch does not hold, left out.
  std::vector<TemperatureSweep> belowField;
  /// Both directions were measured.
  bool bothDirections = false;
};

/// Groups the sweeps by field (sameField) and keeps those of `wanted`, or
/// of the direction most fields were swept in (warming on a tie). Raises
/// PrepError when none is left, or when two sweeps of the direction share
/// a field: they may differ in history (zero-field-cooled and
/// field-cooled), and which one is meant is the user's choice.
SweepChoice chooseSweeps(const std::vector<TemperatureSweep>& sweeps,
                         std::optional<TemperatureDirection> wanted);

/// The temperatures of the isotherms.
struct TemperatureGrid {
  double low = 0.0;
  double high = 0.0;
  double step = 0.0;
  std::vector<double> temperatures;
  /// Why the step is not the one asked for or measured, or "".
  std::string note;
};

/// LOW, LOW + STEP, ... up to HIGH (within a millionth of a step).
/// Raises PrepError (file "") unless 0 < LOW <= HIGH and STEP > 0, or
/// when that gives more than `most` temperatures.
TemperatureGrid gridFrom(double low, double high, double step, int most);

/// The range every sweep covers, at their median step rounded to 1, 2,
/// 2.5 or 5 times a power of ten, from the first multiple of it; widened
/// to the smallest of these that gives at most `most` temperatures, and
/// said so. Raises PrepError when the sweeps share no range.
TemperatureGrid defaultGrid(const std::vector<TemperatureSweep>& sweeps,
                            int most);

/// An isotherm read off the sweeps at one temperature.
struct SweepIsotherm {
  double temperature = 0.0;
  /// (0 Oe, 0 emu), then one point per sweep that covers the temperature,
  /// by rising field; `line` is that of the reading nearest in temperature
  /// (0 for the origin).
  std::vector<Point> points;
  /// Fields (Oe) whose sweeps do not reach the temperature, left out.
  std::vector<double> leftOut;
};

/// One isotherm per temperature from `sweeps` (by rising field).
std::vector<SweepIsotherm> buildIsotherms(
    const std::vector<TemperatureSweep>& sweeps,
    const std::vector<double>& temperatures);

}  // namespace prep
