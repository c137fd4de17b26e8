#include "sweeps.h"

#include <algorithm>
#include <cmath>

#include "entropy/storage.h"
#include "isotherms.h"

namespace prep {
namespace {

// Fields below this many oersted are zero to korvelin (0.01 T, the field
// tolerance, in oersted): its reader sets field and moment to 0.
const double kLowField =
    static_cast<double>(korvelin::entropy::kFieldTolerance) * 1.0e4;

// How far the field must come back from its extreme before the sweep has
// turned, and how near zero a sweep's end must lie to start at zero.
constexpr double kTurnFraction = 0.01;

double zeroBand(const std::vector<SetPoint>& setPoints) {
  return kTurnFraction * largestField(setPoints);
}

// The end of a sweep nearest zero field when it runs from zero upwards in
// magnitude: the start of a rising sweep, the end of a falling one.
std::size_t lowEnd(const FieldSweep& s) {
  return s.direction == Sweep::kUp ? s.first : s.last;
}

std::size_t highEnd(const FieldSweep& s) {
  return s.direction == Sweep::kUp ? s.last : s.first;
}

BranchStart startOf(const std::vector<SetPoint>& p, const FieldSweep& s) {
  const double band = zeroBand(p);
  if (std::fabs(p[lowEnd(s)].field) <= band && p[highEnd(s)].field > band) {
    return BranchStart::kAtZero;
  }
  double low = p[s.first].field;
  double high = low;
  for (std::size_t k = s.first; k <= s.last; ++k) {
    low = std::min(low, p[k].field);
    high = std::max(high, p[k].field);
  }
  return low < -band && high > band ? BranchStart::kCrossesZero
                                    : BranchStart::kAboveZero;
}

bool reachesAboveZero(const std::vector<SetPoint>& p, const FieldSweep& s) {
  for (std::size_t k = s.first; k <= s.last; ++k) {
    if (p[k].field >= kLowField) {
      return true;
    }
  }
  return false;
}

// From the point nearest zero field towards the sweep's positive end,
// ascending: a falling sweep is walked backwards.
std::vector<SetPoint> positivePart(const std::vector<SetPoint>& p,
                                   const FieldSweep& s) {
  std::size_t nearest = s.first;
  for (std::size_t k = s.first; k <= s.last; ++k) {
    if (std::fabs(p[k].field) < std::fabs(p[nearest].field)) {
      nearest = k;
    }
  }
  std::vector<SetPoint> walk;
  if (s.direction == Sweep::kUp) {
    walk.assign(p.begin() + static_cast<std::ptrdiff_t>(nearest),
                p.begin() + static_cast<std::ptrdiff_t>(s.last) + 1);
  } else {
    for (std::size_t k = nearest + 1; k-- > s.first;) {
      walk.push_back(p[k]);
    }
  }
  // korvelin keeps a point only when the field steps up to it, and holds
  // every field below 100 Oe at zero: a point that does not rise above
  // all before it, or that korvelin would put at zero beside the anchor,
  // would be dropped or would distort the first interval.
  std::vector<SetPoint> out;
  for (const SetPoint& point : walk) {
    if (out.empty() ||
        (point.field > out.back().field && point.field >= kLowField)) {
      out.push_back(point);
    }
  }
  return out;
}

}  // namespace

const char* sweepName(Sweep sweep) {
  return sweep == Sweep::kUp ? "rising" : "falling";
}

double setPointTolerance(double largest) {
  return std::max(0.5, 5.0e-5 * largest);
}

double largestField(const std::vector<SetPoint>& setPoints) {
  double top = 0.0;
  for (const SetPoint& p : setPoints) {
    top = std::max(top, std::fabs(p.field));
  }
  return top;
}

std::vector<SetPoint> averageSetPoints(const PointList& points) {
  double largest = 0.0;
  for (const Point& p : points) {
    largest = std::max(largest, std::fabs(p.field));
  }
  const double tolerance = setPointTolerance(largest);
  // A swept isotherm has a set point for nearly every reading: counted
  // first, so that the list is not copied as it grows.
  const auto endOf = [&](std::size_t k) {
    std::size_t end = k + 1;
    while (end < points.size() &&
           std::fabs(points[end].field - points[k].field) <= tolerance) {
      ++end;
    }
    return end;
  };
  std::size_t count = 0;
  for (std::size_t k = 0; k < points.size(); k = endOf(k)) {
    ++count;
  }
  std::vector<SetPoint> out;
  out.reserve(count);
  std::size_t k = 0;
  while (k < points.size()) {
    std::size_t end = k + 1;
    while (end < points.size() &&
           std::fabs(points[end].field - points[k].field) <= tolerance) {
      ++end;
    }
    SetPoint s;
    s.firstLine = points[k].line;
    s.lastLine = points[end - 1].line;
    const auto readings = static_cast<int>(end - k);
    for (std::size_t i = k; i < end; ++i) {
      s.field += points[i].field;
      s.temperature += points[i].temperature;
      s.moment += points[i].moment;
    }
    s.field /= readings;
    s.temperature /= readings;
    s.moment /= readings;
    out.push_back(s);
    k = end;
  }
  return out;
}

std::vector<FieldSweep> findSweeps(const std::vector<SetPoint>& p) {
  std::vector<FieldSweep> sweeps;
  if (p.size() < 2) {
    return sweeps;
  }
  const double turn = std::max(zeroBand(p), setPointTolerance(largestField(p)));
  int counts[2] = {0, 0};
  const auto close = [&](Sweep direction, std::size_t first, std::size_t last) {
    int& count = counts[direction == Sweep::kUp ? 0 : 1];
    sweeps.push_back({direction, ++count, first, last});
  };
  std::size_t start = 0;
  std::size_t extreme = 0;
  int sign = 0;  // +1 rising, -1 falling, 0 not yet moved far enough
  for (std::size_t k = 1; k < p.size(); ++k) {
    if (sign == 0) {
      if (std::fabs(p[k].field - p[start].field) > turn) {
        sign = p[k].field > p[start].field ? 1 : -1;
        extreme = k;
      }
      continue;
    }
    if (sign * (p[k].field - p[extreme].field) > 0.0) {
      extreme = k;
    } else if (sign * (p[extreme].field - p[k].field) > turn) {
      close(sign > 0 ? Sweep::kUp : Sweep::kDown, start, extreme);
      start = extreme;
      sign = -sign;
      extreme = k;
    }
  }
  if (sign != 0) {
    close(sign > 0 ? Sweep::kUp : Sweep::kDown, start, p.size() - 1);
  }
  return sweeps;
}

std::optional<Branch> chooseBranch(const std::vector<SetPoint>& setPoints,
                                   const std::vector<FieldSweep>& sweeps,
                                   Sweep direction, std::optional<int> number,
                                   std::string& why) {
  std::vector<std::size_t> ofDirection;
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    if (sweeps[i].direction == direction) {
      ofDirection.push_back(i);
    }
  }
  const std::string name = sweepName(direction);
  if (ofDirection.empty()) {
    why = "no " + name + " sweep";
    return std::nullopt;
  }
  std::optional<std::size_t> chosen;
  if (number) {
    if (*number < 1 || static_cast<std::size_t>(*number) > ofDirection.size()) {
      why = "no " + name + " sweep " + std::to_string(*number) + " (it has " +
            std::to_string(ofDirection.size()) + ")";
      return std::nullopt;
    }
    chosen = ofDirection[static_cast<std::size_t>(*number - 1)];
    if (!reachesAboveZero(setPoints, sweeps[*chosen])) {
      why =
          name + " sweep " + std::to_string(*number) + " never reaches 100 Oe";
      return std::nullopt;
    }
  } else {
    // A virgin curve first: it is the only branch that starts from a
    // demagnetised sample. Then the first that passes zero field, whose
    // part above zero starts from the remanent moment; then any.
    for (BranchStart wanted : {BranchStart::kAtZero, BranchStart::kCrossesZero,
                               BranchStart::kAboveZero}) {
      for (std::size_t i : ofDirection) {
        if (!chosen && startOf(setPoints, sweeps[i]) == wanted &&
            reachesAboveZero(setPoints, sweeps[i])) {
          chosen = i;
        }
      }
    }
    if (!chosen) {
      why = "no " + name + " sweep reaches 100 Oe";
      return std::nullopt;
    }
  }
  Branch branch;
  branch.sweep = *chosen;
  branch.start = startOf(setPoints, sweeps[*chosen]);
  branch.points = positivePart(setPoints, sweeps[*chosen]);
  return branch;
}

}  // namespace prep
