/*
 * Turns the analysis of one export file into findings: messages with a severity, a code and a line
 * that say where korvelin would misread the export as it stands and what convert does about it or
 * needs. addFindings runs the per-file checks in a fixed order (columns, incomplete rows, comment
 * rows, line ends, each isotherm, the misreading summary, left-out rows, then whole-file notes on
 * isotherms, temperatures and mass) and sorts by severity last. addControlFileFindings and
 * addSweepFindings look across the analyses of all files at once and add to the file concerned,
 * re-sorting it. addDemagnetisationFindings adds the sample-size and demagnetisation notes. The
 * sort is stable, so findings of one severity keep the order in which they were added.
 */
#include "checks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "entropy/storage.h"
#include "recordio/run_error.h"
#include "text.h"

namespace prep {
namespace {

// Appends without sorting; every public entry point calls sortFindings after its last add so the
// list ends up ordered by severity.
void add(Analysis& a, Severity severity, const char* code, int line,
         std::string message) {
  a.findings.push_back({severity, code, line, std::move(message)});
}

// One-based label, with the title quoted when the file has one at that index: index 2 with three
// titles gives "value 3" and the third title; an index past the titles gives the number alone.
std::string valueLabel(const ExportFile& file, int index) {
  std::string label = "value " + std::to_string(index + 1);
  if (static_cast<std::size_t>(index) < file.titles.size()) {
    label += " " + quoted(file.titles[static_cast<std::size_t>(index)]);
  }
  return label;
}

std::string lines(int first, int last) {
  return first == last ? "line " + std::to_string(first)
                       : "lines " + std::to_string(first) + "-" +
                             std::to_string(last);
}

// Lines as ranges of consecutive numbers, the first few of them:
// "12-40, 45, 50-61 and 30 more lines".
std::string lineList(const LineRuns& sorted) {
  // At most five ranges are written; lines in further ranges are only counted. Runs 12-40, 45 and
  // 50-61 of a 72-line set show 29 + 1 + 12 = 42 lines, leaving "and 30 more".
  constexpr std::size_t kShown = 5;
  const std::vector<std::pair<int, int>>& ranges = sorted.runs();
  // The singular is chosen by the total count of lines, not by the number of ranges.
  std::string text = sorted.size() == 1 ? "line " : "lines ";
  int shownLines = 0;
  for (std::size_t i = 0; i < ranges.size() && i < kShown; ++i) {
    const auto [first, last] = ranges[i];
    text += (i == 0 ? "" : ", ") + std::to_string(first) +
            (last > first ? "-" + std::to_string(last) : "");
    shownLines += last - first + 1;
  }
  // Counts the lines left unshown, not the ranges, so one hidden run of 10 lines adds "and 10
  // more".
  const auto rest = static_cast<int>(sorted.size()) - shownLines;
  if (rest > 0) {
    text += " and " + std::to_string(rest) + " more";
  }
  return text;
}

// Builds a LineRuns from the lines in the order given and formats it like the overload above;
// callers pass lines already sorted.
std::string lineList(const std::vector<int>& sorted) {
  LineRuns runs;
  for (int line : sorted) {
    runs.push_back(line);
  }
  return lineList(runs);
}

std::string values(double field, double temperature, double moment) {
  return "field " + format("%g", field) + " Oe, temperature " +
         format("%g", temperature) + " K, moment " + format("%g", moment) +
         " emu";
}

// The mean is shown to two decimals: an isotherm with mean 290.004 K reads "isotherm at 290.00 K".
std::string isothermAt(const Cluster& c) {
  return "isotherm at " + format("%.2f", c.mean) + " K";
}

// "290.000 K, the control file's temperature", "... its mean" or "... the round
// value".
std::string askedFor(const Cluster& c) {
  // The asked-for temperature is a float, so it is compared with the mean in float precision; a
  // value taken from the control file is named as such even when it equals the mean.
  const bool mean =
      !c.fromControl && c.korvelin.temperature == static_cast<float>(c.mean);
  return format("%.3f", static_cast<double>(c.korvelin.temperature)) +
         (c.fromControl ? " K, the control file's temperature"
          : mean        ? " K, its mean"
                        : " K, the round value");
}

// Checks each quantity's column in turn, then the order of the columns, then whether the moment
// stays constant.
void checkColumns(const ExportFile& file, Analysis& a) {
  for (int q = 0; q < kQuantityCount; ++q) {
    const Column& column = a.columns[q];
    const auto quantity = static_cast<Quantity>(q);
    const std::string name = quantityName(quantity);
    // A negative index means no column was chosen; a non-empty ambiguous list holds the candidates
    // that all carry data, and tells the two problems apart.
    if (column.index < 0) {
      if (column.ambiguous.empty()) {
        add(a, Severity::kProblem, "column-missing", file.titleLine,
            "no " + name + " column with data found by its title; name it with --" +
                name + "-column");
      } else {
        std::string list;
        for (int i : column.ambiguous) {
          list += (list.empty() ? "" : ", ") + valueLabel(file, i);
        }
        add(a, Severity::kProblem, "column-ambiguous", file.titleLine,
            "several " + name + " columns hold data (" + list +
                "); name one with --" + name + "-column");
      }
      // A column that was not chosen has no unit to check and no place in the order check below.
      continue;
    }
    if (column.chosenByPreference) {
      std::string others;
      for (int i : column.others) {
        others += (others.empty() ? "" : ", ") + valueLabel(file, i);
      }
      add(a, Severity::kNote, "column-choice", file.titleLine,
          "the " + name + " is taken from " + valueLabel(file, column.index) +
              ", the free-centre fit; " + others +
              " holds it as well: name that column with --" + name +
              "-column to take it instead");
    }
    // An assumed unit gives only the warning: the unit problem is reported just for a unit that
    // was stated and differs from korvelin's.
    if (column.unitAssumed) {
      add(a, Severity::kWarning, "unit-assumed", file.titleLine,
          "the " + name + " title " + quoted(column.title) +
              " states no known unit; taken as " + korvelinUnitName(quantity));
    } else if (!column.inKorvelinUnit()) {
      add(a, Severity::kProblem, "unit", file.titleLine,
          "the " + name + " is in " + column.unit + "; korvelin takes it as " +
              korvelinUnitName(quantity));
    }
  }
  // Where the columns stand tells how to mend an export; whether korvelin
  // misreads it is told by its reading of the file (checkMisreading).
  std::string order;
  for (int q = 0; q < kQuantityCount; ++q) {
    const Column& column = a.columns[q];
    // Only found columns that stand somewhere other than korvelin's own position are named.
    if (column.index < 0 || column.index == kKorvelinIndex[q]) {
      continue;
    }
    order += (order.empty() ? "" : ", ") + std::string("the ") +
             quantityName(static_cast<Quantity>(q)) + " is " +
             valueLabel(file, column.index);
  }
  if (!order.empty()) {
    add(a, Severity::kNote, "column-order", file.titleLine,
        "korvelin's files hold field, temperature and moment as values 3, 4 "
        "and 5; here " + order + " (convert writes them in korvelin's order)");
  }
  // Needs a usable analysis, at least one isotherm and more than two rows; columns[2] is the
  // moment column, as the message names it, and sameInEveryRow yields that shared text only when
  // every row holds it.
  if (a.usable() && !a.clusters.empty() && file.rowCount() > 2) {
    if (const std::optional<std::string> first =
            file.sameInEveryRow(a.columns[2].index)) {
      add(a, Severity::kProblem, "constant-column", file.titleLine,
          "the moment column " + quoted(a.columns[2].title) + " holds " +
              quoted(*first) + " in every row");
    }
  }
}

// What korvelin did with the first row it misread or missed.
std::string explain(const RowReading& r) {
  // The cases are tried in order: a set korvelin read from the row, a read that failed, a row
  // after korvelin's stop, and last a row it read nothing from.
  const std::string at = "line " + std::to_string(r.line) + ": ";
  const std::string holds =
      r.row ? "; the row holds " +
                  values(r.row->field, r.row->temperature, r.row->moment)
            : "; the line holds no measurement";
  // The row's own values are appended in every case but the stop, where korvelin never reached it.
  if (r.set) {
    const KorvelinSet& s = *r.set;
    std::string text = at + "korvelin reads " +
                       values(s.field, s.temperature, s.moment);
    if (s.firstLine != s.lastLine) {
      text += " from " + lines(s.firstLine, s.lastLine);
    }
    // A positive point number means korvelin kept the set as that point; zero means it read the
    // set and skipped it.
    text += s.point > 0 ? " and takes it as point " + std::to_string(s.point)
                        : " and skips the set";
    return text + holds;
  }
  if (r.failure > 0) {
    // The failure code is the condition offset by 6000, so F6005 maps to condition 5, and the F
    // code is shown beside the condition's message.
    const auto condition =
        static_cast<korvelin::IoCondition>(r.failure - 6000);
    return at + "korvelin takes no set from it: its read of " +
           lines(r.line, r.failureLine) + " fails (F" +
           std::to_string(r.failure) + ", " +
           std::string(korvelin::messageFor(condition)) + ")" + holds;
  }
  if (r.afterStop) {
    return at + "korvelin has stopped at its 100th point before it";
  }
  return at + "korvelin reads no set from it" + holds;
}

void checkHeaderPoints(Analysis& a, const Cluster& c) {
  // Each set korvelin takes from the header lines becomes its own problem, placed at the set's
  // first line.
  for (const KorvelinSet& s : c.korvelin.header) {
    add(a, Severity::kProblem, "header-measurement", s.firstLine,
        "korvelin takes the numbers on " + lines(s.firstLine, s.lastLine) +
            " as point " + std::to_string(s.point) + " of the " +
            isothermAt(c) + ": " + values(s.field, s.temperature, s.moment));
  }
}

// One finding for the file: the first isotherm whose rows korvelin does not
// take as they stand, and how many more there are (the table shows each).
void checkMisreading(Analysis& a) {
  // Keeps the first isotherm, in the order of a.clusters, that has misread or missed points, and
  // counts all such isotherms so that only one finding is written for the file.
  const Cluster* first = nullptr;
  int count = 0;
  for (const Cluster& c : a.clusters) {
    if (c.korvelin.misread > 0 || c.korvelin.missed > 0) {
      first = first == nullptr ? &c : first;
      ++count;
    }
  }
  if (first == nullptr) {
    return;
  }
  const KorvelinReading& r = first->korvelin;
  std::string message;
  // With one isotherm affected the message starts at the isotherm itself; with more, the count
  // comes first.
  if (count > 1) {
    message = "at " + std::to_string(count) + " of the " +
              std::to_string(a.clusters.size()) +
              " temperatures korvelin does not take the rows as they stand "
              "(see korvelin and as meant above); the first, ";
  }
  message += isothermAt(*first) + ", read at " +
             format("%.2f", static_cast<double>(r.temperature)) +
             " K: korvelin takes " + std::to_string(r.asMeant) + " of the " +
             std::to_string(r.ownLayoutPoints) +
             " points it would take from these rows in its own layout";
  if (r.misread > 0) {
    message += ", and " + std::to_string(r.misread) +
               (r.misread == 1 ? " point" : " points") + " that no row holds";
  }
  if (r.firstWrong) {
    message += "; " + explain(*r.firstWrong);
  }
  // Placed at the first wrong row when one is known, otherwise at the isotherm's first point.
  add(a, Severity::kProblem, "misread",
      r.firstWrong ? r.firstWrong->line : first->points.front().line, message);
}

// Comment rows hold no measurement, and convert leaves them out; what
// matters is whether korvelin, reading the export as it is, takes values
// from them into a point at one of the isotherms' temperatures.
void checkCommentRows(Analysis& a) {
  if (a.commentRows.empty()) {
    return;
  }
  std::string list;
  // At most three comment rows are quoted; the rest are counted, so five rows show three and "and
  // 2 more".
  const std::size_t shown = std::min<std::size_t>(a.commentRows.size(), 3);
  for (std::size_t i = 0; i < shown; ++i) {
    const CommentRow& row = a.commentRows[i];
    list += (i == 0 ? "line " : ", line ") + std::to_string(row.line) + " " +
            quoted(row.text);
  }
  if (shown < a.commentRows.size()) {
    list += " and " + std::to_string(a.commentRows.size() - shown) + " more";
  }
  const std::size_t count = a.commentRows.size();
  const std::string rows =
      count == 1 ? "1 comment row without a measurement (" + list + ")"
                 : std::to_string(count) +
                       " comment rows without a measurement (" + list + ")";
  // A comment row counts as taken when its line lies within the first to last lines of any misread
  // set of any isotherm; the first such row, in comment-row order, supplies the example and the
  // line of the finding.
  int takenFrom = 0;
  std::string first;
  int firstLine = 0;
  for (const CommentRow& row : a.commentRows) {
    bool taken = false;
    for (const Cluster& c : a.clusters) {
      for (const KorvelinSet& s : c.korvelin.misreads) {
        // The taken flag stops one row from being counted twice when several sets cover it.
        if (taken || s.firstLine > row.line || s.lastLine < row.line) {
          continue;
        }
        taken = true;
        if (first.empty()) {
          firstLine = row.line;
          first = "line " + std::to_string(row.line) + ": korvelin reads " +
                  values(s.field, s.temperature, s.moment) +
                  (s.firstLine != s.lastLine
                       ? " from " + lines(s.firstLine, s.lastLine)
                       : std::string()) +
                  " and takes it as point " + std::to_string(s.point) +
                  " of the " + isothermAt(c);
        }
      }
    }
    takenFrom += taken ? 1 : 0;
  }
  // No row taken gives a note; any row taken makes the finding a problem.
  if (takenFrom == 0) {
    add(a, Severity::kNote, "comment-row", a.commentRows.front().line,
        rows + ": korvelin takes no point from " +
            (count == 1 ? "it" : "them") + "; convert leaves " +
            (count == 1 ? "it" : "them") + " out");
    return;
  }
  add(a, Severity::kProblem, "comment-row", firstLine,
      rows + ": korvelin takes " +
          (count == 1 ? std::string("a point from it")
                      : "points from " + std::to_string(takenFrom) +
                            " of them") +
          "; " + first + "; convert leaves " + (count == 1 ? "it" : "them") +
          " out");
}

// What a data row is to the isotherms of its file, for the rows korvelin
// takes that an isotherm does not hold (only those: a large export has
// hundreds of thousands of rows, and few of them are asked about).
std::map<int, std::string> rowRoles(const Analysis& a) {
  // Roles are worked out only for lines some isotherm lists among its other rows; with none, the
  // map stays empty and no point is scanned.
  std::set<int> asked;
  for (const Cluster& c : a.clusters) {
    asked.insert(c.korvelin.otherRows.begin(), c.korvelin.otherRows.end());
  }
  std::map<int, std::string> roles;
  if (asked.empty()) {
    return roles;
  }
  // Over an isotherm's points or a run's, as they stand.
  const auto name = [&](const auto& points, const std::string& role) {
    for (const Point& p : points) {
      if (asked.count(p.line) != 0) {
        roles[p.line] = role;
      }
    }
  };
  for (const Cluster& c : a.clusters) {
    name(c.points, "the " + isothermAt(c));
    for (const LeftOutRun& run : c.drift) {
      name(run.points, "the drift of the " + isothermAt(c));
    }
  }
  for (const LeftOutRun& run : a.leftOut) {
    // A sweep is named by the middle of its field range, so fields from 498 to 502 Oe read "a
    // temperature sweep at 500 Oe".
    name(run.points,
         run.kind == LeftOutRun::Kind::kTemperatureSweep
             ? "a temperature sweep at " +
                   format("%.4g", 0.5 * (run.minField() + run.maxField())) +
                   " Oe"
             : "rows taken between isotherms");
  }
  return roles;
}

void checkCluster(Analysis& a, const Cluster& c,
                  const std::map<int, std::string>& roles) {
  // The number of rows the isotherm holds, which the window and capacity messages compare against.
  const int n = static_cast<int>(c.points.size());
  checkHeaderPoints(a, c);
  // The span remark is added only above 0.5 K, the width that one temperature with its 0.25 K
  // window on either side can cover.
  if (!c.outsideWindow.empty()) {
    const int skipped = static_cast<int>(c.outsideWindow.size());
    add(a, Severity::kProblem, "temperature-window", c.outsideWindow.front(),
        isothermAt(c) + ": korvelin, asked for " + askedFor(c) + ", skips " +
            std::to_string(skipped) + " of its " + std::to_string(n) +
            " rows (" + lineList(c.outsideWindow) +
            "): they lie more than 0.25 K from it (the isotherm spans " +
            format("%.3f", c.min) + "-" + format("%.3f", c.max) + " K" +
            (c.max - c.min > 0.5 ? ", more than any one temperature keeps)"
                                 : ")"));
  }
  // Rows past korvelin's 100th point are listed with the line where its own-layout reading stops.
  if (!c.beyondCapacity.empty()) {
    const KorvelinReading& r = c.korvelin;
    std::string message =
        isothermAt(c) + ": " + std::to_string(n) +
        " rows, but korvelin reads a file only up to its 100th point "
        "(line " +
        std::to_string(r.ownLayoutStopLine) +
        "): " + std::to_string(c.beyondCapacity.size()) + " of them (" +
        lineList(c.beyondCapacity) + ") are never read";
    // Branches made of misread points would say nothing about the data.
    if (r.asIntended()) {
      message += "; the rising branch it keeps has " +
                 std::to_string(r.risingBranch) + " points up to " +
                 format("%.4g", r.risingTop) + " T, the falling one " +
                 std::to_string(r.fallingBranch);
    }
    add(a, Severity::kProblem, "capacity", c.beyondCapacity.front(), message);
  }
  if (!c.korvelin.otherRows.empty()) {
    // Grouped by what the rows are, each group's lines in file order.
    std::map<std::string, std::vector<int>> byRole;
    std::vector<std::string> order;
    for (int other : c.korvelin.otherRows) {
      const auto role = roles.find(other);
      // A line with no role in the map is grouped as rows of no isotherm.
      const std::string what =
          role == roles.end() ? "rows of no isotherm" : role->second;
      // Indexing creates the entry, so an empty list means this role is seen for the first time.
      if (byRole[what].empty()) {
        order.push_back(what);
      }
      byRole[what].push_back(other);
    }
    std::string list;
    for (const std::string& what : order) {
      list += (list.empty() ? "" : "; ") + lineList(byRole[what]) + " (" +
              what + ")";
    }
    const int count = static_cast<int>(c.korvelin.otherRows.size());
    add(a, Severity::kProblem, "other-rows", c.korvelin.otherRows.front(),
        isothermAt(c) + ": korvelin, asked for " + askedFor(c) +
            ", also takes " + std::to_string(count) +
            (count == 1 ? " row" : " rows") +
            " that the isotherm does not hold, as points of it: " + list);
  }
  // Each drift run gets its own warning; the temperature shown is whichever extreme lies farther
  // from the mean, and fields are turned from Oe into T by 1e-4, so 50000 Oe shows as 5 T.
  for (const LeftOutRun& run : c.drift) {
    add(a, Severity::kWarning, "temperature-drift", run.firstLine(),
        isothermAt(c) + ": " + lines(run.firstLine(), run.lastLine()) + " (" +
            std::to_string(run.points.size()) +
            (run.points.size() == 1 ? " row" : " rows") +
            "): the temperature moves off to " +
            format("%.3f", std::fabs(run.maxTemperature() - c.mean) >
                                   std::fabs(run.minTemperature() - c.mean)
                               ? run.maxTemperature()
                               : run.minTemperature()) +
            " K while the field sweeps on (" +
            format("%.4g", run.points.front().field * 1.0e-4) + " to " +
            format("%.4g", run.points.back().field * 1.0e-4) +
            " T); these rows are left out of the isotherm");
  }
}

// One note for each kind of row that belongs to no isotherm.
void checkLeftOut(Analysis& a) {
  // Lines are gathered by kind across all left-out runs; sweep fields are kept once each by their
  // formatted text, in the order first seen.
  std::vector<int> sweepLines;
  std::vector<int> strayLines;
  std::set<std::string> fields;
  std::string fieldList;
  for (const LeftOutRun& run : a.leftOut) {
    std::vector<int>& target = run.kind == LeftOutRun::Kind::kTemperatureSweep
                                   ? sweepLines
                                   : strayLines;
    for (const Point& p : run.points) {
      target.push_back(p.line);
    }
    if (run.kind == LeftOutRun::Kind::kTemperatureSweep) {
      const std::string field =
          format("%.4g", 0.5 * (run.minField() + run.maxField()));
      if (fields.insert(field).second) {
        fieldList += (fieldList.empty() ? "" : ", ") + field;
      }
    }
  }
  // The pointer to convert's sweep route is added only when the analysis found temperature sweeps
  // it could use.
  if (!sweepLines.empty()) {
    add(a, Severity::kNote, "temperature-sweeps", sweepLines.front(),
        std::to_string(sweepLines.size()) + " rows (" + lineList(sweepLines) +
            ") sweep the temperature at a held field (" + fieldList +
            " Oe): no isotherm; they are left out" +
            (a.temperatureSweeps.empty()
                 ? std::string()
                 : "; convert --from-temperature-sweeps builds isotherms "
                   "from such sweeps"));
  }
  if (!strayLines.empty()) {
    add(a, Severity::kNote, "stray-rows", strayLines.front(),
        std::to_string(strayLines.size()) +
            (strayLines.size() == 1 ? " row (" : " rows (") +
            lineList(strayLines) +
            ") taken while the temperature moved between isotherms belong "
            "to none and are left out");
  }
  // The first and last entries are shown as the bounds of the isotherms left out by range.
  if (!a.outsideRange.empty()) {
    add(a, Severity::kNote, "temperature-range", 0,
        std::to_string(a.outsideRange.size()) +
            (a.outsideRange.size() == 1 ? " isotherm" : " isotherms") +
            " outside --temperature-range (" +
            format("%.3f", a.outsideRange.front()) + "-" +
            format("%.3f", a.outsideRange.back()) + " K) left out");
  }
}

// Stable, so findings of equal severity keep the order in which the checks added them.
void sortFindings(Analysis& a) {
  std::stable_sort(a.findings.begin(), a.findings.end(),
                   [](const Finding& x, const Finding& y) {
                     return x.severity < y.severity;
                   });
}

}  // namespace

// The order of the checks fixes the order of equal-severity findings; roles are built once and
// shared by every isotherm.
void addFindings(const ExportFile& file, Analysis& a) {
  checkColumns(file, a);
  if (a.skippedRows > 0) {
    std::string message =
        std::to_string(a.skippedRows) +
        (a.skippedRows == 1 ? " data row lacks" : " data rows lack") +
        " a number in the field, temperature or moment column and " +
        (a.skippedRows == 1 ? "is" : "are") + " left out";
    // Each entry names a column that holds the quantity for some skipped rows; when it covers all
    // of them the wording says "they all", otherwise it gives the count.
    for (const RowsElsewhere& e : a.elsewhere) {
      const std::string name = quantityName(e.quantity);
      message += "; " +
                 (e.rows == a.skippedRows
                      ? std::string(e.rows == 1 ? "it holds its "
                                                : "they all hold their ")
                      : std::to_string(e.rows) +
                            (e.rows == 1 ? " of them holds its "
                                         : " of them hold their ")) +
                 name + " in " + valueLabel(file, e.column) +
                 " (the first on line " + std::to_string(e.firstLine) +
                 "): name that column with --" + name +
                 "-column to take those rows instead";
    }
    add(a, Severity::kWarning, "incomplete-rows", a.firstSkippedLine, message);
  }
  checkCommentRows(a);
  if (file.lineEnds == LineEnds::kCr) {
    add(a, Severity::kNote, "line-ends", 0,
        "the lines end with a CR alone, not with CR LF or LF; convert writes "
        "CR LF");
  }
  // Built before the isotherm checks, which look up the other rows of each isotherm in it.
  const std::map<int, std::string> roles = rowRoles(a);
  for (const Cluster& c : a.clusters) {
    checkCluster(a, c, roles);
  }
  // Runs after the per-isotherm findings, so its summary follows them among findings of the same
  // severity.
  checkMisreading(a);
  checkLeftOut(a);
  // Reported only when the analysis is usable, has no isotherm, left none out by range, and not
  // every row was skipped.
  if (a.usable() && a.clusters.empty() && a.outsideRange.empty() &&
      a.skippedRows < a.rowCount) {
    add(a, Severity::kProblem, "no-isotherm", a.firstDataLine,
        "no isotherm: no stretch of rows holds its temperature while the "
        "field sweeps, so korvelin has nothing to integrate here" +
            std::string(a.skippedRows > 0
                            ? " (the rows left out for want of a number, "
                              "above, may hold one)"
                            : "") +
            std::string(a.temperatureSweeps.empty()
                            ? ""
                            : "; the file holds temperature sweeps at held "
                              "fields, which convert "
                              "--from-temperature-sweeps turns into "
                              "isotherms"));
  }
  if (a.clusters.size() > 1) {
    add(a, Severity::kNote, "several-temperatures", 0,
        "the file holds " + std::to_string(a.clusters.size()) +
            " temperatures; korvelin takes each through its own control-file "
            "entry");
  }
  // Three cases that exclude one another: no mass at all, a mass without a unit taken as
  // milligrams, or a mass whose grams could not be worked out.
  if (!a.mass.found) {
    add(a, Severity::kWarning, "mass-missing", 0,
        "no sample mass in the header or the columns" +
            (a.mass.columnRefused.empty()
                 ? std::string()
                 : " (" + a.mass.columnRefused + ")") +
            "; convert needs --mass");
  } else if (a.mass.unitAssumed) {
    add(a, Severity::kNote, "mass-milligrams", a.mass.line,
        "the sample mass " + format("%g", a.mass.value) + " (" +
            a.mass.entry + ") states no unit; taken as milligrams, " +
            format("%g", *a.mass.grams) +
            " g, the unit such entries are written in (convert takes --mass "
            "or --mass-unit over it)");
  } else if (!a.mass.grams) {
    add(a, Severity::kWarning, "mass-unit-missing", a.mass.line,
        "the sample mass " + format("%g", a.mass.value) +
            " states no unit; convert needs --mass-unit or --mass");
  }
  sortFindings(a);
}

// Gathers the mean and file index of every isotherm of every file; if they fit in korvelin's limit
// nothing is added.
void addControlFileFindings(std::vector<Analysis>& files) {
  std::vector<std::pair<double, std::size_t>> isotherms;
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (const Cluster& c : files[f].clusters) {
      isotherms.push_back({c.mean, f});
    }
  }
  const auto limit =
      static_cast<std::size_t>(korvelin::entropy::kMaxTemperatures);
  if (isotherms.size() <= limit) {
    return;
  }
  // Pairs compare by mean and then by file index, so isotherms sort by temperature; those from
  // position limit on are the ones korvelin never reaches.
  std::stable_sort(isotherms.begin(), isotherms.end());
  // With a limit of 100 and 103 isotherms, the three warmest land here, each under its own file.
  std::vector<std::vector<double>> unread(files.size());
  for (std::size_t k = limit; k < isotherms.size(); ++k) {
    unread[isotherms[k].second].push_back(isotherms[k].first);
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (unread[f].empty()) {
      continue;
    }
    // Each file's unread means are ascending, so front and back are its lowest and highest;
    // isotherms[limit - 1] is the last one read.
    add(files[f], Severity::kProblem, "too-many-isotherms", 0,
        std::to_string(isotherms.size()) +
            " isotherms; korvelin reads at most 100 temperatures from a "
            "control file, so it never reaches the " +
            std::to_string(unread[f].size()) + " of this file from " +
            format("%.3f", unread[f].front()) + " K up to " +
            format("%.3f", unread[f].back()) + " K (the 100th is at " +
            format("%.3f", isotherms[limit - 1].first) +
            " K); convert takes a part with --temperature-range LOW:HIGH");
    // addFindings has already sorted this file, so the new finding needs another sort.
    sortFindings(files[f]);
  }
}

void addDemagnetisationFindings(Analysis& a, const DemagOptions& options) {
  // One factor per field direction: the edge along the field is passed last, so the field along
  // the first edge gives prismDemagnetisingFactor(e[1], e[2], e[0]).
  if (a.sampleSize.edgesMm) {
    const std::array<double, 3>& e = *a.sampleSize.edgesMm;
    add(a, Severity::kNote, "sample-size", a.sampleSize.line,
        "SAMPLE_SIZE gives the edges " + format("%g", e[0]) + " x " +
            format("%g", e[1]) + " x " + format("%g", e[2]) +
            " mm: a prism with N = " +
            format("%.3f", prismDemagnetisingFactor(e[1], e[2], e[0])) + ", " +
            format("%.3f", prismDemagnetisingFactor(e[2], e[0], e[1])) +
            " or " +
            format("%.3f", prismDemagnetisingFactor(e[0], e[1], e[2])) +
            " with the field along the first, second or third edge; convert "
            "--demag-prism A,B,C corrects the field, the edge along it "
            "last");
  }
  // Without a request or a largest moment, only the sample-size note can have been added, and the
  // list is sorted.
  if (!options.requested() || !a.largestMoment) {
    sortFindings(a);
    return;
  }
  try {
    // A failure to resolve the correction raises PrepError, which turns into the warning below
    // instead of the note.
    const std::optional<DemagCorrection> d =
        resolveDemagnetisation(options, a.mass.grams);
    const Point* largest = &*a.largestMoment;
    // The shift of the internal field at the row with the largest moment, shown as its magnitude;
    // it bounds how far the correction moves any field.
    const double correction = largest->moment * d->oerstedPerEmu();
    add(a, Severity::kNote, "demagnetisation", largest->line,
        "with N = " + format("%.4g", d->factor) +
            " and V = " + format("%.4g", d->volumeCm3) +
            " cm3 the field inside the sample "
            "lies up to " +
            format("%.4g", std::fabs(correction)) +
            " Oe from the applied one (" + format("%.4g", largest->field) +
            " Oe applied, " + format("%.4g", largest->moment) +
            " emu); convert applies the correction");
  } catch (const PrepError& e) {
    add(a, Severity::kWarning, "demagnetisation", 0,
        std::string("no demagnetising correction: ") + e.what());
  }
  sortFindings(a);
}

// Pools the sweeps of all files and runs convert's sweep choice on them, turning its outcome into
// notes or its refusal into a warning.
void addSweepFindings(std::vector<Analysis>& files) {
  std::vector<TemperatureSweep> all;
  for (const Analysis& a : files) {
    all.insert(all.end(), a.temperatureSweeps.begin(),
               a.temperatureSweeps.end());
  }
  if (all.empty()) {
    return;
  }
  // Finds the analysis by path; a path that matches none falls back to the first file, which
  // exists since some file supplied sweeps.
  const auto fileOf = [&](const std::string& path) -> Analysis& {
    for (Analysis& a : files) {
      if (a.path == path) {
        return a;
      }
    }
    return files.front();
  };
  try {
    const SweepChoice choice = chooseSweeps(all, std::nullopt);
    // Raises when the sweeps share no temperatures.
    const TemperatureGrid grid =
        defaultGrid(choice.sweeps, korvelin::entropy::kMaxTemperatures);
    // The span from the lowest to the highest temperature over all chosen sweeps.
    double low = choice.sweeps.front().lowest();
    double high = choice.sweeps.front().highest();
    for (const TemperatureSweep& s : choice.sweeps) {
      low = std::min(low, s.lowest());
      high = std::max(high, s.highest());
    }
    // A sweep that stops short of the others narrows the default
    // temperatures; isotherms beyond it (--temperatures) go without its
    // field.
    for (const TemperatureSweep& s : choice.sweeps) {
      // One grid step of slack at each end: with a span of 2 to 300 K and a step of 2 K, a sweep
      // from 3 to 300 K passes, one from 10 to 300 K gets the note.
      if (s.lowest() <= low + grid.step && s.highest() >= high - grid.step) {
        continue;
      }
      Analysis& a = fileOf(s.path);
      add(a, Severity::kNote, "sweep-coverage", s.firstLine(),
          "the sweep at " + format("%.4g", s.field) + " Oe covers " +
              format("%.4g", s.lowest()) + " to " +
              format("%.4g", s.highest()) + " K of the " + format("%.4g", low) +
              " to " + format("%.4g", high) +
              " K the sweeps span: --from-temperature-sweeps keeps its "
              "isotherms within it by default, and isotherms beyond it "
              "(--temperatures) leave its field out");
      // Each note lands in the file holding that sweep, which is re-sorted at once.
      sortFindings(a);
    }
    if (choice.bothDirections) {
      // The direction note goes to the file of the first chosen sweep.
      Analysis& a = fileOf(choice.sweeps.front().path);
      add(a, Severity::kNote, "sweep-directions", 0,
          std::string("the exports hold warming and cooling sweeps; "
                      "--from-temperature-sweeps takes the ") +
              temperatureDirectionName(choice.direction) +
              " ones unless --sweep-temperature says otherwise");
      sortFindings(a);
    }
  } catch (const PrepError& e) {
    // The error names the file and line that made the choice fail, and the warning goes there.
    Analysis& a = fileOf(e.file());
    add(a, Severity::kWarning, "sweep-route", e.line(),
        std::string("--from-temperature-sweeps would refuse these exports: ") +
            e.what());
    sortFindings(a);
  }
}

}  // namespace prep
