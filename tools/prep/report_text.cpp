/*
 * Writes the report for people: per Analysis a header line, a table of columns, the sample mass,
 * then when isotherms exist their table and a table of field sweeps, and the findings;
 * writeTextReport then adds one entry per unread file and a summary line with totals and a
 * verdict. Tables are built as rows of strings and padded by writeTable, so each column's width
 * depends on every row, titles included. Fields are shown in tesla, the stored oersted times 1e-4.
 */
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "report.h"
#include "text.h"

namespace prep {
namespace {

// Columns padded to their widest cell; cells of the columns marked in
// `right` are right-aligned so that numbers line up on their last digit.
void writeTable(std::ostream& out, const std::string& indent,
                const std::vector<std::vector<std::string>>& rows,
                const std::vector<bool>& right) {
  // widths grows to the longest row; a shorter row simply leaves later columns out.
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], row[c].size());
    }
  }
  for (const auto& row : rows) {
    std::string line = indent;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // The pad is never negative, since each width is the maximum over all rows including this
      // one.
      const std::string pad(widths[c] - row[c].size(), ' ');
      // Columns past the end of right are left-aligned, so an empty vector left-aligns all.
      const bool alignRight = c < right.size() && right[c];
      line += c == 0 ? "" : "  ";
      line += alignRight ? pad + row[c] : row[c] + pad;
    }
    // Padding of the last cell and empty trailing cells are stripped, so a "none" sweep row ends
    // right after "none".
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    out << line << '\n';
  }
}

// Each isotherm's field sweeps, with the branch convert takes by default in
// each direction marked.
void writeSweeps(std::ostream& out, const Analysis& a) {
  out << "  field sweeps (repeated readings at one field averaged; fields in "
         "T, moments in emu):\n";
  std::vector<std::vector<std::string>> table = {
      {"isotherm K", "sweep", "lines", "from T", "to T", "moment from", "to",
       "points", "convert"}};
  for (const Cluster& c : a.clusters) {
    std::string ignored;
    const std::optional<Branch> up =
        chooseBranch(c.setPoints, c.sweeps, Sweep::kUp, std::nullopt, ignored);
    const std::optional<Branch> down = chooseBranch(
        c.setPoints, c.sweeps, Sweep::kDown, std::nullopt, ignored);
    // An isotherm without sweeps still gets one row, reading none.
    if (c.sweeps.empty()) {
      table.push_back(
          {format("%.3f", c.mean), "none", "", "", "", "", "", "", ""});
    }
    for (std::size_t i = 0; i < c.sweeps.size(); ++i) {
      const FieldSweep& s = c.sweeps[i];
      const SetPoint& first = c.setPoints[s.first];
      const SetPoint& last = c.setPoints[s.last];
      std::string taken;
      // A sweep picked in both directions reads "rising, falling"; one picked in neither gets an
      // empty cell.
      if (up && up->sweep == i) {
        taken = "rising";
      }
      if (down && down->sweep == i) {
        taken += taken.empty() ? "falling" : ", falling";
      }
      table.push_back(
          {format("%.3f", c.mean),
           std::string(s.direction == Sweep::kUp ? "up " : "down ") +
               std::to_string(s.number),
           std::to_string(first.firstLine) + "-" +
               std::to_string(last.lastLine),
           format("%.4f", first.field * 1.0e-4),
           format("%.4f", last.field * 1.0e-4), format("%.6g", first.moment),
           format("%.6g", last.moment), std::to_string(s.last - s.first + 1),
           taken});
    }
  }
  // The temperature, field, moment and point columns are right-aligned; sweep, lines and convert
  // are left-aligned.
  writeTable(out, "    ", table,
             {true, false, false, true, true, true, true, true, false});
}

void writeFile(std::ostream& out, const Analysis& a) {
  out << a.path << '\n';
  out << "  titles on line " << a.titleLine << ", " << a.rowCount
      << " data rows (lines " << a.firstDataLine << '-' << a.lastDataLine
      << "); cells apart by " << separatorName(a.separator)
      << (a.separator == Separator::kBlanks ? "" : "s")
      << (a.decimalMark == ',' ? ", decimal commas" : "")
      << (a.latin1 ? ", Latin-1 text" : "") << '\n';
  std::vector<std::vector<std::string>> columns = {
      {"column", "korvelin's place", "found", "title", "unit"}};
  for (int q = 0; q < kQuantityCount; ++q) {
    const Column& c = a.columns[q];
    std::vector<std::string> row = {
        quantityName(static_cast<Quantity>(q)),
        "value " + std::to_string(kKorvelinIndex[q] + 1)};
    if (c.index < 0) {
      // An unfound column reads ambiguous when it has candidates, none otherwise, with title and
      // unit left blank.
      row.push_back(c.ambiguous.empty() ? "none" : "ambiguous");
      row.push_back("");
      row.push_back("");
    } else {
      row.push_back("value " + std::to_string(c.index + 1));
      row.push_back("\"" + c.title + "\"");
      row.push_back(c.unitAssumed ? "assumed" : c.unit);
    }
    columns.push_back(row);
  }
  writeTable(out, "  ", columns, {});
  out << "  sample mass: ";
  if (!a.mass.found) {
    out << "not found\n";
  } else {
    out << format("%g", a.mass.value) << ' '
        << (a.mass.unit.empty() ? "(no unit)" : a.mass.unit);
    // The gram figure is repeated only when the unit is not already g.
    if (a.mass.grams && a.mass.unit != "g") {
      out << " = " << format("%g", *a.mass.grams) << " g";
    }
    out << " (" << a.mass.where << ", line " << a.mass.line << ")\n";
  }
  if (!a.clusters.empty()) {
    // "korvelin" and "as meant": the points korvelin's reader accepts from
    // the file at the temperature asked for, and how many of them are the
    // rows' measurements; "other" those of them that are no part of the
    // isotherm; the branches are those it keeps from them.
    const bool control = a.clusters.front().fromControl;
    out << "  isotherms, found by " << groupingMethodName(a.grouping)
        << ", as korvelin reads them at "
        << (control ? "the control file's temperatures"
                    : "the temperatures asked for")
        << " (100 points a file at most):\n";
    std::vector<std::vector<std::string>> table = {
        {"mean K", "spread K", "rows", "near mean", "asked K", "korvelin",
         "as meant", "other", "rising", "falling"}};
    for (const Cluster& c : a.clusters) {
      const KorvelinReading& k = c.korvelin;
      table.push_back(
          {format("%.3f", c.mean), format("%.3f", c.max - c.min),
           std::to_string(c.points.size()), std::to_string(c.insideMean),
           format("%.3f", static_cast<double>(k.temperature)),
           std::to_string(k.points), std::to_string(k.asMeant),
           std::to_string(k.otherRows.size()), std::to_string(k.risingBranch),
           std::to_string(k.fallingBranch)});
    }
    // All ten columns are numbers, so all are right-aligned.
    writeTable(out, "    ", table, std::vector<bool>(10, true));
    writeSweeps(out, a);
  }
  if (a.findings.empty()) {
    out << "  no findings\n";
  }
  for (const Finding& f : a.findings) {
    out << "  " << a.path << ':';
    // A line of 0 or less prints path: with no line number, as for a finding about the whole file.
    if (f.line > 0) {
      out << f.line << ':';
    }
    out << ' ' << severityName(f.severity) << ": " << f.message << " ["
        << f.code << "]\n";
  }
}

}  // namespace

void writeTextReport(std::ostream& out, const std::vector<Analysis>& files,
                     const std::vector<PrepError>& unread) {
  int problems = 0;
  int warnings = 0;
  for (const Analysis& a : files) {
    writeFile(out, a);
    out << '\n';
    problems += a.problemCount();
    warnings += a.warningCount();
  }
  for (const PrepError& e : unread) {
    // An unread file gets its path as a heading, then an error line shaped like a finding line.
    out << e.file() << "\n  " << e.file() << ':';
    if (e.line() > 0) {
      out << e.line() << ':';
    }
    out << " error: " << e.what() << "\n\n";
  }
  // The total counts read and unread files together.
  const std::size_t total = files.size() + unread.size();
  out << total << (total == 1 ? " file, " : " files, ");
  if (!unread.empty()) {
    out << unread.size() << " not read, ";
  }
  out << problems << (problems == 1 ? " problem, " : " problems, ") << warnings
      << (warnings == 1 ? " warning" : " warnings");
  // A file that was not read is no file korvelin reads as it is.
  if (!unread.empty()) {
    out << ": korvelin-prep could not read " << unread.size()
        << (unread.size() == 1 ? " export\n" : " exports\n");
  } else {
    // Any unread file takes over the verdict; otherwise only problems change it, and warnings
    // never do.
    out << (problems == 0 ? ": korvelin reads the exports as they are\n"
                          : ": run korvelin-prep convert first\n");
  }
}

}  // namespace prep
