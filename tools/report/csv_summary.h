#pragma once

#include <string>

#include "summary_source.h"

namespace korvelin::report {

/// The same figures for programs: RFC 4180 CSV, one record per target field,
/// units in the header names, full precision, an empty field where a figure
/// does not exist. FWHM, RCP and RC are filled in also when they are only
/// lower bounds; the "width" column says which.
[[nodiscard]] std::string formatCsvSummary(const SummarySource& source);

/// n(T, B) in long form, RFC 4180 like the figures: the columns "T (K)",
/// "B (T)" and "n", one record per row of the table and field that has a
/// lower field, fields in column order and temperatures rising; n is empty
/// where it cannot be formed (a cell missing or zero, or of the other sign).
[[nodiscard]] std::string formatExponentCsv(const ReportFigures& figures);

/// The universal curve in long form: the columns "B (T)", "theta" and
/// "ratio", one record per cell of every field whose peak is not zero,
/// fields in column order and temperatures rising; theta is empty on a side
/// whose reference temperature lies outside the data, B for a field the
/// heading hides.
[[nodiscard]] std::string formatUniversalCsv(const UniversalCollapse& collapse,
                                             const ReportFigures& figures);

}  // namespace korvelin::report
