// The findings of the check: what in an export korvelin misreads or
// leaves out, and what a conversion will need.
#pragma once

#include <vector>

#include "analysis.h"
#include "export_file.h"

namespace prep {

/// Adds the findings about an analysed export to a.findings, problems
/// first, then warnings, then notes.
void addFindings(const ExportFile& file, Analysis& a);

/// Adds the findings about the exports taken together, as one control file
/// names their isotherms by rising temperature: past the 100th, korvelin
/// reads none. Each file concerned gets the problem.
void addControlFileFindings(std::vector<Analysis>& files);

}  // namespace prep
