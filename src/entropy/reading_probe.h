#pragma once

// What korvelin makes of given bytes, asked of korvelin's own code: the
// companion programs hand a file's content to these calls instead of
// modelling the reading rules a second time. Each call runs the program's
// reads over an operating system held in memory, puts the program's state
// (units, console, what earlier opens left) back to that of a fresh run
// before and after, and reinstalls the operating system that was in use.
// Console output of the run is dropped; a run-time error that would end
// the program is returned instead. Not for use while the program itself
// runs in the same process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entropy/isotherm_reader.h"
#include "entropy/storage.h"
#include "recordio/run_error.h"

namespace korvelin::entropy {

/// What korvelin reads from a control file.
struct ControlReading {
  /// Mass, field count, sweep direction, target fields, and the
  /// temperatures read (temperatureCount of them); fileName is unused.
  RunParameters parameters;
  /// The file name of each temperature, without the blanks that pad it to
  /// 50 characters. A blank name stays empty: korvelin would ask for it.
  std::vector<std::string> fileNames;
  /// The run-time error that ends korvelin's reading, if any; what was read
  /// before it is kept above.
  std::optional<RunError> error;
};

/// Reads `bytes` as korvelin reads KORVELIN.inp: the three header records,
/// then temperature and file-name pairs until end of file or the 100th.
/// Only the control file is read; the isotherm files are not opened.
ControlReading probeControlFile(std::string_view bytes);

/// What korvelin reads from one isotherm file for one temperature.
struct IsothermReading {
  /// The accepted points (field in tesla, moment as read) and their count,
  /// as for the first file of a run: the slots start at zero.
  MeasurementBuffer measurements;
  /// The branch kept with a positive and with a negative sweep direction
  /// (after it is turned to run from low to high field magnitude).
  IsothermBranch rising;
  IsothermBranch falling;
  /// Every read statement in file order; offsets are into `bytes`.
  std::vector<SetObservation> sets;
  /// A run-time error that ends the reading (none for bytes in memory,
  /// whose reads cannot fail).
  std::optional<RunError> error;

  /// The branch kept for a sweep direction: only its sign counts, and 0
  /// keeps nothing.
  const IsothermBranch& branchFor(std::int32_t sweepDirection) const;
};

/// Reads `bytes` with korvelin's isotherm reader for `wantedTemperature`
/// (as korvelin holds it, a float) and extracts both branches.
IsothermReading probeIsotherm(std::string_view bytes, float wantedTemperature);

/// Told of what korvelin reads from one isotherm file at many temperatures
/// (probeIsothermFile, probeIsotherms).
class IsothermFileObserver {
 public:
  /// Every read statement once, in file order, with what it was for each
  /// temperature still being read; offsets are into the file.
  virtual void observe(const StatementRead& read) = 0;
  /// The reading for temperature `index`, once the file is read; its
  /// `sets` stay empty (they went to observe).
  virtual void finish(std::size_t index, IsothermReading reading) = 0;

 protected:
  ~IsothermFileObserver() = default;
};

/// Reads the disk file at `path` with korvelin's isotherm reader for each
/// of `temperatures`, as one run does when a control file names the same
/// export for each of them, but with each statement read once: through the
/// operating system in use, in the program's block size. The path is
/// opened as given, whatever korvelin's rules for names would make of it.
/// The program's state is fresh before and after. A failed open, or a
/// failed read before a temperature has its 100 points, is that reading's
/// error.
void probeIsothermFile(const std::string& path,
                       const std::vector<float>& temperatures,
                       IsothermFileObserver& observer);

/// The same for `bytes` held in memory.
void probeIsotherms(std::string_view bytes,
                    const std::vector<float>& temperatures,
                    IsothermFileObserver& observer);

/// The real korvelin stores for one value of a record: `text` is the value
/// alone, as its scanner hands it over ("-1.5E+03", no separators). Nothing
/// when korvelin rejects it. A companion writing numbers for korvelin asks
/// this whether a text gives the float it means.
std::optional<float> probeReal(std::string_view text);

/// The report korvelin writes for a run-time error, on one line:
/// "run-time error F6103: READ(KORVELIN.inp) - invalid real value".
std::string reportLine(const RunError& error);

}  // namespace korvelin::entropy
