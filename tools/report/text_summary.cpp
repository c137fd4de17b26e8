/*
 * Turns a parsed result table and its computed figures into a plain-text report: a heading with
 * the row range and field count, a right-aligned table of per-field figures, optional
 * transition-order and universal-curve lines, a glossary and a list of notes. formatTextSummary
 * builds one Column per figure, fills one row per entry of figures.fields, and hands the columns
 * to layOut. Notes are gathered in a fixed order: the table's input notes, then each field's own
 * remarks, then one line per TEC width that some fields are too narrow for. The order and
 * universal parts, with their glossary lines, appear only when source.order or source.universal is
 * non-null.
 */
#include "text_summary.h"

#include <algorithm>
#include <vector>

#include "number_text.h"

namespace korvelin::report {
namespace {

constexpr const char* kEntropyUnit = "J·kg⁻¹·K⁻¹";
constexpr const char* kEnergyUnit = "J·kg⁻¹";
// Placeholder shown in any cell whose figure a field lacks.
constexpr const char* kNone = "-";

// name and unit are the two heading lines; cells holds one entry per field, and layOut takes the
// row count from the first column, so every column must hold the same number of cells.
struct Column {
  std::string name;
  std::string unit;
  std::vector<std::string> cells;
};

// Right-aligns every column to its widest entry, two blanks apart.
std::string layOut(const std::vector<Column>& columns) {
  // Widths go through displayWidth rather than byte length, since the units hold non-ASCII
  // characters.
  std::vector<std::size_t> widths;
  std::size_t rows = columns.empty() ? 0 : columns.front().cells.size();
  for (const Column& c : columns) {
    std::size_t w = std::max(displayWidth(c.name), displayWidth(c.unit));
    for (const std::string& cell : c.cells) {
      w = std::max(w, displayWidth(cell));
    }
    widths.push_back(w);
  }
  auto line = [&](auto textOf) {
    std::string out;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      std::string text = textOf(columns[k]);
      // Each entry is padded to 2 + widths[k]; with a width of 7, "4.000" gets four blanks. The
      // width is at least every entry's width, so the subtraction cannot wrap.
      out += std::string(2 + widths[k] - displayWidth(text), ' ') + text;
    }
    // Trailing blanks are dropped; an all-blank line becomes empty because npos + 1 wraps to zero.
    out.erase(out.find_last_not_of(' ') + 1);
    return out + "\n";
  };
  std::string out = line([](const Column& c) { return c.name; });
  out += line([](const Column& c) { return c.unit; });
  for (std::size_t r = 0; r < rows; ++r) {
    out += line([r](const Column& c) { return c.cells[r]; });
  }
  return out;
}

// A crossing outside the data shows the end of the data with the side's mark, for example
// "<290.000" on the cold side.
std::string boundText(const Crossing& crossing, char side) {
  std::string text = fixed(crossing.temperature, 3);
  return crossing.inData ? text : side + text;
}

// Joins with ", "; an empty list gives an empty string.
std::string listed(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    if (!list.empty()) {
      list += ", ";
    }
    list += item;
  }
  return list;
}

// "transition order: second (largest n inside a half-maximum range: 1.331 at
// 306.250 K, 2.00 T against 1.00 T; first order above 2.05)"
std::string orderLine(const OrderFinding& finding,
                      const ReportFigures& figures) {
  std::string line = "transition order: ";
  switch (finding.order) {
  case TransitionOrder::kFirst: line += "first"; break;
  case TransitionOrder::kSecond: line += "second"; break;
  case TransitionOrder::kUndetermined: line += "undetermined"; break;
  }
  switch (finding.gap) {
  case OrderGap::kNone: {
    // Relies on kNone meaning a largest exponent exists and its field carries exponents with a
    // lower field.
    const ExponentEvidence& n = *finding.largest;
    const FieldFigures& f = figures.fields[n.column];
    return line + " (largest n inside a half-maximum range: " +
           fixed(n.value, 3) + " at " + fixed(n.temperature, 3) + " K, " +
           fieldText(f.field) + " T against " +
           fieldText(f.exponents->lowerField) + " T; first order above " +
           widthText(kFirstOrderExponent) + ")\n";
  }
  case OrderGap::kFewerThanTwoFields:
    return line + " (fewer than two fields to form n with)\n";
  case OrderGap::kNoHalfMaximumRange:
    return line + " (no field with n has a half-maximum range)\n";
  case OrderGap::kNoExponentInRange:
    return line + " (n cannot be formed inside any half-maximum range)\n";
  }
  // Reached only for a gap value that none of the cases names.
  return line + "\n";
}

// "universal curve: spread 0.004 (theta from -1 to 1, level 0.75)" and a line
// per reason a field is left out.
std::string universalLines(const UniversalCollapse& collapse,
                           const ReportFigures& figures) {
  const std::string level = widthText(collapse.level);
  std::string out = "universal curve: ";
  if (collapse.spread) {
    out += "spread " + fixed(*collapse.spread, 3) +
           " (theta from -1 to 1, level " + level + ")\n";
  } else {
    out += "undetermined (level " + level +
           "): fewer than two fields reach the level on both sides\n";
  }
  const std::string stays = "staying above " + level + " × |peak| ";
  // The order of this table fixes the order of the left-out lines; a curve whose gap is none of
  // these is never listed.
  const std::pair<UniversalGap, std::string> reasons[] = {
      {UniversalGap::kColdSide, stays + "below the peak within the data"},
      {UniversalGap::kHotSide, stays + "above the peak within the data"},
      {UniversalGap::kBothSides, stays + "on both sides within the data"},
      {UniversalGap::kZeroPeak, "zero throughout"},
      {UniversalGap::kNoValues, "holding no value"},
  };
  // One line per reason, naming its fields in collapse.curves order; a reason no field has prints
  // nothing.
  for (const auto& [gap, reason] : reasons) {
    std::vector<std::string> fields;
    for (const UniversalCurve& u : collapse.curves) {
      if (u.gap == gap) {
        fields.push_back(fieldText(figures.fields[u.column].field));
      }
    }
    if (!fields.empty()) {
      out += "  left out, " + reason + ": " + listed(fields) + " T\n";
    }
  }
  return out;
}

}  // namespace

std::string formatTextSummary(const SummarySource& source) {
  const ResultTable& table = *source.table;
  const ReportFigures& figures = *source.figures;
  std::string out = "Figures of merit from " + source.tableName + "\n";
  if (table.rows.empty()) {
    out += "  no data rows";
  } else {
    // Only the first and last rows are compared, so the range comes out right whether the rows
    // ascend or descend.
    auto [low, high] = std::minmax(table.rows.front().temperature,
                                   table.rows.back().temperature);
    // One row gives "1 row at 290.000 K"; four give "4 rows from 290.000 K to 297.500 K".
    out += "  " + std::to_string(table.rows.size()) +
           (table.rows.size() == 1 ? " row at " : " rows from ") +
           fixed(low, 3) + " K" +
           (table.rows.size() == 1 ? "" : " to " + fixed(high, 3) + " K");
  }
  out += ", " + std::to_string(table.fields.size()) + " target field" +
         (table.fields.size() == 1 ? "" : "s") + "\n";
  if (!source.controlName.empty()) {
    out += "  sample mass " + machineNumber(source.mass) +
           " g and target fields from " + source.controlName + "\n";
  }
  out += "\n";

  // The eight fixed columns take indices 0 to 7, so the TEC columns start at 8 (matching row[8 +
  // k]) and n is always last.
  std::vector<Column> columns = {
      {"B", "T", {}},          {"peak", kEntropyUnit, {}},
      {"T(peak)", "K", {}},    {"T(half) cold", "K", {}},
      {"T(half) hot", "K", {}}, {"FWHM", "K", {}},
      {"RCP", kEnergyUnit, {}}, {"RC", kEnergyUnit, {}}};
  for (double w : figures.tecWidths) {
    columns.push_back({"TEC(" + widthText(w) + " K)", kEntropyUnit, {}});
  }
  columns.push_back({"n", "1", {}});

  // Set when any field's half-maximum is not exact; it adds the "< >" explanation after the
  // glossary.
  bool anyBound = false;
  std::vector<std::string> notes;
  // Per TEC width, the fields whose data are too narrow for it.
  std::vector<std::vector<std::string>> tecShort(figures.tecWidths.size());
  for (const InputNote& note : table.notes) {
    notes.push_back(source.tableName + ":" + std::to_string(note.line) + ":" +
                    std::to_string(note.column) + ": " + note.message);
  }
  for (const FieldFigures& f : figures.fields) {
    std::string field = fieldText(f.field);
    // Every cell starts as the placeholder and is overwritten only by figures the field has.
    std::vector<std::string> row(columns.size(), kNone);
    row[0] = field;
    if (f.peak) {
      row[1] = fixed(f.peak->value, 3);
      row[2] = fixed(f.peak->temperature, 3);
    }
    if (f.halfMaximum) {
      const HalfMaximum& half = *f.halfMaximum;
      // When a crossing lies outside the data, FWHM, RCP and RC get a ">" prefix as lower bounds,
      // and the crossings carry '<' or '>' for their side.
      std::string bound = half.exact() ? "" : ">";
      anyBound = anyBound || !half.exact();
      row[3] = boundText(half.cold, '<');
      row[4] = boundText(half.hot, '>');
      row[5] = bound + fixed(half.width(), 3);
      row[6] = bound + fixed(f.rcp, 2);
      row[7] = bound + fixed(f.rc, 2);
    } else if (f.peak && f.peak->value == 0.0) {
      notes.push_back("field " + field + " T: -ΔS_M is zero throughout, so "
                      "no FWHM, RCP or RC");
    }
    if (f.opposite) {
      notes.push_back("field " + field + " T: -ΔS_M changes sign; the peak " +
                      fixed(f.peak->value, 3) + " is the larger extremum, the "
                      "other is " + fixed(f.opposite->value, 3) + " at " +
                      fixed(f.opposite->temperature, 3) + " K");
    }
    // A missing TEC is reported only for fields with at least one used cell; a field with no
    // values gets the "no cell holds a value" note instead.
    for (std::size_t k = 0; k < f.tec.size(); ++k) {
      if (f.tec[k]) {
        row[8 + k] = fixed(f.tec[k]->value, 3);
      } else if (f.cellsUsed > 0) {
        tecShort[k].push_back(field);
      }
    }
    if (f.exponent) {
      row.back() = fixed(f.exponent->value, 3);
    }
    // With rows present but no used cell, the second branch applies; a table without rows gives
    // neither note.
    if (f.cellsMissing > 0 && f.cellsUsed > 0) {
      notes.push_back("field " + field + " T: " +
                      std::to_string(f.cellsMissing) + " of " +
                      std::to_string(f.cellsMissing + f.cellsUsed) +
                      " cells missing (asterisks or never written); the "
                      "curve runs through the others");
    } else if (f.cellsUsed == 0 && !table.rows.empty()) {
      notes.push_back("field " + field + " T: no cell holds a value");
    }
    // Transposes the finished row into the columns, one cell per column.
    for (std::size_t k = 0; k < columns.size(); ++k) {
      columns[k].cells.push_back(row[k]);
    }
  }
  // One note per TEC width, naming every field too narrow for it, for example "no TEC(10 K) at
  // 1.00, 2.00, ***** T".
  for (std::size_t k = 0; k < tecShort.size(); ++k) {
    if (tecShort[k].empty()) {
      continue;
    }
    std::string width = widthText(figures.tecWidths[k]);
    notes.push_back("no TEC(" + width + " K) at " + listed(tecShort[k]) +
                    " T: the data span less than " + width + " K");
  }
  // With no fields, a sentence replaces a table that would hold only its two heading lines.
  if (figures.fields.empty()) {
    out += "  the table has no target fields\n";
  } else {
    out += layOut(columns);
  }
  // A single blank line separates the table from the order and universal lines when either is
  // present.
  if (source.order != nullptr || source.universal != nullptr) {
    out += "\n";
  }
  if (source.order != nullptr) {
    out += orderLine(*source.order, figures);
  }
  if (source.universal != nullptr) {
    out += universalLines(*source.universal, figures);
  }

  out += "\n"
         "peak: the extremum of -ΔS_M of largest magnitude, with its sign "
         "(below zero:\n"
         "an inverse effect). FWHM: width at half the peak's magnitude, "
         "crossings\n"
         "interpolated linearly. RCP = |peak| × FWHM. RC = ∫|ΔS_M| dT "
         "between the two\n"
         "half-maximum temperatures. TEC(ΔT): largest mean of |ΔS_M| over a "
         "ΔT-wide\n"
         "window inside the data. n = d ln|ΔS_M| / d ln B against the next "
         "lower field,\n"
         "at this field's peak temperature.\n";
  if (anyBound) {
    out += "< >: the curve does not fall to half its peak within the data on "
           "that side;\n"
           "the end of the data is shown, and FWHM, RCP and RC are lower "
           "bounds.\n";
  }
  if (source.order != nullptr) {
    out += "The transition is first order when n exceeds " +
           widthText(kFirstOrderExponent) +
           " at a row inside that field's\n"
           "half-maximum range (n overshooting 2 marks it), else second "
           "order.\n";
  }
  if (source.universal != nullptr) {
    out += "Universal curve: theta = -1 and 1 where a field's curve falls to "
           "level × peak\n"
           "below and above it; spread: the largest difference of ΔS_M / peak "
           "between\n"
           "two fields at one theta.\n";
  }
  if (!notes.empty()) {
    out += "\nNotes:\n";
    for (const std::string& note : notes) {
      out += "  " + note + "\n";
    }
  }
  return out;
}

}  // namespace korvelin::report
