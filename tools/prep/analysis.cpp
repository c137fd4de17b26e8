#include "analysis.h"

#include <algorithm>
#include <optional>

#include "checks.h"
#include "entropy/reading_probe.h"

namespace prep {
namespace {

std::optional<double> numberAt(const DataRow& row, int index) {
  const auto i = static_cast<std::size_t>(index);
  return i < row.cells.size() ? parseNumber(row.cells[i]) : std::nullopt;
}

// A row left out: a comment row when it holds text, else counted, and
// credited to another column of a quantity that holds the number missing.
void leaveOut(const DataRow& row, Analysis& a) {
  if (auto text = textOf(row)) {
    a.commentRows.push_back({row.line, std::move(*text)});
    return;
  }
  a.firstSkippedLine = a.skippedRows++ == 0 ? row.line : a.firstSkippedLine;
  for (int q = 0; q < kQuantityCount; ++q) {
    const Column& column = a.columns[q];
    if (numberAt(row, column.index)) {
      continue;
    }
    for (int other : column.others) {
      if (!numberAt(row, other)) {
        continue;
      }
      const auto known = std::find_if(
          a.elsewhere.begin(), a.elsewhere.end(),
          [&](const RowsElsewhere& e) { return e.column == other; });
      if (known == a.elsewhere.end()) {
        a.elsewhere.push_back({static_cast<Quantity>(q), other, 1, row.line});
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
  for (std::size_t r = 0; r < file.rows.size(); ++r) {
    const DataRow& row = file.rows[r];
    double values[kQuantityCount] = {};
    bool complete = true;
    for (int q = 0; q < kQuantityCount; ++q) {
      const Column& column = a.columns[q];
      const std::optional<double> number = numberAt(row, column.index);
      complete = complete && number.has_value();
      values[q] = number.value_or(0.0) * column.scale + column.offset;
    }
    if (!complete) {
      leaveOut(row, a);
      continue;
    }
    points.push_back({row.line, r, values[0], values[1], values[2]});
  }
  return points;
}

}  // namespace

std::vector<double> readControlTemperatures(const std::string& path) {
  const korvelin::entropy::ControlReading reading =
      korvelin::entropy::probeControlFile(readFileBytes(path));
  if (reading.error) {
    throw PrepError(path, 0, "korvelin cannot read it: " +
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
  return static_cast<int>(
      std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.severity == Severity::kProblem;
      }));
}

int Analysis::warningCount() const {
  return static_cast<int>(
      std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.severity == Severity::kWarning;
      }));
}

Analysis analyseExport(const ExportFile& file, const AnalysisOptions& options) {
  Analysis a;
  a.path = file.path;
  a.separator = file.separator;
  a.decimalMark = file.decimalMark;
  a.lineEnds = file.lineEnds;
  a.latin1 = file.latin1;
  a.titleLine = file.titleLine;
  a.rowCount = static_cast<int>(file.rows.size());
  if (file.rows.empty()) {
    throw PrepError(file.path, file.titleLine, "no data rows after the titles");
  }
  a.firstDataLine = file.rows.front().line;
  a.lastDataLine = file.rows.back().line;
  for (int q = 0; q < kQuantityCount; ++q) {
    a.columns[q] = findColumn(file, static_cast<Quantity>(q),
                              options.columnNames[q]);
  }
  a.mass = findMass(file);
  if (a.usable()) {
    const std::vector<Point> points = measurements(file, a);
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
  return a;
}

}  // namespace prep
