#include "analysis.h"

#include <algorithm>
#include <cmath>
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
      if (!file.number(row, other)) {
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

// The measurements of the rows that hold a number in each of the three
// columns, in korvelin's units.
std::vector<Point> measurements(const ExportFile& file, Analysis& a) {
  std::vector<Point> points;
  points.reserve(file.rowCount());
  for (std::size_t r = 0; r < file.rowCount(); ++r) {
    double values[kQuantityCount] = {};
    bool complete = true;
    for (int q = 0; q < kQuantityCount; ++q) {
      const Column& column = a.columns[q];
      const std::optional<double> number = file.number(r, column.index);
      values[q] = number.value_or(0.0) * column.scale + column.offset;
      // A field in tesla may be beyond a float in oersted: korvelin would
      // hold it as infinity.
      complete = complete && number.has_value() &&
                 !std::isinf(static_cast<float>(values[q]));
    }
    if (!complete) {
      leaveOut(file, r, a);
      continue;
    }
    points.push_back({file.rowLine(r), static_cast<std::uint32_t>(r), values[0],
                      values[1], values[2]});
  }
  return points;
}

}  // namespace

std::vector<int> columnsToKeep(const std::vector<std::string>& titles,
                               const AnalysisOptions& options) {
  std::vector<int> keep = massCandidates(titles);
  for (int q = 0; q < kQuantityCount; ++q) {
    for (int c : candidateColumns(titles, static_cast<Quantity>(q),
                                  options.columnNames[q])) {
      keep.push_back(c);
    }
  }
  return keep;
}

std::vector<double> readControlTemperatures(const std::string& path) {
  const korvelin::entropy::ControlReading reading =
      korvelin::entropy::probeControlFile(readFileBytes(path));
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
    a.points = measurements(file, a);
    if (release != nullptr) {
      // From here on only the three columns are read, and what korvelin
      // stores for their cells: the other candidates' numbers go before
      // the isotherms are built beside the table.
      release->keepOnly(
          {a.columns[0].index, a.columns[1].index, a.columns[2].index});
    }
    const std::vector<Point>& points = a.points;
    a.temperatureSweeps = findTemperatureSweeps(points, a.path);
    Grouping grouping = groupIsotherms(points, {options.clusterGap});
    a.grouping = grouping.method;
    a.leftOut = std::move(grouping.leftOut);
    for (Cluster& c : grouping.clusters) {
      if (options.temperatureRange &&
          (c.mean < options.temperatureRange->first ||
           c.mean > options.temperatureRange->second)) {
        a.outsideRange.push_back(c.mean);
        continue;
      }
      c.setPoints = averageSetPoints(c.points);
      c.sweeps = findSweeps(c.setPoints);
      a.clusters.push_back(std::move(c));
    }
    chooseWantedTemperatures(a.clusters, options.wantedTemperatures,
                             options.roundStep);
    readAsKorvelin(file, a.columns, points, a.clusters);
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
