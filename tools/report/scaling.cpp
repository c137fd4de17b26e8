#include "scaling.h"

#include <algorithm>
#include <cmath>

namespace korvelin::report {

// The criterion follows the exponent's behaviour across a transition: far
// below it n tends to 1, far above it to 2, and at a second-order transition
// it dips below 1 near the peak; at a first-order transition it overshoots
// 2 near the peak. Only rows inside the half-maximum range count, since far
// out in the paramagnetic tail n approaches 2 from below whatever the order,
// and tiny cells there make n noisy. The 0.05 above 2 keeps a second-order
// table whose tail touches 2 through the cells' rounding from being called
// first order.
OrderFinding findTransitionOrder(const ReportFigures& figures) {
  OrderFinding finding;
  bool anyExponents = false;
  bool anyRange = false;
  for (const FieldFigures& f : figures.fields) {
    if (!f.exponents) {
      continue;
    }
    anyExponents = true;
    if (!f.halfMaximum) {
      continue;
    }
    anyRange = true;
    const ExponentCurve& n = *f.exponents;
    for (std::size_t k = 0; k < n.temperatures.size(); ++k) {
      double t = n.temperatures[k];
      if (!n.values[k] || t < f.halfMaximum->cold.temperature ||
          t > f.halfMaximum->hot.temperature) {
        continue;
      }
      if (!finding.largest || *n.values[k] > finding.largest->value) {
        finding.largest = ExponentEvidence{*n.values[k], t, f.column};
      }
    }
  }
  if (!anyExponents) {
    finding.gap = OrderGap::kFewerThanTwoFields;
  } else if (!anyRange) {
    finding.gap = OrderGap::kNoHalfMaximumRange;
  } else if (!finding.largest) {
    // The rule would say second order here, but with no n to go on that
    // would be a verdict without evidence.
    finding.gap = OrderGap::kNoExponentInRange;
  } else {
    finding.gap = OrderGap::kNone;
    finding.order = finding.largest->value > kFirstOrderExponent
                        ? TransitionOrder::kFirst
                        : TransitionOrder::kSecond;
  }
  return finding;
}

namespace {

UniversalCurve rescale(const FieldFigures& f, double level) {
  UniversalCurve u;
  u.column = f.column;
  if (!f.peak) {
    u.gap = UniversalGap::kNoValues;
    return u;
  }
  const Peak& peak = *f.peak;
  if (peak.value == 0.0) {
    u.gap = UniversalGap::kZeroPeak;
    return u;
  }
  LevelCrossings r = findLevelCrossings(f.curve, peak, level);
  // A level a hair below 1 can put a crossing on the peak's own row after
  // rounding; theta would divide by zero there, so that side counts as not
  // reached.
  r.cold.inData = r.cold.inData && r.cold.temperature < peak.temperature;
  r.hot.inData = r.hot.inData && r.hot.temperature > peak.temperature;
  u.references = r;
  u.gap = r.exact()          ? UniversalGap::kNone
          : r.hot.inData     ? UniversalGap::kColdSide
          : r.cold.inData    ? UniversalGap::kHotSide
                             : UniversalGap::kBothSides;
  for (std::size_t k = 0; k < f.curve.size(); ++k) {
    double t = f.curve.temperatures()[k];
    std::optional<double> theta;
    if (k == peak.index) {
      theta = 0.0;
    } else if (k < peak.index && r.cold.inData) {
      theta = -(t - peak.temperature) / (r.cold.temperature - peak.temperature);
    } else if (k > peak.index && r.hot.inData) {
      theta = (t - peak.temperature) / (r.hot.temperature - peak.temperature);
    }
    u.thetas.push_back(theta);
    u.ratios.push_back(f.curve.values()[k] / peak.value);
  }
  return u;
}

}  // namespace

UniversalCollapse findUniversalCurve(const ReportFigures& figures,
                                     double level) {
  UniversalCollapse collapse;
  collapse.level = level;
  std::vector<Curve> complete;
  for (const FieldFigures& f : figures.fields) {
    collapse.curves.push_back(rescale(f, level));
    const UniversalCurve& u = collapse.curves.back();
    if (u.gap == UniversalGap::kNone) {
      std::vector<double> thetas;
      for (const std::optional<double>& theta : u.thetas) {
        thetas.push_back(*theta);
      }
      complete.emplace_back(std::move(thetas), u.ratios);
    }
  }
  if (complete.size() < 2) {
    return collapse;
  }

  // Each curve is linear in theta between its points, so the difference of
  // any two is linear between the points of both, and the largest
  // difference over an interval is met at one of those points or at an end.
  // A curve with both references runs from theta <= -1 to theta >= 1; the
  // bounds below only guard that.
  double low = -1.0;
  double high = 1.0;
  for (const Curve& c : complete) {
    low = std::max(low, c.first());
    high = std::min(high, c.last());
  }
  if (low > high) {
    return collapse;
  }
  std::vector<double> nodes{low, high};
  for (const Curve& c : complete) {
    for (double theta : c.temperatures()) {
      if (theta > low && theta < high) {
        nodes.push_back(theta);
      }
    }
  }
  double spread = -1.0;
  for (double theta : nodes) {
    double top = -INFINITY;
    double bottom = INFINITY;
    for (const Curve& c : complete) {
      double ratio = c.valueAt(theta);
      top = std::max(top, ratio);
      bottom = std::min(bottom, ratio);
    }
    if (top - bottom > spread) {
      spread = top - bottom;
      collapse.spreadTheta = theta;
    }
  }
  collapse.spread = spread;
  return collapse;
}

}  // namespace korvelin::report
