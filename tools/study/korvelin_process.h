// korvelin as a separate process: the very program a user runs by hand, so
// that the study's table is the table a user would get.
#pragma once

#include <optional>
#include <string>

namespace korvelin::study {

/// The path of the running program, or "" when the system cannot say.
[[nodiscard]] std::string runningProgramPath();

/// The korvelin to run: the executable file `korvelin` in the folder of
/// `programPath` (korvelin-study's own path) first, then the first one in
/// the folders of `searchPath` (a PATH value; an empty entry is the working
/// folder, as for the shell). nullopt when there is none.
[[nodiscard]] std::optional<std::string> findKorvelin(
    const std::string& programPath, const std::string& searchPath);

/// How a run ended.
struct ProcessEnd {
  /// Why the program could not be started (empty when it was).
  std::string startFailure;
  /// The exit status when it exited, else -1.
  int exitStatus = -1;
  /// The signal that ended it, else 0.
  int signal = 0;
};

/// Runs `program` without arguments in `folder`, standard input from the
/// null device (every pause reads an empty reply), standard output and
/// standard error both into `logPath` (created or emptied), and waits for
/// it.
[[nodiscard]] ProcessEnd runInFolder(const std::string& program,
                                     const std::string& folder,
                                     const std::string& logPath);

}  // namespace korvelin::study
