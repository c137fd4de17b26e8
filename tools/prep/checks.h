// The findings of the check: what in an export korvelin misreads or
// leaves out, and what a conversion will need.
#pragma once

#include "analysis.h"
#include "export_file.h"

namespace prep {

/// Adds the findings about an analysed export to a.findings, problems
/// first, then warnings, then notes.
void addFindings(const ExportFile& file, Analysis& a);

}  // namespace prep
