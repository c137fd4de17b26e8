// The check's two outputs: an aligned text report for people and JSON for
// programs. Both list the same facts.
#pragma once

#include <ostream>
#include <vector>

#include "analysis.h"

namespace prep {

/// One section per file analysed, one per file that could not be read
/// (`unread`), then a summary line that counts both.
void writeTextReport(std::ostream& out, const std::vector<Analysis>& files,
                     const std::vector<PrepError>& unread);

/// {"files": [...], "unread": [{"path", "line", "error"}...], "problems":
/// N, "warnings": N}; numbers in oersted, kelvin and emu, line numbers
/// 1-based (0: the file as a whole), column numbers as korvelin counts
/// values (1-based).
void writeJsonReport(std::ostream& out, const std::vector<Analysis>& files,
                     const std::vector<PrepError>& unread);

}  // namespace prep
