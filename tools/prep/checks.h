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

/// Adds the note on a SAMPLE_SIZE that gives a prism's edges and, when a
/// correction is asked for, the largest one: at the point of the largest
/// moment. A correction that cannot be had (--density without a mass)
/// becomes a warning.
void addDemagnetisationFindings(Analysis& a, const DemagOptions& options);

/// Adds, for the temperature sweeps of the exports taken together as
/// --from-temperature-sweeps takes them by default: each sweep that covers
/// less than the others (isotherms beyond it leave its field out), both
/// directions measured, or why the route would refuse them.
void addSweepFindings(std::vector<Analysis>& files);

}  // namespace prep
