#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "checks.h"
#include "entropy/reading_probe.h"

namespace prep {
namespace {

// A row left out: a comment row when it holds text, else counted, and
// credited to another column of a quantity that holds the number missing.
void leaveOut(const ExportFile& file, std::size_t row, Analysis& a) {
  const int line = file.rowLine(row);
  if (auto text = file.textOf(row)) {
    a.commentRows.push_back({line, std::move(*text)});
    return;
  }
  a.firstSkippedLine = a.skippedRows++ == 0 ? line : a.firstSkippedLine;
  for (int q = 0; q < kQuantityCount; ++q) {
    const Column& column = a.columns[q];
    if (file.number(row, column.index)) {
      continue;
    }
    for (int other : column.others) {
      if (!file.hasNumber(row, other)) {
        continue;
      }
      const auto known = std::find_if(
          a.elsewhere.begin(), a.elsewhere.end(),
          [&](const RowsElsewhere& e) { return e.column == other; });
      if (known == a.elsewhere.end()) {
        a.elsewhere.push_back({static_cast<Quantity>(q), other, 1, line});
      } else {
        ++known->rows;
      }
      return;
    }
  }
}

// The measurement of row `r` in korvelin's units, if it holds a number in
// each of the three columns.
std::optional<Point> measurementOf(const ExportFile& file,
                                   const Column (&columns)[kQuantityCount],
                                   std::size_t r) {
  double values[kQuantityCount] = {};
  for (int q = 0; q < kQuantityCount; ++q) {
    const Column& column = columns[q];
    const std::optional<double> number = file.number(r, column.index);
    values[q] = number.value_or(0.0) * column.scale + column.offset;
    // A field in tesla may be beyond a float in oersted: korvelin would
    // hold it as infinity.
    if (!number.has_value() || std::isinf(static_cast<float>(values[q]))) {
      return std::nullopt;
    }
  }
  return Point{file.rowLine(r), static_cast<std::uint32_t>(r), values[0],
               values[1], values[2]};
}

// Accounts for the rows without a measurement, which may hold their number
// in another candidate column; returns how many rows hold one.
std::size_t leaveOutIncomplete(const ExportFile& file, Analysis& a) {
  std::size_t complete = 0;
  for (std::size_t r = 0; r < file.rowCount(); ++r) {
    if (measurementOf(file, a.columns, r)) {
      ++complete;
    } else {
      leaveOut(file, r, a);
    }
  }
  return complete;
}

// The measurements of the rows that hold a number in each of the three
// columns, in file order.
std::vector<Point> measurements(const ExportFile& file,
                                const Column (&columns)[kQuantityCount],
                                std::size_t complete) {
  std::vector<Point> points;
  points.reserve(complete);
  for (std::size_t r = 0; r < file.rowCount(); ++r) {
    if (const std::optional<Point> p = measurementOf(file, columns, r)) {
      points.push_back(*p);
    }
  }
  return points;
}

}  // namespace

ColumnsToKeep columnsToKeep(const std::vector<std::string>& titles,
                            const AnalysisOptions& options) {
  ColumnsToKeep keep;
  keep.columns = massCandidates(titles);
  std::vector<int> quantities;
  for (int q = 0; q < kQuantityCount; ++q) {
    for (int c : candidateColumns(titles, static_cast<Quantity>(q),
                                  options.columnNames[q])) {
      keep.columns.push_back(c);
      quantities.push_back(c);
    }
  }
  for (int c : massCandidates(titles)) {
    if (std::find(quantities.begin(), quantities.end(), c) ==
        quantities.end()) {
      keep.massOnly.push_back(c);
    }
  }
  // The numbers of a column that is not the likely choice are counted, not
  // kept: a layout with many temperature channels would otherwise hold
  // them all while the file is read. The mass columns' numbers are kept.
  std::vector<int> exact = massCandidates(titles);
  for (int q = 0; q < kQuantityCount; ++q) {
    const auto quantity = static_cast<Quantity>(q);
    for (int c : options.columnNames[q].empty()
                     ? likelyColumns(titles, quantity)
                     : candidateColumns(titles, quantity,
                                        options.columnNames[q])) {
      exact.push_back(c);
    }
  }
  for (int c : quantities) {
    if (std::find(exact.begin(), exact.end(), c) == exact.end() &&
        std::find(keep.countedOnly.begin(), keep.countedOnly.end(), c) ==
            keep.countedOnly.end()) {
      keep.countedOnly.push_back(c);
    }
  }
  return keep;
}

ExportFile readExportFor(const std::string& path,
                         const AnalysisOptions& options) {
  ExportFile file = readExport(
      path,
      [&](const std::vector<std::string>& titles) {
        return columnsToKeep(titles, options);
      },
      options.reading);
  // The columns the analysis will take, found as it finds them; the
  // analysis itself reports a column it cannot find.
  bool counted = false;
  if (file.rowCount() > 0) {
    try {
      for (int q = 0; q < kQuantityCount; ++q) {
        const Column column =
            findColumn(file, static_cast<Quantity>(q), options.columnNames[q]);
        counted = counted ||
                  (column.index >= 0 && !file.keepsNumbers(column.index));
      }
    } catch (const PrepError&) {
      counted = false;
    }
  }
  if (!counted) {
    return file;
  }
  // A column that is not the likely choice is taken (the likely ones are
  // empty, or far emptier): the export is read again keeping the numbers
  // of every candidate, after the first reading is let go.
  file = ExportFile();
  return readExport(path, [&](const std::vector<std::string>& titles) {
    ColumnsToKeep keep = columnsToKeep(titles, options);
    keep.countedOnly.clear();
    return keep;
  });
}

std::vector<double> readControlTemperatures(const std::string& path) {
  // korvelin reads three records and 100 pairs from it, a few kilobytes:
  // a file of megabytes is some other file named by mistake, not to be
  // taken into memory whole.
  constexpr std::size_t kMostControlBytes = std::size_t{16} << 20;
  const korvelin::entropy::ControlReading reading =
      korvelin::entropy::probeControlFile(
          readFileBytes(path, kMostControlBytes,
                        "korvelin's control files are a few kilobytes"));
  if (reading.error) {
    throw PrepError(path, 0,
                    "korvelin cannot read it: " +
                        korvelin::entropy::reportLine(*reading.error));
  }
  const korvelin::entropy::RunParameters& p = reading.parameters;
  std::vector<double> temperatures;
  for (std::int32_t i = 0; i < p.temperatureCount; ++i) {
    temperatures.push_back(
        static_cast<double>(p.temperatures[static_cast<std::size_t>(i)]));
  }
  return temperatures;
}

const char* severityName(Severity severity) {
  switch (severity) {
  case Severity::kProblem: return "problem";
  case Severity::kWarning: return "warning";
  case Severity::kNote: return "note";
  }
  return "?";
}

bool Analysis::usable() const {
  return std::all_of(std::begin(columns), std::end(columns),
                     [](const Column& c) { return c.index >= 0; });
}

int Analysis::problemCount() const {
  return static_cast<int>(std::count_if(
      findings.begin(), findings.end(),
      [](const Finding& f) { return f.severity == Severity::kProblem; }));
}

int Analysis::warningCount() const {
  return static_cast<int>(std::count_if(
      findings.begin(), findings.end(),
      [](const Finding& f) { return f.severity == Severity::kWarning; }));
}

namespace {

// `release`, when given, is `file` itself, which the analysis may shrink
// once it no longer needs every candidate column.
Analysis analyse(const ExportFile& file, const AnalysisOptions& options,
                 ExportFile* release) {
  Analysis a;
  a.path = file.path;
  a.separator = file.separator;
  a.decimalMark = file.decimalMark;
  a.lineEnds = file.lineEnds;
  a.latin1 = file.latin1;
  a.titleLine = file.titleLine;
  a.rowCount = static_cast<int>(file.rowCount());
  if (file.rowCount() == 0) {
    throw PrepError(file.path, file.titleLine, "no data rows after the titles");
  }
  a.firstDataLine = file.rowLine(0);
  a.lastDataLine = file.rowLine(file.rowCount() - 1);
  for (int q = 0; q < kQuantityCount; ++q) {
    a.columns[q] =
        findColumn(file, static_cast<Quantity>(q), options.columnNames[q]);
  }
  a.mass = findMass(file);
  a.sampleSize = findSampleSize(file);
  if (a.usable()) {
    // The candidate columns serve only the rows without a measurement: with
    // those accounted for, the table keeps the three columns' numbers before
    // the measurements are taken beside it.
    const std::size_t complete = leaveOutIncomplete(file, a);
    if (release != nullptr) {
      release->keepOnly(
          {a.columns[0].index, a.columns[1].index, a.columns[2].index});
    }
    // Held once: the isotherms name their measurements in this list.
    const auto store = std::make_shared<const std::vector<Point>>(
        measurements(file, a.columns, complete));
    const std::vector<Point>& points = *store;
    if (release != nullptr) {
      // The points hold the numbers from here on; the table keeps how
      // korvelin stores each cell, for the reading that follows.
      release->letNumbersGo();
    }
    a.temperatureSweeps = findTemperatureSweeps(points, a.path);
    Grouping grouping = groupIsotherms(store, {options.clusterGap});
    a.grouping = grouping.method;
    a.leftOut = std::move(grouping.leftOut);
    for (Cluster& c : grouping.clusters) {
      if (options.temperatureRange &&
          (c.mean < options.temperatureRange->first ||
           c.mean > options.temperatureRange->second)) {
        a.outsideRange.push_back(c.mean);
        continue;
      }
      a.clusters.push_back(std::move(c));
    }
    chooseWantedTemperatures(a.clusters, options.wantedTemperatures,
                             options.roundStep);
    readAsKorvelin(file, a.columns, points, a.clusters);
    if (release != nullptr) {
      // What korvelin reads is known: the cells and their places in the
      // file go before the set points are averaged beside the points.
      release->letRowsGo();
    }
    for (const Point& p : points) {
      if (!a.largestMoment ||
          std::fabs(p.moment) > std::fabs(a.largestMoment->moment)) {
        a.largestMoment = p;
      }
    }
    for (Cluster& c : a.clusters) {
      c.setPoints = averageSetPoints(c.points);
      c.sweeps = findSweeps(c.setPoints);
    }
  }
  addFindings(file, a);
  addDemagnetisationFindings(a, options.demag);
  return a;
}

}  // namespace

Analysis analyseExport(const ExportFile& file, const AnalysisOptions& options) {
  return analyse(file, options, nullptr);
}

Analysis analyseExport(ExportFile&& file, const AnalysisOptions& options) {
  return analyse(file, options, &file);
}

}  // namespace prep
