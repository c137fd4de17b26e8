// The isotherms of an export: its measurements grouped by temperature, and
// what korvelin's own reader makes of the export at each isotherm's
// temperature. Everything said here about korvelin comes from running its
// reader (entropy/reading_probe.h), twice for each temperature: over the
// export as it is, and over the same measurements written in korvelin's own
// layout (",,field,temperature,moment" lines). Where the two runs differ,
// the export's layout misleads korvelin; what the second run leaves out,
// korvelin leaves out whatever the layout.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "columns.h"
#include "export_file.h"
#include "point_list.h"
#include "sweeps.h"

namespace prep {

/// A set of five values korvelin read, and the lines its values stood on.
struct KorvelinSet {
  int firstLine = 0;
  int lastLine = 0;
  double field = 0.0;  // as korvelin read them: oersted, kelvin, emu
  double temperature = 0.0;
  double moment = 0.0;
  int point = 0;  // the point it became (1-based), or 0: skipped
};

/// How korvelin read a line: a data row it should have taken as a point,
/// or a line it took a point from that it should not have.
struct RowReading {
  int line = 0;
  /// The measurement the line holds, if it is a data row with numbers in
  /// the three columns.
  std::optional<Point> row;
  /// The successful read that took values from the line, if any.
  std::optional<KorvelinSet> set;
  /// Otherwise the condition of the first read that started on the line
  /// and failed (its code, e.g. 6504), or 0, and the line it failed on.
  int failure = 0;
  int failureLine = 0;
  /// Otherwise: korvelin had stopped at its 100th point before the row.
  bool afterStop = false;
};

/// korvelin's reading of an export for one temperature.
struct KorvelinReading {
  float temperature = 0.0f;  // asked for, as korvelin holds it
  int points = 0;            // accepted from the export
  int stopLine = 0;          // where it stopped at its 100th point, or 0
  int asMeant = 0;   // points that are a data row's measurement
  int misread = 0;   // points from data rows that are not
  int missed = 0;    // rows its own layout gives as points, the export not
  /// Points taken from lines in front of the data rows.
  std::vector<KorvelinSet> header;
  /// The points counted in `misread`, in file order.
  std::vector<KorvelinSet> misreads;
  /// Lines of data rows korvelin takes as they stand that are no part of
  /// this isotherm: another isotherm's rows, drift, temperature sweeps.
  std::vector<int> otherRows;
  /// The lines of the points it takes as they stand, in file order.
  std::vector<int> asMeantLines;
  /// The first line korvelin misread: a point taken that no row holds as
  /// such, or a row missed.
  std::optional<RowReading> firstWrong;
  int risingBranch = 0;  // points of the branches it keeps
  int fallingBranch = 0;
  double risingTop = 0.0;  // T, largest field magnitude of the rising one

  /// The same measurements in korvelin's layout: the points it accepts,
  /// and where it stops at its 100th (0: it does not).
  int ownLayoutPoints = 0;
  int ownLayoutStopLine = 0;

  bool asIntended() const {
    return misread == 0 && missed == 0 && header.empty();
  }
};

/// Rows of an export that are part of no isotherm: one run of them, in
/// file order.
struct LeftOutRun {
  enum class Kind {
    kDrift,             // an isotherm's temperature moved off while the
                        // field swept on
    kTemperatureSweep,  // the field held while the temperature swept
    kStray,             // taken between isotherms
  };
  Kind kind = Kind::kStray;
  std::vector<Point> points;  // in file order

  int firstLine() const { return points.front().line; }

  int lastLine() const { return points.back().line; }

  double minTemperature() const;
  double maxTemperature() const;
  double minField() const;
  double maxField() const;
};

/// Lines in rising order, held as runs of consecutive lines: an isotherm
/// can leave most of its thousands of rows unread in one run.
class LineRuns {
 public:
  /// `line` lies above every line added before.
  void push_back(int line) {
    if (!runs_.empty() && runs_.back().second + 1 == line) {
      ++runs_.back().second;
    } else {
      runs_.emplace_back(line, line);
    }
    ++size_;
  }

  void clear() {
    runs_.clear();
    size_ = 0;
  }

  bool empty() const { return size_ == 0; }

  std::size_t size() const { return size_; }

  int front() const { return runs_.front().first; }

  /// First and last line of each run.
  const std::vector<std::pair<int, int>>& runs() const { return runs_; }

 private:
  std::vector<std::pair<int, int>> runs_;
  std::size_t size_ = 0;
};

struct Cluster {
  /// In file order; a share of the export's measurements when grouped
  /// from an export.
  PointList points;
  double mean = 0.0;
  double min = 0.0;
  double max = 0.0;
  int insideMean = 0;  // within korvelin's window of the mean
  /// The temperature korvelin is asked for: the nearest of the control
  /// file's temperatures, else the mean as convert writes it (or the round
  /// value near it, with --round-step).
  double wanted = 0.0;
  bool fromControl = false;
  KorvelinReading korvelin;
  /// Lines of points korvelin skips even in its own layout: outside the
  /// window of `wanted`, or after its 100th point.
  LineRuns outsideWindow;
  LineRuns beyondCapacity;
  /// Rows of the same stretch of measurement whose temperature moved
  /// off this isotherm's while the field swept on: not part of it.
  std::vector<LeftOutRun> drift;
  /// The readings at each field set point averaged, and the field sweeps
  /// between the turning points.
  std::vector<SetPoint> setPoints;
  std::vector<FieldSweep> sweeps;
};

/// Sets each cluster's temperature to ask korvelin for: the nearest of
/// `control` (the temperatures of a control file, as korvelin holds them)
/// when given, else the nearest multiple of `roundStep` to the mean when
/// given, else the mean.
void chooseWantedTemperatures(std::vector<Cluster>& clusters,
                              const std::vector<double>& control,
                              std::optional<double> roundStep);

/// Runs korvelin's reader over the export for every cluster's wanted
/// temperature and fills in what it read. `points` are all the export's
/// measurements, `columns` the columns they came from.
void readAsKorvelin(const ExportFile& file, const Column (&columns)[kQuantityCount],
                    const std::vector<Point>& points,
                    std::vector<Cluster>& clusters);

}  // namespace prep
