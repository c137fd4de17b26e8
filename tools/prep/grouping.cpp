#include "grouping.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "entropy/storage.h"
#include "sweeps.h"

namespace prep {
namespace {

// Fields below this many oersted are zero to korvelin.
const double kLowField =
    static_cast<double>(korvelin::entropy::kFieldTolerance) * 1.0e4;

// A hold sweeps the field when its fields span a twentieth of the export's
// largest field, and at least korvelin's zero-field band: a temperature
// sweep's field reads back within an oersted or two.
constexpr double kSweepFraction = 0.05;

// Of the holds that sweep the field, one with fewer rows than a twentieth
// of the largest is taken while the temperature moved (a slow drift can
// settle for a few rows), not as an isotherm of its own.
constexpr std::size_t kHoldSizeFraction = 20;
constexpr std::size_t kMinimumHoldRows = 3;

// An isotherm steps the field through its set points with a few readings
// at each; a temperature held for many readings at one field and then at
// another (between two temperature sweeps) is none.
constexpr std::size_t kMaximumReadingsPerSetPoint = 10;

// A stretch of rows at one field is a temperature sweep when it holds this
// many rows and its temperature moves this far (K); shorter ones are rows
// taken while the temperature changed between isotherms.
constexpr std::size_t kTemperatureSweepRows = 5;
constexpr double kTemperatureSweepSpan = 1.0;

double largestField(const std::vector<Point>& points) {
  double top = 0.0;
  for (const Point& p : points) {
    top = std::max(top, std::fabs(p.field));
  }
  return top;
}

// Rows taken one after the other whose temperatures stay within the band
// of the median of those before them. The temperatures are held in two
// heaps, the lower half (a max-heap, one more when their count is odd) and
// the upper (a min-heap): a reading is added in steps of the logarithm of
// the hold's size, where an insertion into one sorted list moved half of
// it, and a swept isotherm's hold has thousands of readings.
struct Hold {
  std::size_t first = 0;  // indices into the points, consecutive
  std::size_t last = 0;
  std::vector<double> lower;  // max-heap
  std::vector<double> upper;  // min-heap

  double median() const {
    return lower.size() > upper.size() ? lower.front()
                                       : 0.5 * (lower.front() + upper.front());
  }

  void add(double temperature) {
    if (lower.empty() || !(lower.front() < temperature)) {
      lower.push_back(temperature);
      std::push_heap(lower.begin(), lower.end());
    } else {
      upper.push_back(temperature);
      std::push_heap(upper.begin(), upper.end(), std::greater<>());
    }
    // Rebalanced so that the lower half holds the middle one.
    if (lower.size() > upper.size() + 1) {
      std::pop_heap(lower.begin(), lower.end());
      upper.push_back(lower.back());
      lower.pop_back();
      std::push_heap(upper.begin(), upper.end(), std::greater<>());
    } else if (upper.size() > lower.size()) {
      std::pop_heap(upper.begin(), upper.end(), std::greater<>());
      lower.push_back(upper.back());
      upper.pop_back();
      std::push_heap(lower.begin(), lower.end());
    }
  }

  void absorb(const Hold& next) {
    last = next.last;
    for (const double t : next.lower) {
      add(t);
    }
    for (const double t : next.upper) {
      add(t);
    }
  }

  std::size_t size() const { return last - first + 1; }
};

std::vector<Hold> findHolds(const std::vector<Point>& points) {
  std::vector<Hold> holds;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double t = points[i].temperature;
    if (!holds.empty() && std::fabs(t - holds.back().median()) <= kHoldBand) {
      holds.back().last = i;
      holds.back().add(t);
      continue;
    }
    Hold hold;
    hold.first = i;
    hold.last = i;
    hold.add(t);
    holds.push_back(std::move(hold));
  }
  // A first reading at one edge of the scatter can start a hold of its own
  // that the next readings leave: neighbours whose medians agree are one,
  // and a merge can bring the next pair's medians together.
  bool mergedAny = true;
  while (mergedAny) {
    mergedAny = false;
    std::vector<Hold> merged;
    for (Hold& hold : holds) {
      if (!merged.empty() &&
          std::fabs(hold.median() - merged.back().median()) <= kHoldBand) {
        merged.back().absorb(hold);
        mergedAny = true;
      } else {
        merged.push_back(std::move(hold));
      }
    }
    holds = std::move(merged);
  }
  return holds;
}

double fieldSpan(const std::vector<Point>& points, std::size_t first,
                 std::size_t last) {
  double low = points[first].field;
  double high = low;
  for (std::size_t i = first; i <= last; ++i) {
    low = std::min(low, points[i].field);
    high = std::max(high, points[i].field);
  }
  return high - low;
}

// Runs of readings at one field, as averageSetPoints counts them.
std::size_t setPointCount(const std::vector<Point>& points, std::size_t first,
                          std::size_t last, double tolerance) {
  std::size_t count = 1;
  std::size_t start = first;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (std::fabs(points[i].field - points[start].field) > tolerance) {
      ++count;
      start = i;
    }
  }
  return count;
}

// The isotherm of the points at `members`: a share of the list, not a copy
// of its points.
Cluster clusterOf(const std::shared_ptr<const std::vector<Point>>& store,
                  std::vector<std::size_t> members) {
  const std::vector<Point>& points = *store;
  std::sort(members.begin(), members.end());  // file order
  Cluster cluster;
  // Summed as offsets from the first, so that a table's exact temperature
  // is its own mean to the last bit.
  const double first = points[members.front()].temperature;
  double offsets = 0.0;
  cluster.min = first;
  cluster.max = first;
  for (std::size_t i : members) {
    offsets += points[i].temperature - first;
    cluster.min = std::min(cluster.min, points[i].temperature);
    cluster.max = std::max(cluster.max, points[i].temperature);
  }
  cluster.mean = first + offsets / static_cast<double>(members.size());
  cluster.points = PointList(store, members);
  return cluster;
}

// Whether the temperatures may be a grid, judged on a sorted copy of them
// before any row is listed by its value: a swept export has nearly as many
// temperatures as rows, and a map node and a list for each took more time
// than the rest of the grouping. The same test as below; a NaN, which a
// map cannot order, is left to the map.
bool mayBeGrid(const std::vector<Point>& points) {
  std::vector<double> sorted(points.size());
  std::transform(points.begin(), points.end(), sorted.begin(),
                 [](const Point& p) { return p.temperature; });
  if (std::any_of(sorted.begin(), sorted.end(),
                  [](double t) { return std::isnan(t); })) {
    return true;
  }
  std::sort(sorted.begin(), sorted.end());
  std::size_t distinct = 0;
  double previous = 0.0;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t end = i + 1;
    while (end < sorted.size() && sorted[end] == sorted[i]) {
      ++end;
    }
    if (end - i < 2 ||
        (distinct > 0 && sorted[i] - previous < kGridSeparation)) {
      return false;
    }
    previous = sorted[i];
    ++distinct;
    i = end;
  }
  return distinct * 2 <= sorted.size();
}

// The same temperature written out exactly in many rows, and no two
// temperatures nearer than a grid step: a processed table, whatever the
// order of its rows.
std::optional<std::vector<Cluster>> gridClusters(
    const std::shared_ptr<const std::vector<Point>>& store) {
  const std::vector<Point>& points = *store;
  if (!mayBeGrid(points)) {
    return std::nullopt;
  }
  std::map<double, std::vector<std::size_t>> byValue;
  for (std::size_t i = 0; i < points.size(); ++i) {
    byValue[points[i].temperature].push_back(i);
  }
  if (byValue.size() * 2 > points.size()) {
    return std::nullopt;
  }
  double previous = 0.0;
  bool first = true;
  for (const auto& [value, rows] : byValue) {
    if (rows.size() < 2 || (!first && value - previous < kGridSeparation)) {
      return std::nullopt;
    }
    previous = value;
    first = false;
  }
  std::vector<Cluster> clusters;
  for (const auto& [value, rows] : byValue) {
    clusters.push_back(clusterOf(store, rows));
  }
  return clusters;
}

std::vector<Cluster> gapClusters(
    const std::shared_ptr<const std::vector<Point>>& store, double gap) {
  const std::vector<Point>& points = *store;
  std::vector<std::size_t> order(points.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     return points[a].temperature < points[b].temperature;
                   });
  std::vector<Cluster> clusters;
  std::vector<std::size_t> group;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 &&
        points[order[k]].temperature - points[order[k - 1]].temperature > gap) {
      clusters.push_back(clusterOf(store, group));
      group.clear();
    }
    group.push_back(order[k]);
  }
  if (!group.empty()) {
    clusters.push_back(clusterOf(store, group));
  }
  return clusters;
}

// The rows of one left-out stretch, split into temperature sweeps at a
// held field and the pieces between them; each piece next to an isotherm
// whose field moves on across it is that isotherm's drift.
void classifyLeftOut(const std::vector<Point>& points, std::size_t first,
                     std::size_t last, const std::vector<int>& owner,
                     double fieldTolerance, std::vector<Cluster>& clusters,
                     std::vector<LeftOutRun>& leftOut) {
  const auto run = [&](LeftOutRun::Kind kind, std::size_t a, std::size_t b) {
    LeftOutRun r;
    r.kind = kind;
    r.points.assign(points.begin() + static_cast<std::ptrdiff_t>(a),
                    points.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    return r;
  };
  const auto piece = [&](std::size_t a, std::size_t b) {
    // The isotherm measured just before or just after, whichever's
    // temperature the piece stays nearer to where it touches it.
    const int before = a > 0 ? owner[a - 1] : -1;
    const int after = b + 1 < points.size() ? owner[b + 1] : -1;
    int isotherm = -1;
    std::size_t neighbour = 0;
    if (before >= 0 &&
        (after < 0 ||
         std::fabs(points[a].temperature -
                   clusters[static_cast<std::size_t>(before)].mean) <=
             std::fabs(points[b].temperature -
                       clusters[static_cast<std::size_t>(after)].mean))) {
      isotherm = before;
      neighbour = a - 1;
    } else if (after >= 0) {
      isotherm = after;
      neighbour = b + 1;
    }
    const double span =
        fieldSpan(points, std::min(a, neighbour), std::max(b, neighbour));
    if (isotherm >= 0 && span > fieldTolerance) {
      clusters[static_cast<std::size_t>(isotherm)].drift.push_back(
          run(LeftOutRun::Kind::kDrift, a, b));
    } else {
      leftOut.push_back(run(LeftOutRun::Kind::kStray, a, b));
    }
  };
  std::size_t pieceStart = first;
  std::size_t k = first;
  while (k <= last) {
    std::size_t end = k;
    while (end < last && std::fabs(points[end + 1].field - points[end].field) <=
                             fieldTolerance) {
      ++end;
    }
    double low = points[k].temperature;
    double high = low;
    for (std::size_t i = k; i <= end; ++i) {
      low = std::min(low, points[i].temperature);
      high = std::max(high, points[i].temperature);
    }
    if (end - k + 1 >= kTemperatureSweepRows &&
        high - low >= kTemperatureSweepSpan) {
      if (k > pieceStart) {
        piece(pieceStart, k - 1);
      }
      leftOut.push_back(run(LeftOutRun::Kind::kTemperatureSweep, k, end));
      pieceStart = end + 1;
    }
    k = end + 1;
  }
  if (pieceStart <= last) {
    piece(pieceStart, last);
  }
}

Grouping groupByHolds(const std::shared_ptr<const std::vector<Point>>& store) {
  const std::vector<Point>& points = *store;
  Grouping grouping;
  grouping.method = GroupingMethod::kHolds;
  const double top = largestField(points);
  const std::vector<Hold> holds = findHolds(points);

  std::size_t largest = 0;
  for (const Hold& h : holds) {
    if (sweepsTheField(fieldSpan(points, h.first, h.last), top)) {
      largest = std::max(largest, h.size());
    }
  }
  const std::size_t enough =
      std::max(kMinimumHoldRows, largest / kHoldSizeFraction);
  const double fieldTolerance = setPointTolerance(top);
  std::vector<const Hold*> isothermHolds;
  for (const Hold& h : holds) {
    if (h.size() >= enough &&
        sweepsTheField(fieldSpan(points, h.first, h.last), top) &&
        h.size() <=
            kMaximumReadingsPerSetPoint *
                setPointCount(points, h.first, h.last, fieldTolerance)) {
      isothermHolds.push_back(&h);
    }
  }
  // Holds at one temperature taken at different times (a loop measured
  // again, or in two files' worth of one export) are one isotherm.
  std::stable_sort(
      isothermHolds.begin(), isothermHolds.end(),
      [](const Hold* a, const Hold* b) { return a->median() < b->median(); });
  // Each isotherm is made as soon as its last hold is known, so that only
  // one isotherm's rows are listed beside the isotherms made.
  std::vector<int> owner(points.size(), -1);
  std::vector<std::size_t> rows;
  double lastMedian = 0.0;
  for (const Hold* h : isothermHolds) {
    if (!rows.empty() && h->median() - lastMedian > kHoldBand) {
      grouping.clusters.push_back(clusterOf(store, std::move(rows)));
      rows.clear();
    }
    lastMedian = h->median();
    for (std::size_t i = h->first; i <= h->last; ++i) {
      rows.push_back(i);
      owner[i] = static_cast<int>(grouping.clusters.size());
    }
  }
  if (!rows.empty()) {
    grouping.clusters.push_back(clusterOf(store, std::move(rows)));
  }

  std::size_t k = 0;
  while (k < points.size()) {
    if (owner[k] >= 0) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end + 1 < points.size() && owner[end + 1] < 0) {
      ++end;
    }
    classifyLeftOut(points, k, end, owner, fieldTolerance, grouping.clusters,
                    grouping.leftOut);
    k = end + 1;
  }
  return grouping;
}

double extreme(const std::vector<Point>& points, bool temperature, bool high) {
  double value =
      temperature ? points.front().temperature : points.front().field;
  for (const Point& p : points) {
    const double v = temperature ? p.temperature : p.field;
    value = high ? std::max(value, v) : std::min(value, v);
  }
  return value;
}

}  // namespace

double LeftOutRun::minTemperature() const {
  return extreme(points, true, false);
}

double LeftOutRun::maxTemperature() const {
  return extreme(points, true, true);
}

double LeftOutRun::minField() const { return extreme(points, false, false); }

double LeftOutRun::maxField() const { return extreme(points, false, true); }

bool sweepsTheField(double span, double top) {
  return span >= std::max(kLowField, kSweepFraction * top);
}

const char* groupingMethodName(GroupingMethod method) {
  switch (method) {
  case GroupingMethod::kHolds: return "measurement order";
  case GroupingMethod::kGrid: return "exact temperatures";
  case GroupingMethod::kGap: return "temperature gaps";
  }
  return "?";
}

Grouping groupIsotherms(std::shared_ptr<const std::vector<Point>> points,
                        const GroupingOptions& options) {
  Grouping grouping;
  if (points->empty()) {
    return grouping;
  }
  if (options.gap) {
    grouping.method = GroupingMethod::kGap;
    grouping.clusters = gapClusters(points, *options.gap);
    return grouping;
  }
  if (std::optional<std::vector<Cluster>> grid = gridClusters(points)) {
    grouping.method = GroupingMethod::kGrid;
    grouping.clusters = std::move(*grid);
    return grouping;
  }
  return groupByHolds(points);
}

Grouping groupIsotherms(const std::vector<Point>& points,
                        const GroupingOptions& options) {
  return groupIsotherms(std::make_shared<const std::vector<Point>>(points),
                        options);
}

}  // namespace prep
