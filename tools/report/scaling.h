#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "figures.h"

namespace korvelin::report {

/// n above this at a row inside a field's half-maximum range marks a
/// first-order transition.
inline constexpr double kFirstOrderExponent = 2.05;

enum class TransitionOrder { kUndetermined, kSecond, kFirst };

/// Why the order is undetermined; kNone when it is not.
enum class OrderGap {
  kNone,
  kFewerThanTwoFields,  ///< no field has a lower one to form n with
  kNoHalfMaximumRange,  ///< no field with n has a half-maximum range
  kNoExponentInRange,   ///< n cannot be formed at any row inside one
};

/// The largest n at a row inside its field's half-maximum range.
struct ExponentEvidence {
  double value = 0.0;
  double temperature = 0.0;  ///< K
  std::size_t column = 0;    ///< the field's column; its exponents say
                             ///< which field n is taken against
};

struct OrderFinding {
  TransitionOrder order = TransitionOrder::kUndetermined;
  OrderGap gap = OrderGap::kFewerThanTwoFields;
  std::optional<ExponentEvidence> largest;  ///< present unless undetermined
};

/// First order when some field's n exceeds kFirstOrderExponent at a row
/// inside that field's half-maximum range (taken from crossing to crossing,
/// or to the end of the data where the curve does not fall to half); second
/// order when n can be formed at such rows and never does; undetermined
/// otherwise.
[[nodiscard]] OrderFinding findTransitionOrder(const ReportFigures& figures);

/// Why a field's curve is left out of the universal curve's spread.
enum class UniversalGap {
  kNone,
  kNoValues,   ///< the column holds no value
  kZeroPeak,   ///< -dS_M is zero throughout
  kColdSide,   ///< it stays above the level below the peak, within the data
  kHotSide,    ///< ... above the peak
  kBothSides,  ///< ... on both sides
};

/// One field's curve rescaled: theta = -(T - T_peak) / (T_r1 - T_peak) at
/// and below the peak and (T - T_peak) / (T_r2 - T_peak) above it, where
/// T_r1 < T_peak < T_r2 are the level crossings; ratio = -dS_M / peak.
struct UniversalCurve {
  std::size_t column = 0;
  UniversalGap gap = UniversalGap::kNoValues;
  /// T_r1 and T_r2; present when the peak is not zero.
  std::optional<LevelCrossings> references;
  /// One per point of the field's curve, or none when the peak is zero or
  /// missing; theta is empty on a side whose reference lies outside the
  /// data (0 at the peak itself).
  std::vector<std::optional<double>> thetas;
  std::vector<double> ratios;
};

/// The universal curve of every field and how well the fields collapse.
struct UniversalCollapse {
  double level = 0.5;
  std::vector<UniversalCurve> curves;  ///< one per field, in column order
  /// The largest difference of ratio between any two fields at one theta,
  /// over theta from -1 to 1, each curve joined linearly in theta; only
  /// fields with both references take part. Empty with fewer than two.
  std::optional<double> spread;
  double spreadTheta = 0.0;  ///< where the spread is taken
};

/// The universal curve at a level 0 < level < 1.
[[nodiscard]] UniversalCollapse findUniversalCurve(
    const ReportFigures& figures, double level);

}  // namespace korvelin::report
