#pragma once

#include <string>

#include "figures.h"
#include "result_table.h"
#include "scaling.h"

namespace korvelin::report {

/// Everything a written summary draws on.
struct SummarySource {
  std::string tableName;
  const ResultTable* table = nullptr;
  const ReportFigures* figures = nullptr;
  /// What the fields say together; the summary leaves a null one out.
  const OrderFinding* order = nullptr;
  const UniversalCollapse* universal = nullptr;
  std::string controlName;  ///< empty when no control file was read
  double mass = 0.0;        ///< g, from the control file
};

}  // namespace korvelin::report
