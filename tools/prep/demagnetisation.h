// The demagnetising correction: a magnetometer sets the applied field, the
// sample feels the field inside it,
//   H_int = H_applied - 4 pi N M / V      (Oe, with M in emu and V in cm3),
// where N (0 to 1, the three along the axes adding up to 1) depends on the
// sample's shape. For a rectangular prism N has a closed form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "export_file.h"

namespace prep {

/// The magnetometric demagnetising factor of a rectangular prism with edges
/// a, b and c (any one unit), the field along c: the closed form of Aharoni
/// (J. Appl. Phys. 83, 3432 (1998)), arranged so that it stays within 1e-7
/// of the exact value for edges up to 1e8 apart. Edges must be positive
/// and finite.
double prismDemagnetisingFactor(double a, double b, double c);

/// The field inside the sample in oersted: applied - 4 pi N moment / volume.
double internalField(double appliedOe, double momentEmu, double factor,
                     double volumeCm3);

/// Three edges in millimetres: "1.98,1.99,2.70", in parentheses or not,
/// blanks allowed around each. Nothing unless all three are numbers above
/// zero.
std::optional<std::array<double, 3>> parseEdges(std::string_view text);

/// The volume in cm3 of a prism with edges in millimetres.
double prismVolume(const std::array<double, 3>& edgesMm);

/// The SAMPLE_SIZE entry of an export's header, as instruments write it:
/// INFO,(1.98, 1.99, 2.70),SAMPLE_SIZE with the edges in millimetres.
struct SampleSize {
  int line = 0;      // 1-based; 0 when the header has no such entry
  std::string text;  // what the entry holds, as written ("" when empty)
  /// The edges, when the entry holds three numbers above zero.
  std::optional<std::array<double, 3>> edgesMm;
};

/// The first header line (above the column titles) with a cell
/// SAMPLE_SIZE, any case.
SampleSize findSampleSize(const ExportFile& file);

/// What the user asked for: --demag-factor with --density or --volume, or
/// --demag-prism (its volume from the edges unless --volume or --density
/// is given as well).
struct DemagOptions {
  std::optional<double> factor;
  std::optional<std::array<double, 3>> prismMm;  // field along the third
  std::optional<double> densityGramsPerCm3;
  std::optional<double> volumeCm3;

  bool requested() const { return factor || prismMm; }
};

/// The factor and volume that convert applies, and where they come from.
struct DemagCorrection {
  double factor = 0.0;
  double volumeCm3 = 0.0;
  std::string factorFrom;  // "--demag-factor" or "prism 1.98 x 1.99 x 2.7 mm"
  std::string volumeFrom;  // "--volume", "0.0123 g at 7.9 g/cm3", "prism"

  /// 4 pi N / V in Oe per emu: the correction of a moment of 1 emu.
  double oerstedPerEmu() const;
};

/// The correction asked for, or nothing when none was. `massGrams` is the
/// sample's mass, needed with --density. Raises PrepError (file "") when a
/// factor lies outside 0 to 1, the volume has no source, or --density
/// comes without a mass.
std::optional<DemagCorrection> resolveDemagnetisation(
    const DemagOptions& options, std::optional<double> massGrams);

}  // namespace prep
