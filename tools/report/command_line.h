#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvelin::report {

/// What the command line asks for.
struct Options {
  std::string table = "KORVELIN.dat";
  std::string control;    ///< empty: the control file is not read
  std::string csv;        ///< empty: no CSV
  std::string svg;        ///< empty: no curve plot
  std::string svgFields;  ///< empty: no field plot
  std::string exponentCsv;    ///< empty: no n(T) CSV
  std::string svgExponent;    ///< empty: no n(T) plot
  std::string universalCsv;   ///< empty: no universal-curve CSV
  std::string svgUniversal;   ///< empty: no universal-curve plot
  /// The fraction of the peak that fixes the universal curve's reference
  /// temperatures, 0 < level < 1.
  double universalLevel = 0.5;
  bool help = false;
  bool version = false;
};

/// A command line that cannot be carried out; the program exits with 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Parses the arguments after the program name. Options take their value as
/// the next argument or after "=" ("--csv out.csv", "--csv=out.csv"); "--"
/// ends the options. Throws UsageError for an unknown option, a missing or
/// empty value, a level that is not a number strictly between 0 and 1, a
/// second table, and an output that would overwrite an input or another
/// output.
[[nodiscard]] Options parseCommandLine(const std::vector<std::string>& args);

/// Whether two paths name one file.
using SameFile = std::function<bool(const std::string&, const std::string&)>;

/// Throws UsageError when an output is the table, the control file or
/// another output, as `same` tells. parseCommandLine checks the names as
/// they are written; the program checks again with the file system, which
/// also knows "./KORVELIN.dat" and a link to it for the table.
void checkOutputsApart(const Options& options, const SameFile& same);

/// The text of --help.
[[nodiscard]] std::string helpText();

}  // namespace korvelin::report
