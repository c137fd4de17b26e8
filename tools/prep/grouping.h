// Which measurements of an export make up each isotherm, found as the person
// who measured them would: by the order they were taken in as well as by
// their temperatures. Rows that belong to no isotherm (the temperature
// drifting away while the field sweeps, temperature sweeps at a fixed field,
// rows taken between isotherms) are kept apart and described.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "isotherms.h"

namespace prep {

/// How the isotherms were told apart.
enum class GroupingMethod {
  /// Measured exports: rows taken one after the other while the temperature
  /// stays put and the field sweeps are one isotherm.
  kHolds,
  /// Processed tables: every row holds one of a few exact temperatures,
  /// each its own isotherm, in whatever order the rows come.
  kGrid,
  /// --cluster-gap: sorted temperatures split where they lie further apart
  /// than the gap, whatever the order.
  kGap,
};

/// "measurement order", "exact temperatures" or "temperature gaps".
const char* groupingMethodName(GroupingMethod method);

struct GroupingOptions {
  /// --cluster-gap: split the sorted temperatures at gaps above this many
  /// kelvin and take each part as an isotherm.
  std::optional<double> gap;
};

struct Grouping {
  GroupingMethod method = GroupingMethod::kHolds;
  /// By rising temperature, each with its points in file order and its
  /// mean, min and max; drift runs filled in, korvelin's reading not.
  std::vector<Cluster> clusters;
  /// Rows that belong to no isotherm and are no drift of one, in file
  /// order.
  std::vector<LeftOutRun> leftOut;
};

/// Groups the measurements (in file order) into isotherms, each a share of
/// `points`.
Grouping groupIsotherms(std::shared_ptr<const std::vector<Point>> points,
                        const GroupingOptions& options);

/// The same over a copy of `points`.
Grouping groupIsotherms(const std::vector<Point>& points,
                        const GroupingOptions& options);

/// Whether rows held at one temperature, their fields spanning `span`, sweep
/// the field in rows whose largest field is `top` (both in oersted): what
/// tells an isotherm's hold from rows at a field held while the temperature
/// settles or sweeps.
bool sweepsTheField(double span, double top);

/// Two readings of the temperature that lie further apart than this belong
/// to different holds (K); wide enough for readings scattered 0.25 K to
/// either side of a set point, narrow enough for set points 0.5 K apart
/// that scatter 0.05 K.
inline constexpr double kHoldBand = 0.3;

/// Processed tables hold exact temperatures at least this far apart (K);
/// a measured one read out to 0.01 K or 0.1 K repeats values that lie
/// closer.
inline constexpr double kGridSeparation = 0.2;

}  // namespace prep
