#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin::report {

/// Everything the program does with the world outside it. main.cpp hands it
/// the real files and streams; the fuzz target a folder held in memory, so
/// that it runs the very code the program runs.
class ProgramIo {
 public:
  virtual ~ProgramIo() = default;
  /// Appends the whole file at `path` to `bytes`; on failure returns the
  /// system's reason ("No such file or directory").
  virtual std::optional<std::string> readFile(const std::string& path,
                                              std::string& bytes) = 0;
  /// Puts `bytes` in the file at `path`, created or emptied first; on
  /// failure returns the system's reason.
  virtual std::optional<std::string> writeFile(const std::string& path,
                                               const std::string& bytes) = 0;
  /// Whether the two paths name one file, or would once it is made:
  /// "a.csv", "./a.csv", "d/../a.csv" and a link to it all do. A path that
  /// cannot be looked into names no file another names.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  virtual void standardOutput(std::string_view text) = 0;
  virtual void standardError(std::string_view text) = 0;
  /// Makes sure everything given to standardOutput has been written; on
  /// failure returns the system's reason.
  virtual std::optional<std::string> flushStandardOutput() = 0;
};

/// The whole of korvelin-report on the arguments after the program name;
/// returns the exit status: 0 done (warnings may have been printed), 1 an
/// input that cannot be read or is malformed or an output that cannot be
/// written, 2 a usage error. `version` is what --version shows.
[[nodiscard]] int runReportProgram(const std::vector<std::string>& args,
                                   std::string_view version, ProgramIo& io);

}  // namespace korvelin::report
