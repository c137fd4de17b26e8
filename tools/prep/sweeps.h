// The field sweeps of an isotherm and the branch korvelin is given: repeated
// readings at one field set point are averaged into one point, the points
// are split at the turning points of the field, and of the sweeps of the
// chosen direction one is taken, from the point nearest zero field upwards.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "point_list.h"

namespace prep {

/// The direction of a field sweep, and the one convert is asked for.
enum class Sweep { kUp, kDown };

/// "rising" or "falling".
const char* sweepName(Sweep sweep);

/// The readings taken at one field set point, averaged: its isotherm's
/// points from the first line to the last. (Their count is not kept: a
/// swept study has a set point for nearly every reading, held to the end
/// of a check, and 32 bytes each instead of 40 kept a 1 GB export's check
/// well inside its memory.)
struct SetPoint {
  int firstLine = 0;
  int lastLine = 0;
  double field = 0.0;  // Oe
  double temperature = 0.0;
  double moment = 0.0;
};

static_assert(sizeof(SetPoint) == 32);

/// Readings whose fields lie closer than this many oersted are taken at
/// one set point: 5e-5 of the largest field (3.5 Oe at 7 T, where magnets
/// read back a few oersted apart at one set point), at least 0.5 Oe.
double setPointTolerance(double largestField);

/// Consecutive points whose fields lie within setPointTolerance of the
/// first of them, each run averaged into one set point. The tolerance
/// scales with the largest |field| of `points`.
std::vector<SetPoint> averageSetPoints(const PointList& points);

/// One sweep of the field between turning points.
struct FieldSweep {
  Sweep direction = Sweep::kUp;
  int number = 0;  // 1-based among the isotherm's sweeps of its direction
  /// Indices into the set points, inclusive; a sweep's first point is the
  /// last of the one before it (their turning point).
  std::size_t first = 0;
  std::size_t last = 0;
};

/// Splits the set points at the field's turning points. A turn counts once
/// the field has gone back by 1 % of its largest magnitude, so that an
/// overshoot at the top or a reading that wavers does not start a sweep.
/// No sweep when the field never moves that far.
std::vector<FieldSweep> findSweeps(const std::vector<SetPoint>& setPoints);

/// Where the branch taken starts against zero field.
enum class BranchStart {
  kAtZero,       // its sweep starts there (rising) or ends there (falling)
  kCrossesZero,  // its sweep runs through zero; the part above is taken
  kAboveZero,    // its sweep never comes within 1 % of zero field
};

/// The part of one sweep that korvelin is given.
struct Branch {
  std::size_t sweep = 0;  // index into the sweeps
  BranchStart start = BranchStart::kAtZero;
  /// From the point nearest zero field upwards, every field above the one
  /// before it; points korvelin would hold at zero field (below 100 Oe)
  /// other than the first are left out, as they could make no step.
  std::vector<SetPoint> points;
};

/// The branch of `direction` to convert: sweep `number` of that direction
/// when given (1-based), else the first that starts at zero field (a virgin
/// curve), else the first that crosses zero, else the first with a point
/// above zero. Nothing, with the reason in `why`, when there is none.
std::optional<Branch> chooseBranch(const std::vector<SetPoint>& setPoints,
                                   const std::vector<FieldSweep>& sweeps,
                                   Sweep direction, std::optional<int> number,
                                   std::string& why);

/// The largest |field| of the set points, Oe.
double largestField(const std::vector<SetPoint>& setPoints);

}  // namespace prep
