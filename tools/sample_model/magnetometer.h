// The magnetometer that measures the sample: how far its readings stray
// from the set points, the one field cycle several data sets share, and the
// columns it writes for every point of an export.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "split_mix64.h"

namespace korvelin::sample {

/// One measured point.
struct Reading {
  double time;         ///< s, the instrument's own epoch
  double field;        ///< Oe, as read back
  double temperature;  ///< K, as read back
  double moment;       ///< emu, with noise
  double stdErr;       ///< emu, as the instrument reports it
  bool rising;         ///< the field went up to reach this point
};

/// Where instruments differ in their habits. The defaults are those of the
/// shipped example set.
struct InstrumentHabits {
  /// Least trapped flux, in Oe, at a zero set point approached from above;
  /// the reading is -(this + up to 4 Oe). Approached from below (the start
  /// of a cycle) it is always +(2 + up to 4 Oe).
  double trappedAfterFall = 3.0;
  /// Seconds per point: at least `secondsPerPoint`, up to `pointSpread`
  /// more.
  double secondsPerPoint = 8.0;
  double pointSpread = 4.0;
  /// The reported standard error scatters by +-20 % around the noise that
  /// was added; without it, it is that noise exactly.
  bool scatterStdErr = true;
};

/// The example set's stepped cycle, in oersted and measuring order: 0, up
/// in 500 Oe steps to 5 kOe and 1 kOe steps to 50 kOe, then down in 2.5 kOe
/// steps to 0; 56 rising and 20 falling points.
std::vector<double> steppedCycle();

/// Measures one isotherm over `setPoints` (Oe). The controller holds the
/// sample at `heldTemperature(k)` kelvin for point k; readings stray
/// +-0.05 K from it and the field +-0.8 Oe from its set point (zero set
/// points read the trapped flux instead); the moment carries a relative
/// noise of about 1e-4 above a floor of 2e-6 emu. `clock` first advances by
/// 900 to 1020 s of settling, then by the time of each point.
std::vector<Reading> measureIsotherm(
    std::span<const double> setPoints,
    const std::function<double(std::size_t)>& heldTemperature, SplitMix64& rng,
    double& clock, const InstrumentHabits& habits = {});

/// As above, the sample held at `nominal` kelvin throughout.
std::vector<Reading> measureIsotherm(std::span<const double> setPoints,
                                     double nominal, SplitMix64& rng,
                                     double& clock,
                                     const InstrumentHabits& habits = {});

/// Titles of the columns the instrument writes for every point, in its
/// order: comment, time stamp, field, temperature, moment, then 23 more.
std::span<const char* const> instrumentTitles();

/// The time-stamp cell of a row.
std::string timeCell(double time);

/// The temperature cell exactly as a row prints it.
std::string temperatureCell(double temperature);

/// Appends a comma and `value` as printf's `format` writes it (one
/// conversion of a double), at whatever length that takes.
void appendCell(std::string& line, const char* format, double value);

/// Appends the cells of `instrumentTitles()` after the time stamp, each
/// after a comma: the row of an export is "," + timeCell(...) followed by
/// these (the comment cell is empty). The channels the analysis does not
/// use take their values from `spare`, so that the measured values stay
/// the same whichever of them an export writes.
void appendInstrumentCells(std::string& line, const Reading& reading,
                           SplitMix64& spare);

}  // namespace korvelin::sample
