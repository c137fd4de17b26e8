/*
 * Turns computed figures into CSV text. formatCsvSummary writes a header and one record per table
 * column; the two long-form writers emit one record per point. All of them build records through
 * csvRecord, which quotes each field as needed and ends every record with CRLF. Numbers go through
 * machineNumber, and a figure that does not exist becomes an empty field. In the summary, each row
 * pushes as many fields as the header has, so its columns stay aligned.
 */
#include "csv_summary.h"

#include <vector>

#include "number_text.h"

namespace korvelin::report {
namespace {

constexpr const char* kEntropyUnit = "J·kg⁻¹·K⁻¹";
constexpr const char* kEnergyUnit = "J·kg⁻¹";

// Picks the wording from the two inData flags; any case other than exact reports a lower bound and
// names the side or sides cut off.
std::string widthKind(const HalfMaximum& half) {
  if (half.exact()) {
    return "exact";
  }
  if (!half.cold.inData && !half.hot.inData) {
    return "lower bound: both crossings outside the data";
  }
  return half.cold.inData ? "lower bound: hot crossing above the data"
                          : "lower bound: cold crossing below the data";
}

// A field containing a comma, quote, CR or LF is wrapped in quotes with each inner quote doubled,
// so a"b becomes "a""b"; any other field is written as is.
std::string csvQuoted(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') {
      out += '"';
    }
  }
  return out + "\"";
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) {
      line += ',';
    }
    line += csvQuoted(fields[k]);
  }
  // CRLF ends every record, including the last one.
  return line + "\r\n";
}

}  // namespace

std::string formatCsvSummary(const SummarySource& source) {
  const ReportFigures& figures = *source.figures;
  std::vector<std::string> header = {
      "B (T)",
      std::string("peak (") + kEntropyUnit + ")",
      "T_peak (K)",
      "T_half_cold (K)",
      "T_half_hot (K)",
      "FWHM (K)",
      std::string("RCP (") + kEnergyUnit + ")",
      std::string("RC (") + kEnergyUnit + ")",
      "width"};
  // Two columns per requested width, in tecWidths order; each row matches them because f.tec holds
  // one entry per width.
  for (double w : figures.tecWidths) {
    header.push_back("TEC(" + widthText(w) + " K) (" + kEntropyUnit + ")");
    header.push_back("TEC(" + widthText(w) + " K) centre (K)");
  }
  for (const char* name :
       {"n", "n lower field (T)", "n temperature (K)", "cells used",
        "cells missing"}) {
    header.push_back(name);
  }

  std::string out = csvRecord(header);
  for (const FieldFigures& f : figures.fields) {
    std::vector<std::string> row;
    row.push_back(f.field ? machineNumber(*f.field) : "");
    row.push_back(f.peak ? machineNumber(f.peak->value) : "");
    row.push_back(f.peak ? machineNumber(f.peak->temperature) : "");
    if (f.halfMaximum) {
      const HalfMaximum& half = *f.halfMaximum;
      // A crossing outside the data stays empty, while FWHM, RCP and RC are still written as lower
      // bounds.
      row.push_back(half.cold.inData ? machineNumber(half.cold.temperature)
                                     : "");
      row.push_back(half.hot.inData ? machineNumber(half.hot.temperature) : "");
      row.push_back(machineNumber(half.width()));
      row.push_back(machineNumber(f.rcp));
      row.push_back(machineNumber(f.rc));
      row.push_back(widthKind(half));
    } else {
      // Six empty fields stand for both crossings, FWHM, RCP, RC and width, so that the TEC and n
      // columns keep their places.
      row.insert(row.end(), 6, "");
    }
    for (const std::optional<Tec>& tec : f.tec) {
      row.push_back(tec ? machineNumber(tec->value) : "");
      row.push_back(tec ? machineNumber(tec->centre) : "");
    }
    if (f.exponent) {
      row.push_back(machineNumber(f.exponent->value));
      row.push_back(machineNumber(f.exponent->lowerField));
      row.push_back(machineNumber(f.exponent->temperature));
    } else {
      row.insert(row.end(), 3, "");
    }
    // The two counts are written as plain integers.
    row.push_back(std::to_string(f.cellsUsed));
    row.push_back(std::to_string(f.cellsMissing));
    out += csvRecord(row);
  }
  return out;
}

std::string formatExponentCsv(const ReportFigures& figures) {
  std::string out = csvRecord({"T (K)", "B (T)", "n"});
  for (const FieldFigures& f : figures.fields) {
    if (!f.exponents) {
      continue;
    }
    const ExponentCurve& n = *f.exponents;
    for (std::size_t k = 0; k < n.temperatures.size(); ++k) {
      // exponents is set only for known positive fields, so *f.field is present here.
      out += csvRecord({machineNumber(n.temperatures[k]),
                        machineNumber(*f.field),
                        n.values[k] ? machineNumber(*n.values[k]) : ""});
    }
  }
  return out;
}

std::string formatUniversalCsv(const UniversalCollapse& collapse,
                               const ReportFigures& figures) {
  std::string out = csvRecord({"B (T)", "theta", "ratio"});
  for (const UniversalCurve& u : collapse.curves) {
    // u.column indexes the figures' fields; a field hidden by the heading leaves B empty in each
    // of its records.
    const std::optional<double>& field = figures.fields[u.column].field;
    for (std::size_t k = 0; k < u.ratios.size(); ++k) {
      out += csvRecord({field ? machineNumber(*field) : "",
                        u.thetas[k] ? machineNumber(*u.thetas[k]) : "",
                        machineNumber(u.ratios[k])});
    }
  }
  return out;
}

}  // namespace korvelin::report
