#pragma once

// Realistic magnetometer exports for the benchmarks: the measurement
// protocols and the text layout of a wide export of the project's sample,
// shared by the case generator and the scanner micro-benchmarks so that both
// read the same kind of bytes.

#include <cstddef>
#include <string>
#include <vector>

#include "magnetometer.h"
#include "split_mix64.h"

namespace korvelin::bench {

using sample::SplitMix64;
using sample::temperatureCell;
using sample::timeCell;
using Measurement = sample::Reading;

/// Field set points of one isotherm, in oersted and measuring order.
enum class Protocol {
  /// Virgin rise to 50 kOe in fine steps, then down to zero: 161 rows.
  kHalfCycle,
  /// Virgin rise, down to -50 kOe, up to +50 kOe and back to zero: 461 rows.
  kFullLoop,
};

std::vector<double> fieldSetPoints(Protocol protocol);

/// The set points of kFullLoop with every step divided into `divisions`
/// equal steps: 460 x divisions + 1 rows, a swept study's dense isotherm.
std::vector<double> denseLoopSetPoints(int divisions);

/// A loop in even steps of `step` oersted: up from zero to 50 kOe, down to
/// -50 kOe and up to 50 kOe again; 250,000 / step + 1 rows (2,001 at 125 Oe).
std::vector<double> evenLoopSetPoints(double step);

/// Measures one isotherm over the given set points.
std::vector<Measurement> measureIsotherm(double nominal,
                                         const std::vector<double>& setPoints,
                                         SplitMix64& rng, double& clock);

/// Measures one isotherm of the sample at a nominal temperature, as
/// sample::measureIsotherm does; trapped flux reads 2 to 6 Oe against the
/// field's last direction at every zero set point.
std::vector<Measurement> measureIsotherm(double nominal, Protocol protocol,
                                         SplitMix64& rng, double& clock);

/// Row layouts: the standard one has 85 columns (rows of 350 to 550 bytes);
/// the long one adds the raw channels of the pick-up coil (rows of about
/// 2 KB); the filled one has 80 columns, every channel after the
/// instrument's own written in full precision (rows of about 1.2 KB), as an
/// instrument set to log everything writes them.
enum class Layout { kStandard, kLongLines, kFilled };

/// "[Header]", word-only header lines, "[Data]" and the column titles, each
/// line ending in CR LF. No digit, slash, asterisk or quotation mark appears
/// in any of them.
std::string headerSection(Layout layout);

/// Number of cells in every data row of the layout.
std::size_t columnCount(Layout layout);

/// The cells of a data row after the time stamp, starting with the comma
/// that ends the time stamp and ending in CR LF. The leading comment cell is
/// empty, so a whole row is "," + time + rowTail(...).
std::string rowTail(const Measurement& m, Layout layout, std::size_t rowIndex,
                    SplitMix64& spare);

}  // namespace korvelin::bench
