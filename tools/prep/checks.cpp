#include "checks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "recordio/run_error.h"
#include "text.h"

namespace prep {
namespace {

void add(Analysis& a, Severity severity, const char* code, int line,
         std::string message) {
  a.findings.push_back({severity, code, line, std::move(message)});
}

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

std::string values(double field, double temperature, double moment) {
  return "field " + format("%g", field) + " Oe, temperature " +
         format("%g", temperature) + " K, moment " + format("%g", moment) +
         " emu";
}

std::string isothermAt(const Cluster& c) {
  return "isotherm at " + format("%.2f", c.mean) + " K";
}

// "290.00 K, the control file's temperature" or "290.00 K, the round value".
std::string askedFor(const Cluster& c) {
  return format("%.2f", static_cast<double>(c.korvelin.temperature)) +
         (c.fromControl ? " K, the control file's temperature"
                        : " K, the round value");
}

void checkColumns(const ExportFile& file, Analysis& a) {
  for (int q = 0; q < kQuantityCount; ++q) {
    const Column& column = a.columns[q];
    const auto quantity = static_cast<Quantity>(q);
    const std::string name = quantityName(quantity);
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
  if (a.usable() && !a.clusters.empty() && file.rows.size() > 2) {
    const std::size_t index = static_cast<std::size_t>(a.columns[2].index);
    const std::string first =
        index < file.rows.front().cells.size()
            ? trim(file.rows.front().cells[index])
            : "";
    const bool constant = std::all_of(
        file.rows.begin(), file.rows.end(), [&](const DataRow& row) {
          return index < row.cells.size() && trim(row.cells[index]) == first;
        });
    if (constant) {
      add(a, Severity::kProblem, "constant-column", file.titleLine,
          "the moment column " + quoted(a.columns[2].title) + " holds " +
              quoted(first) + " in every row");
    }
  }
}

// What korvelin did with the first row it misread or missed.
std::string explain(const RowReading& r) {
  const std::string at = "line " + std::to_string(r.line) + ": ";
  const std::string holds =
      r.row ? "; the row holds " +
                  values(r.row->field, r.row->temperature, r.row->moment)
            : "; the line holds no measurement";
  if (r.set) {
    const KorvelinSet& s = *r.set;
    std::string text = at + "korvelin reads " +
                       values(s.field, s.temperature, s.moment);
    if (s.firstLine != s.lastLine) {
      text += " from " + lines(s.firstLine, s.lastLine);
    }
    text += s.point > 0 ? " and takes it as point " + std::to_string(s.point)
                        : " and skips the set";
    return text + holds;
  }
  if (r.failure > 0) {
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
  int takenFrom = 0;
  std::string first;
  int firstLine = 0;
  for (const CommentRow& row : a.commentRows) {
    bool taken = false;
    for (const Cluster& c : a.clusters) {
      for (const KorvelinSet& s : c.korvelin.misreads) {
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

void checkCluster(Analysis& a, const Cluster& c) {
  const int n = static_cast<int>(c.points.size());
  const int line = c.points.front().line;
  checkHeaderPoints(a, c);
  if (c.insideMean < n) {
    add(a, Severity::kProblem, "temperature-spread", line,
        isothermAt(c) + ": " + std::to_string(n - c.insideMean) + " of " +
            std::to_string(n) +
            " points lie more than 0.25 K from the mean (range " +
            format("%.2f", c.min) + "-" + format("%.2f", c.max) +
            " K); no control-file temperature keeps them all");
  }
  if (c.outsideWindow > 0) {
    add(a, Severity::kProblem, "temperature-window", line,
        isothermAt(c) + ": korvelin skips " + std::to_string(c.outsideWindow) +
            " of its " + std::to_string(n) + " points at " + askedFor(c) +
            ": they lie more than 0.25 K from it (write the measured mean)");
  }
  if (c.beyondCapacity > 0) {
    const KorvelinReading& r = c.korvelin;
    std::string message =
        isothermAt(c) + ": " + std::to_string(n) +
        " points, but korvelin reads a file only up to its 100th point "
        "(line " + std::to_string(r.ownLayoutStopLine) + "): " +
        std::to_string(c.beyondCapacity) + " of them are never read";
    // Branches made of misread points would say nothing about the data.
    if (r.asIntended()) {
      message += "; the rising branch it keeps has " +
                 std::to_string(r.risingBranch) + " points up to " +
                 format("%.4g", r.risingTop) + " T, the falling one " +
                 std::to_string(r.fallingBranch);
    }
    add(a, Severity::kProblem, "capacity", line, message);
  }
}

}  // namespace

void addFindings(const ExportFile& file, Analysis& a) {
  checkColumns(file, a);
  if (a.skippedRows > 0) {
    std::string message =
        std::to_string(a.skippedRows) +
        (a.skippedRows == 1 ? " data row lacks" : " data rows lack") +
        " a number in the field, temperature or moment column and " +
        (a.skippedRows == 1 ? "is" : "are") + " left out";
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
  for (const Cluster& c : a.clusters) {
    checkCluster(a, c);
  }
  checkMisreading(a);
  if (a.clusters.size() > 1) {
    add(a, Severity::kNote, "several-temperatures", 0,
        "the file holds " + std::to_string(a.clusters.size()) +
            " temperatures; korvelin takes each through its own control-file "
            "entry");
  }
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
  std::stable_sort(a.findings.begin(), a.findings.end(),
                   [](const Finding& x, const Finding& y) {
                     return x.severity < y.severity;
                   });
}

}  // namespace prep
