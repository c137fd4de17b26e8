#include "isotherms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "entropy/reading_probe.h"
#include "entropy/storage.h"
#include "text.h"

namespace prep {
namespace {

using korvelin::entropy::IsothermReading;
using korvelin::entropy::SetObservation;

const double kWindow =
    static_cast<double>(korvelin::entropy::kTemperatureTolerance);

// Byte offsets to 1-based line numbers, counted as the export's lines are.
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes)
      : bytes_(bytes), starts_(lineStarts(bytes)) {}

  int lineAt(std::uint64_t offset) const {
    return static_cast<int>(
        std::upper_bound(starts_.begin(), starts_.end(), offset) -
        starts_.begin());
  }

  // The lines of a read statement: from the first byte that is not a blank
  // or a line end (those stand in front of a value and belong to none) to
  // its last byte.
  std::pair<int, int> linesOf(const SetObservation& set) const {
    std::uint64_t first = set.start;
    while (first < set.end && first < bytes_.size() &&
           (bytes_[first] == ' ' || bytes_[first] == '\t' ||
            bytes_[first] == '\r' || bytes_[first] == '\n')) {
      ++first;
    }
    const std::uint64_t last = set.end > set.start ? set.end - 1 : set.start;
    return {lineAt(first), lineAt(last)};
  }

 private:
  std::string_view bytes_;
  std::vector<std::size_t> starts_;
};

// The measurements as korvelin's own isotherm files hold them: two empty
// values, then field, temperature and moment. A column already in korvelin's
// unit is copied as written, so that korvelin converts the same text in both
// runs; another is written converted, to the last bit of the double.
std::string korvelinLayout(const ExportFile& file,
                           const Column (&columns)[kQuantityCount],
                           const std::vector<Point>& points) {
  std::string text;
  for (const Point& p : points) {
    const DataRow& row = file.rows[p.row];
    const double values[kQuantityCount] = {p.field, p.temperature, p.moment};
    text += ",,";
    for (int q = 0; q < kQuantityCount; ++q) {
      const Column& column = columns[q];
      text += column.inKorvelinUnit()
                  ? trim(row.cells[static_cast<std::size_t>(column.index)])
                  : format("%.17g", values[q]);
      text += q + 1 < kQuantityCount ? "," : "\r\n";
    }
  }
  return text;
}

KorvelinSet setAt(const LineIndex& index, const SetObservation& set) {
  const auto [first, last] = index.linesOf(set);
  return {first,
          last,
          static_cast<double>(set.field),
          static_cast<double>(set.temperature),
          static_cast<double>(set.moment),
          set.point + 1};
}

// How korvelin's reads went over one data row.
RowReading readingOf(const IsothermReading& raw, const LineIndex& index,
                     const Point& row, int stopLine) {
  RowReading reading;
  reading.line = row.line;
  reading.row = row;
  for (const SetObservation& set : raw.sets) {
    const auto [first, last] = index.linesOf(set);
    if (first > row.line) {
      break;
    }
    if (last < row.line || set.outcome < 0) {
      continue;
    }
    if (set.outcome == 0) {
      reading.set = setAt(index, set);
      return reading;
    }
    if (reading.failure == 0 && first == row.line) {
      reading.failure = set.outcome;
      reading.failureLine = last;
    }
  }
  reading.afterStop =
      reading.failure == 0 && stopLine > 0 && row.line > stopLine;
  return reading;
}

double largestMagnitude(const korvelin::entropy::IsothermBranch& branch) {
  double top = 0.0;
  for (std::int32_t k = 0; k < branch.pointCount; ++k) {
    top = std::max(top, std::fabs(static_cast<double>(
                            branch.field[static_cast<std::size_t>(k)])));
  }
  return top;
}

// The line of the statement that gave korvelin its 100th point, or 0.
int stopLineOf(const IsothermReading& reading, const LineIndex& index) {
  if (reading.measurements.pointCount < korvelin::entropy::kMaxPoints) {
    return 0;
  }
  for (const SetObservation& set : reading.sets) {
    if (set.point == korvelin::entropy::kMaxPoints - 1) {
      return index.linesOf(set).second;
    }
  }
  return 0;
}

// What korvelin stores for the point of each row it accepts from the own
// layout, by the row's line; line k of the layout holds points[k - 1].
struct OwnLayoutReading {
  struct Stored {
    float field;
    float moment;
  };
  std::map<int, Stored> points;
  int count = 0;
  int stopLine = 0;  // the row of its 100th point, or 0
};

OwnLayoutReading readOwnLayout(float wanted, std::string_view ownBytes,
                               const LineIndex& ownIndex,
                               const std::vector<Point>& points) {
  const IsothermReading intended =
      korvelin::entropy::probeIsotherm(ownBytes, wanted);
  OwnLayoutReading own;
  own.count = intended.measurements.pointCount;
  for (const SetObservation& set : intended.sets) {
    if (set.point < 0) {
      continue;
    }
    const Point& p = points[static_cast<std::size_t>(
        ownIndex.linesOf(set).first - 1)];
    const auto slot = static_cast<std::size_t>(set.point);
    own.points[p.line] = {intended.measurements.field[slot],
                          intended.measurements.moment[slot]};
    if (set.point == korvelin::entropy::kMaxPoints - 1) {
      own.stopLine = p.line;
    }
  }
  return own;
}

// What korvelin reads from the export at one temperature, held against
// what it reads from the same measurements in its own layout: a point is
// as meant when it comes from one data row alone and korvelin stores the
// same field and moment for it as for that row in its own layout.
KorvelinReading readAt(float wanted, const ExportFile& file,
                       const LineIndex& fileIndex,
                       const std::vector<Point>& points,
                       const OwnLayoutReading& own) {
  const IsothermReading raw =
      korvelin::entropy::probeIsotherm(file.content, wanted);
  KorvelinReading r;
  r.temperature = wanted;
  r.points = raw.measurements.pointCount;
  r.stopLine = stopLineOf(raw, fileIndex);
  r.ownLayoutPoints = own.count;
  r.ownLayoutStopLine = own.stopLine;
  r.risingBranch = raw.rising.pointCount;
  r.fallingBranch = raw.falling.pointCount;
  r.risingTop = largestMagnitude(raw.rising);

  const int firstDataLine = file.rows.empty() ? 0 : file.rows.front().line;
  std::set<int> right;
  std::optional<KorvelinSet> firstMisread;
  for (const SetObservation& set : raw.sets) {
    if (set.point < 0) {
      continue;
    }
    const KorvelinSet taken = setAt(fileIndex, set);
    if (taken.firstLine < firstDataLine) {
      r.header.push_back(taken);
      continue;
    }
    const auto slot = static_cast<std::size_t>(set.point);
    const auto stored = own.points.find(taken.firstLine);
    if (taken.firstLine == taken.lastLine && stored != own.points.end() &&
        stored->second.field == raw.measurements.field[slot] &&
        stored->second.moment == raw.measurements.moment[slot]) {
      ++r.asMeant;
      right.insert(taken.firstLine);
      r.asMeantLines.push_back(taken.firstLine);
    } else {
      ++r.misread;
      r.misreads.push_back(taken);
      firstMisread = firstMisread ? firstMisread : taken;
    }
  }
  int firstMissed = 0;
  for (const auto& [line, stored] : own.points) {
    if (right.count(line) == 0) {
      ++r.missed;
      firstMissed = firstMissed == 0 ? line : firstMissed;
    }
  }

  const auto pointAt = [&](int line) -> std::optional<Point> {
    const auto p = std::find_if(points.begin(), points.end(),
                                [&](const Point& x) { return x.line == line; });
    return p == points.end() ? std::nullopt : std::optional<Point>(*p);
  };
  if (firstMisread &&
      (firstMissed == 0 || firstMisread->firstLine <= firstMissed)) {
    RowReading reading;
    reading.line = firstMisread->firstLine;
    reading.row = pointAt(reading.line);
    reading.set = firstMisread;
    r.firstWrong = reading;
  } else if (firstMissed > 0) {
    r.firstWrong = readingOf(raw, fileIndex, *pointAt(firstMissed), r.stopLine);
  }
  return r;
}

}  // namespace

void chooseWantedTemperatures(std::vector<Cluster>& clusters,
                              const std::vector<double>& control,
                              std::optional<double> roundStep) {
  for (Cluster& cluster : clusters) {
    // The mean as korvelin will hold it once convert has written it.
    cluster.wanted = static_cast<double>(static_cast<float>(cluster.mean));
    if (roundStep) {
      cluster.wanted = std::round(cluster.mean / *roundStep) * *roundStep;
    }
    cluster.fromControl = false;
    for (double wanted : control) {
      if (!cluster.fromControl || std::fabs(wanted - cluster.mean) <
                                      std::fabs(cluster.wanted - cluster.mean)) {
        cluster.wanted = wanted;
        cluster.fromControl = true;
      }
    }
    cluster.insideMean = 0;
    for (const Point& p : cluster.points) {
      cluster.insideMean +=
          std::fabs(p.temperature - cluster.mean) <= kWindow ? 1 : 0;
    }
  }
}

void readAsKorvelin(const ExportFile& file,
                    const Column (&columns)[kQuantityCount],
                    const std::vector<Point>& points,
                    std::vector<Cluster>& clusters) {
  const LineIndex fileIndex(file.content);
  const std::string ownBytes = korvelinLayout(file, columns, points);
  const LineIndex ownIndex(ownBytes);
  for (Cluster& c : clusters) {
    const auto wanted = static_cast<float>(c.wanted);
    const OwnLayoutReading own =
        readOwnLayout(wanted, ownBytes, ownIndex, points);
    c.korvelin = readAt(wanted, file, fileIndex, points, own);
    c.outsideWindow.clear();
    c.beyondCapacity.clear();
    std::set<int> members;
    for (const Point& p : c.points) {
      members.insert(p.line);
      if (own.points.count(p.line) != 0) {
        continue;
      }
      if (own.stopLine > 0 && p.line > own.stopLine) {
        c.beyondCapacity.push_back(p.line);
      } else {
        c.outsideWindow.push_back(p.line);
      }
    }
    // What korvelin takes as it stands but the isotherm does not hold.
    c.korvelin.otherRows.clear();
    for (const int line : c.korvelin.asMeantLines) {
      if (members.count(line) == 0) {
        c.korvelin.otherRows.push_back(line);
      }
    }
  }
}

}  // namespace prep
