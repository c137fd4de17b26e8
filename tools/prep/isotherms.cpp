#include "isotherms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "both_at_once.h"
#include "convert.h"
#include "entropy/reading_probe.h"
#include "entropy/storage.h"
#include "text.h"

namespace prep {
namespace {

using korvelin::entropy::IsothermReading;
using korvelin::entropy::SetObservation;

const double kWindow =
    static_cast<double>(korvelin::entropy::kTemperatureTolerance);

// Byte offsets to 1-based line numbers, counted as the export's lines are:
// over the bytes in memory, or over the file on disk from the nearest line
// start noted while it was read, a block at a time.
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes)
      : bytes_(bytes), starts_(lineStarts(bytes)) {}

  LineIndex(const std::string& path, const std::vector<LineMark>& marks,
            const std::vector<std::uint64_t>& rowOffsets,
            const std::vector<int>& rowLines,
            const std::vector<bool>& rowLeadsBlank, std::uint64_t size)
      : path_(path), marks_(&marks), rowOffsets_(&rowOffsets),
        rowLines_(&rowLines), rowLeadsBlank_(&rowLeadsBlank), size_(size) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
      throw PrepError(path, 0, "cannot open the file");
    }
  }

  ~LineIndex() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  LineIndex(const LineIndex&) = delete;
  LineIndex& operator=(const LineIndex&) = delete;

  int lineAt(std::uint64_t offset) {
    if (marks_ == nullptr) {
      return static_cast<int>(
          std::upper_bound(starts_.begin(), starts_.end(), offset) -
          starts_.begin());
    }
    // Within the rows, from the start of the row the offset lies in: a
    // row followed by the next line is that row's line to its end.
    LineMark from;
    const std::size_t r = rowOf(offset);
    if (r != kNoRow) {
      const int line = (*rowLines_)[r];
      if (r + 1 < rowLines_->size() && (*rowLines_)[r + 1] == line + 1) {
        return line;
      }
      from = {(*rowOffsets_)[r], line};
    } else {
      const auto mark = std::upper_bound(
          marks_->begin(), marks_->end(), offset,
          [](std::uint64_t o, const LineMark& m) { return o < m.offset; });
      from = mark == marks_->begin() ? LineMark{} : *(mark - 1);
    }
    if (cursor_.offset <= offset && cursor_.offset >= from.offset) {
      from = cursor_;
    }
    int line = from.line;
    for (std::uint64_t i = from.offset; i < offset;) {
      const std::string_view span = block(i, offset);
      line += static_cast<int>(std::count(span.begin(), span.end(), '\n'));
      // A CR ends a line unless an LF follows it; most files hold none.
      for (std::size_t k = span.find('\r'); k != std::string_view::npos;
           k = span.find('\r', k + 1)) {
        if (byteAt(i + k + 1) != '\n') {
          ++line;
        }
      }
      i += span.size();
    }
    cursor_ = {offset, line};
    return line;
  }

  // The lines of a read statement: from the first byte that is not a blank
  // or a line end (those stand in front of a value and belong to none) to
  // its last byte.
  std::pair<int, int> linesOf(std::uint64_t start, std::uint64_t end) {
    std::uint64_t first = start;
    // A statement starts where a record does; a row that starts with
    // neither blank nor tab needs no look at the file.
    const std::size_t r = marks_ == nullptr ? kNoRow : rowOf(first);
    const bool plainRow = r != kNoRow && (*rowOffsets_)[r] == first &&
                          !(*rowLeadsBlank_)[r];
    while (!plainRow && first < end && first < size() &&
           (byteAt(first) == ' ' || byteAt(first) == '\t' ||
            byteAt(first) == '\r' || byteAt(first) == '\n')) {
      ++first;
    }
    const std::uint64_t last = end > start ? end - 1 : start;
    const int firstLine = lineAt(first);
    return {firstLine, lineAt(last)};
  }

 private:
  std::uint64_t size() const { return marks_ == nullptr ? bytes_.size() : size_; }

  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

  // The last row that starts at or before `offset`, or kNoRow. Reads move
  // forward through the rows: the row of the last offset or one shortly
  // after it is tried before a search over them all.
  std::size_t rowOf(std::uint64_t offset) {
    const std::vector<std::uint64_t>& starts = *rowOffsets_;
    if (lastRow_ < starts.size() && starts[lastRow_] <= offset) {
      std::size_t r = lastRow_;
      for (int k = 0; k < 8 && r + 1 < starts.size() && starts[r + 1] <= offset;
           ++k) {
        ++r;
      }
      if (r + 1 == starts.size() || starts[r + 1] > offset) {
        lastRow_ = r;
        return r;
      }
    }
    const auto row = std::upper_bound(starts.begin(), starts.end(), offset);
    if (row == starts.begin()) {
      return kNoRow;
    }
    lastRow_ = static_cast<std::size_t>(row - starts.begin()) - 1;
    return lastRow_;
  }

  // The cached bytes from `from` up to `to` at most (at least one).
  std::string_view block(std::uint64_t from, std::uint64_t to) {
    if (marks_ == nullptr) {
      return bytes_.substr(from, to - from);
    }
    load(from);
    const std::size_t at = static_cast<std::size_t>(from - blockStart_);
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(to - from, cache_.size() - at));
    if (n == 0) {
      throw PrepError(path_, 0, "the file changed while it was read");
    }
    return std::string_view(cache_.data() + at, n);
  }

  char byteAt(std::uint64_t i) {
    if (i >= size()) {
      return '\0';
    }
    if (marks_ == nullptr) {
      return bytes_[i];
    }
    load(i);
    const std::size_t at = static_cast<std::size_t>(i - blockStart_);
    return at < cache_.size() ? cache_[at] : '\0';
  }

  void load(std::uint64_t i) {
    if (i >= blockStart_ && i < blockStart_ + cache_.size()) {
      return;
    }
    // Small: the reads jump from one isotherm to the next, and a line
    // within the rows is found without the bytes.
    constexpr std::uint64_t kCache = std::uint64_t{64} << 10;
    blockStart_ = i - i % kCache;
    cache_.resize(kCache);
    std::size_t got = 0;
    if (std::fseek(file_, static_cast<long>(blockStart_), SEEK_SET) == 0) {
      got = std::fread(cache_.data(), 1, cache_.size(), file_);
    }
    cache_.resize(got);
  }

  std::string_view bytes_;
  std::vector<std::size_t> starts_;
  std::string path_;
  const std::vector<LineMark>* marks_ = nullptr;
  const std::vector<std::uint64_t>* rowOffsets_ = nullptr;
  const std::vector<int>* rowLines_ = nullptr;
  const std::vector<bool>* rowLeadsBlank_ = nullptr;
  std::size_t lastRow_ = static_cast<std::size_t>(-1);
  std::uint64_t size_ = 0;
  std::FILE* file_ = nullptr;
  std::vector<char> cache_;
  std::uint64_t blockStart_ = 0;
  LineMark cursor_{std::numeric_limits<std::uint64_t>::max(), 0};
};

// The text korvelin reads back as the float `value`: the nine digits that
// give every float, or the shortest text when korvelin asks for more.
std::string floatText(float value) {
  // The shortest text that gives the float back (printf took a good part
  // of a large check); korvelin is asked whether it reads it so.
  char buffer[32];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error == std::errc()) {
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    if (korvelin::entropy::probeReal(text) == value) {
      return std::string(text);
    }
  }
  return korvelinReal(static_cast<double>(value));
}

// Whether korvelin rejects a cell of the point: such a point goes into
// every own-layout run, since it shifts korvelin's reading of what follows.
// The others go into the runs whose window (as a double, with room for what
// the conversion to a float moves) they may lie in.
bool rejectedByKorvelin(const ExportFile& file,
                        const Column (&columns)[kQuantityCount],
                        const Point& p) {
  const double values[kQuantityCount] = {p.field, p.temperature, p.moment};
  for (int q = 0; q < kQuantityCount; ++q) {
    const Column& column = columns[q];
    // In korvelin's unit the point holds the cell's number.
    if (column.inKorvelinUnit() &&
        !file.korvelinValue(p.row, column.index, values[q])) {
      return true;
    }
  }
  return false;
}

// The measurements as korvelin's own isotherm files hold them: two empty
// values, then field, temperature and moment. A column already in korvelin's
// unit is written as the float korvelin stores for its cell, so that
// korvelin holds the same value in both runs; another is written converted,
// to the last bit of the double.
std::string korvelinLayout(const ExportFile& file,
                           const Column (&columns)[kQuantityCount],
                           const std::vector<Point>& points,
                           const std::vector<std::size_t>& which) {
  std::string text;
  for (std::size_t i : which) {
    const Point& p = points[i];
    const double values[kQuantityCount] = {p.field, p.temperature, p.moment};
    text += ",,";
    for (int q = 0; q < kQuantityCount; ++q) {
      const Column& column = columns[q];
      const std::optional<float> stored =
          column.inKorvelinUnit()
              ? file.korvelinValue(p.row, column.index, values[q])
              : std::nullopt;
      text += stored ? floatText(*stored) : format("%.17g", values[q]);
      text += q + 1 < kQuantityCount ? "," : "\r\n";
    }
  }
  return text;
}

// A read statement of korvelin's reading of the export, with the lines it
// stood on.
struct SeenSet {
  int first = 0;
  int last = 0;
  SetObservation set;
};

KorvelinSet setAt(const SeenSet& s) {
  return {s.first,
          s.last,
          static_cast<double>(s.set.field),
          static_cast<double>(s.set.temperature),
          static_cast<double>(s.set.moment),
          s.set.point + 1};
}

// How korvelin's reads went over one data row; `sets` in file order hold
// at least every statement over the row.
RowReading readingOf(const std::vector<SeenSet>& sets, const Point& row,
                     int stopLine) {
  RowReading reading;
  reading.line = row.line;
  reading.row = row;
  for (const SeenSet& s : sets) {
    if (s.first > row.line) {
      break;
    }
    if (s.last < row.line || s.set.outcome < 0) {
      continue;
    }
    if (s.set.outcome == 0) {
      reading.set = setAt(s);
      return reading;
    }
    if (reading.failure == 0 && s.first == row.line) {
      reading.failure = s.set.outcome;
      reading.failureLine = s.last;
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

// What korvelin stores for the point of each row it accepts from the own
// layout, by the row's line; line k of the layout holds points[which[k - 1]].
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
                               LineIndex& ownIndex,
                               const std::vector<Point>& points,
                               const std::vector<std::size_t>& which) {
  const IsothermReading intended =
      korvelin::entropy::probeIsotherm(ownBytes, wanted);
  OwnLayoutReading own;
  own.count = intended.measurements.pointCount;
  for (const SetObservation& set : intended.sets) {
    if (set.point < 0) {
      continue;
    }
    const Point& p = points[which[static_cast<std::size_t>(
        ownIndex.linesOf(set.start, set.end).first - 1)]];
    const auto slot = static_cast<std::size_t>(set.point);
    own.points[p.line] = {intended.measurements.field[slot],
                          intended.measurements.moment[slot]};
    if (set.point == korvelin::entropy::kMaxPoints - 1) {
      own.stopLine = p.line;
    }
  }
  return own;
}

// What is kept of korvelin's reading at one temperature: the statements
// that gave points, and those over the rows the own layout gives as points
// (to tell what became of a row korvelin missed); not every statement of a
// large file.
struct ExportReads {
  std::vector<SeenSet> taken;
  std::vector<SeenSet> overOwnRows;
  IsothermReading reading;
};

class ReadsCollector final : public korvelin::entropy::IsothermFileObserver {
 public:
  ReadsCollector(LineIndex& index, const std::vector<std::vector<int>>& ownLines)
      : index_(index), reads_(ownLines.size()) {
    for (std::size_t i = 0; i < ownLines.size(); ++i) {
      for (const int line : ownLines[i]) {
        ownRows_.push_back({line, i});
      }
    }
    std::sort(ownRows_.begin(), ownRows_.end());
  }

  void observe(const korvelin::entropy::StatementRead& read) override {
    const auto [first, last] = index_.linesOf(read.start, read.end);
    for (std::size_t i = 0; i < read.points.size(); ++i) {
      if (read.points[i] >= 0) {
        reads_[i].taken.push_back({first, last, read.observation(i)});
      }
    }
    // Statements come in file order, so the own rows are walked with them
    // rather than searched for each of a large file's statements.
    if (first < lastFirst_) {
      ownAt_ = static_cast<std::size_t>(
          std::lower_bound(ownRows_.begin(), ownRows_.end(),
                           std::pair<int, std::size_t>(first, 0)) -
          ownRows_.begin());
    }
    while (ownAt_ < ownRows_.size() && ownRows_[ownAt_].first < first) {
      ++ownAt_;
    }
    lastFirst_ = first;
    for (auto own = ownRows_.begin() + static_cast<std::ptrdiff_t>(ownAt_);
         own != ownRows_.end() && own->first <= last; ++own) {
      const std::size_t i = own->second;
      std::vector<SeenSet>& over = reads_[i].overOwnRows;
      const bool told = !over.empty() && over.back().set.start == read.start;
      if (read.points[i] != korvelin::entropy::StatementRead::kNotReading &&
          !told) {
        over.push_back({first, last, read.observation(i)});
      }
    }
  }

  void finish(std::size_t i, IsothermReading reading) override {
    reads_[i].reading = std::move(reading);
  }

  std::vector<ExportReads>& reads() { return reads_; }

 private:
  LineIndex& index_;
  std::vector<std::pair<int, std::size_t>> ownRows_;  // line, temperature
  std::size_t ownAt_ = 0;  // the first own row not before the last statement
  int lastFirst_ = 0;
  std::vector<ExportReads> reads_;
};

// Runs korvelin's reader over the export for all temperatures at once:
// over the file on disk, as korvelin reads an export named once per
// temperature, or over the bytes in memory.
std::vector<ExportReads> readExportAs(
    const ExportFile& file, const std::vector<float>& temperatures,
    const std::vector<std::vector<int>>& ownLines) {
  if (file.fromDisk) {
    LineIndex index(file.path, file.marks, file.rowOffsets, file.rowLines,
                    file.rowLeadsBlank, file.size);
    ReadsCollector collector(index, ownLines);
    korvelin::entropy::probeIsothermFile(file.path, temperatures, collector);
    return std::move(collector.reads());
  }
  LineIndex index(file.content);
  ReadsCollector collector(index, ownLines);
  korvelin::entropy::probeIsotherms(file.content, temperatures, collector);
  return std::move(collector.reads());
}

// What korvelin reads from the export at one temperature, held against
// what it reads from the same measurements in its own layout: a point is
// as meant when it comes from one data row alone and korvelin stores the
// same field and moment for it as for that row in its own layout.
KorvelinReading readAt(float wanted, const ExportFile& file,
                       const ExportReads& reads,
                       const std::vector<Point>& points,
                       const OwnLayoutReading& own) {
  const IsothermReading& raw = reads.reading;
  KorvelinReading r;
  r.temperature = wanted;
  r.points = raw.error ? static_cast<int>(reads.taken.size())
                       : raw.measurements.pointCount;
  for (const SeenSet& s : reads.taken) {
    if (s.set.point == korvelin::entropy::kMaxPoints - 1) {
      r.stopLine = s.last;
    }
  }
  r.ownLayoutPoints = own.count;
  r.ownLayoutStopLine = own.stopLine;
  r.risingBranch = raw.rising.pointCount;
  r.fallingBranch = raw.falling.pointCount;
  r.risingTop = largestMagnitude(raw.rising);

  const int firstDataLine = file.rowCount() == 0 ? 0 : file.rowLine(0);
  std::set<int> right;
  std::optional<KorvelinSet> firstMisread;
  for (const SeenSet& s : reads.taken) {
    const KorvelinSet taken = setAt(s);
    if (taken.firstLine < firstDataLine) {
      r.header.push_back(taken);
      continue;
    }
    const auto slot = static_cast<std::size_t>(s.set.point);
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
    const auto p = std::lower_bound(
        points.begin(), points.end(), line,
        [](const Point& x, int l) { return x.line < l; });
    return p == points.end() || p->line != line ? std::nullopt
                                                : std::optional<Point>(*p);
  };
  if (firstMisread &&
      (firstMissed == 0 || firstMisread->firstLine <= firstMissed)) {
    RowReading reading;
    reading.line = firstMisread->firstLine;
    reading.row = pointAt(reading.line);
    reading.set = firstMisread;
    r.firstWrong = reading;
  } else if (firstMissed > 0) {
    r.firstWrong =
        readingOf(reads.overOwnRows, *pointAt(firstMissed), r.stopLine);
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
  std::vector<std::size_t> rejected;
  // The points by temperature, so that each isotherm finds those in its
  // window without a look at every point of the export.
  // (Row indices fit 32 bits: a point's row is one.)
  std::vector<std::uint32_t> byTemperature;
  bothAtOnce(
      [&] {
        byTemperature.reserve(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
          if (!std::isnan(points[i].temperature)) {
            byTemperature.push_back(static_cast<std::uint32_t>(i));
          }
        }
        std::sort(byTemperature.begin(), byTemperature.end(),
                  [&](std::uint32_t x, std::uint32_t y) {
                    return points[x].temperature < points[y].temperature;
                  });
      },
      [&] {
        for (std::size_t i = 0; i < points.size(); ++i) {
          if (rejectedByKorvelin(file, columns, points[i])) {
            rejected.push_back(i);
          }
        }
      });
  // The rows of the isotherm's own layout: those korvelin rejects and
  // those in its window, in file order.
  const auto rowsOf = [&](const Cluster& c) {
    std::vector<std::size_t> which = rejected;
    const auto from = std::lower_bound(
        byTemperature.begin(), byTemperature.end(), c.wanted - 1.0,
        [&](std::uint32_t i, double t) { return points[i].temperature < t; });
    for (auto at = from; at != byTemperature.end() &&
                         points[*at].temperature <= c.wanted + 1.0;
         ++at) {
      if (std::fabs(points[*at].temperature - c.wanted) <= kWindow + 0.01) {
        which.push_back(*at);
      }
    }
    std::sort(which.begin(), which.end());
    which.erase(std::unique(which.begin(), which.end()), which.end());
    return which;
  };
  // The own layouts are written a few at a time, half of them on a second
  // thread (writing them took most of this part of a large check), and
  // then read by korvelin one after the other: its reader keeps state of
  // its own for the whole process.
  constexpr std::size_t kLayoutsAtOnce = 8;
  std::vector<OwnLayoutReading> own;
  std::vector<std::vector<int>> ownLines;
  std::vector<float> temperatures;
  for (std::size_t first = 0; first < clusters.size();
       first += kLayoutsAtOnce) {
    const std::size_t count = std::min(kLayoutsAtOnce, clusters.size() - first);
    std::vector<std::vector<std::size_t>> rows(count);
    std::vector<std::string> layouts(count);
    const auto write = [&](std::size_t parity) {
      for (std::size_t k = parity; k < count; k += 2) {
        rows[k] = rowsOf(clusters[first + k]);
        layouts[k] = korvelinLayout(file, columns, points, rows[k]);
      }
    };
    if (count > 1) {
      bothAtOnce([&] { write(0); }, [&] { write(1); });
    } else {
      write(0);
    }
    for (std::size_t k = 0; k < count; ++k) {
      const Cluster& c = clusters[first + k];
      LineIndex ownIndex(layouts[k]);
      own.push_back(readOwnLayout(static_cast<float>(c.wanted), layouts[k],
                                  ownIndex, points, rows[k]));
      std::vector<int> lines;
      for (const auto& [line, stored] : own.back().points) {
        lines.push_back(line);
      }
      ownLines.push_back(std::move(lines));
      temperatures.push_back(static_cast<float>(c.wanted));
      // Let go once read: only a few layouts are held at a time.
      std::string().swap(layouts[k]);
      std::vector<std::size_t>().swap(rows[k]);
    }
  }
  const std::vector<ExportReads> reads =
      readExportAs(file, temperatures, ownLines);
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    Cluster& c = clusters[k];
    const OwnLayoutReading& o = own[k];
    c.korvelin = readAt(temperatures[k], file, reads[k], points, o);
    c.outsideWindow.clear();
    c.beyondCapacity.clear();
    for (const Point& p : c.points) {
      if (o.points.count(p.line) != 0) {
        continue;
      }
      if (o.stopLine > 0 && p.line > o.stopLine) {
        c.beyondCapacity.push_back(p.line);
      } else {
        c.outsideWindow.push_back(p.line);
      }
    }
    // What korvelin takes as it stands but the isotherm does not hold.
    c.korvelin.otherRows.clear();
    // An isotherm's points are in file order: halved by position, as its
    // list is walked only forwards.
    for (const int line : c.korvelin.asMeantLines) {
      std::size_t low = 0;
      std::size_t high = c.points.size();
      while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (c.points[middle].line < line) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      if (low == c.points.size() || c.points[low].line != line) {
        c.korvelin.otherRows.push_back(line);
      }
    }
  }
}

}  // namespace prep
