// What an export holds and what korvelin makes of it: the field,
// temperature and moment columns found by their titles, the temperature
// clusters with korvelin's reading at each, the sample mass, and a list of
// findings.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columns.h"
#include "demagnetisation.h"
#include "export_file.h"
#include "grouping.h"
#include "isotherms.h"
#include "mass.h"
#include "temperature_sweeps.h"

namespace prep {

enum class Severity { kProblem, kWarning, kNote };

const char* severityName(Severity severity);

struct Finding {
  Severity severity = Severity::kNote;
  std::string code;  // stable, for --json readers
  int line = 0;      // 0 when about the whole file
  std::string message;
};

struct AnalysisOptions {
  /// Column titles or 1-based numbers the user named; empty: found by title.
  std::string columnNames[kQuantityCount];
  /// --cluster-gap: isotherms split where the sorted temperatures lie
  /// further apart than this (K) instead of being found by measurement
  /// order and exact temperatures.
  std::optional<double> clusterGap;
  /// --round-step: korvelin is asked for the nearest multiple of this (K)
  /// instead of the mean that convert writes.
  std::optional<double> roundStep;
  /// The temperatures of a control file (--control), as korvelin holds
  /// them: each isotherm is then read at the nearest of them.
  std::vector<double> wantedTemperatures;
  /// --temperature-range: only isotherms whose mean lies within it (K,
  /// inclusive) are taken.
  std::optional<std::pair<double, double>> temperatureRange;
  /// --demag-factor, --demag-prism, --density, --volume: check reports the
  /// largest correction they give (the export's mass serving --density).
  DemagOptions demag;
  /// How the exports are read (readExport). No option of the command line:
  /// the way for a test to see two halves and blocks in a small export.
  ReadTuning reading;
};

/// The temperatures korvelin reads from a control file, in its order.
/// Raises PrepError when the file cannot be read, or with the run-time
/// error korvelin would report on it.
std::vector<double> readControlTemperatures(const std::string& path);

/// A data row without a measurement that holds text: a remark written
/// between the measurements ("MvsH, 5" where a sequence starts).
struct CommentRow {
  int line = 0;
  std::string text;  // its first cell that holds text
};

/// Rows without a measurement in the chosen columns that hold a number in
/// another column of the same quantity.
struct RowsElsewhere {
  Quantity quantity = Quantity::kMoment;
  int column = -1;  // 0-based
  int rows = 0;
  int firstLine = 0;
};

struct Analysis {
  std::string path;
  /// How the export was read as a table.
  Separator separator = Separator::kComma;
  char decimalMark = '.';
  LineEnds lineEnds = LineEnds::kLf;
  bool latin1 = false;
  int titleLine = 0;
  int firstDataLine = 0;
  int lastDataLine = 0;
  int rowCount = 0;
  /// Rows without a number in a chosen column, comment rows apart.
  int skippedRows = 0;
  int firstSkippedLine = 0;
  std::vector<RowsElsewhere> elsewhere;  // among the skipped rows
  std::vector<CommentRow> commentRows;
  Column columns[kQuantityCount];
  GroupingMethod grouping = GroupingMethod::kHolds;
  std::vector<Cluster> clusters;  // by rising temperature
  /// Rows of no isotherm that are no drift of one, in file order.
  std::vector<LeftOutRun> leftOut;
  /// Isotherms left out by --temperature-range, and their temperatures.
  std::vector<double> outsideRange;
  Mass mass;
  /// The measurement of the largest |moment|, the first in file order of
  /// those as large; none without measurements.
  std::optional<Point> largestMoment;
  /// The temperature sweeps among them (temperature_sweeps.h).
  std::vector<TemperatureSweep> temperatureSweeps;
  SampleSize sampleSize;
  std::vector<Finding> findings;  // problems first

  bool usable() const;  // all three columns found
  int problemCount() const;
  int warningCount() const;
};

/// The columns whose numbers analyseExport reads, given the titles: every
/// column a title could make the field, temperature or moment (or the one
/// the user named), and those that may hold the sample mass.
ColumnsToKeep columnsToKeep(const std::vector<std::string>& titles,
                            const AnalysisOptions& options);

/// Reads the export at `path` (readExport) keeping what analyseExport
/// needs of it for `options`: the numbers of the columns it takes, and of
/// the other candidates only whether each row holds one.
ExportFile readExportFor(const std::string& path,
                         const AnalysisOptions& options);

/// Raises PrepError when the export has no data rows or a column the user
/// named does not exist.
Analysis analyseExport(const ExportFile& file, const AnalysisOptions& options);

/// The same, dropping the numbers of the table it no longer needs as it
/// goes: what a large export takes in memory at once.
Analysis analyseExport(ExportFile&& file, const AnalysisOptions& options);

}  // namespace prep
