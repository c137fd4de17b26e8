/*
 * Runs the entropy program: reads the control file's header, then for each listed temperature
 * reads its isotherm from the file named next in the control file and extracts the branch, and
 * finally writes the result table to KORVELIN.dat. The control unit stays open across the list,
 * while the isotherm unit is opened and closed once per file.
 */
#include "entropy/driver.h"

#include <string_view>

#include "entropy/branch.h"
#include "entropy/control_file.h"
#include "entropy/isotherm_reader.h"
#include "entropy/progress_log.h"
#include "entropy/result_table.h"
#include "recordio/units.h"

namespace korvelin::entropy {
namespace {

constexpr recordio::UnitNumber kTableUnit = 11;
constexpr std::string_view kTableFile = "KORVELIN.dat";

}  // namespace

void runEntropyProgram(Computation& computation) {
  RunParameters& p = computation.parameters;
  recordio::openUnit(kControlUnit, kControlFileName);
  readControlHeader(kControlUnit, p);

  int handled = 0;
  while (handled < kMaxTemperatures) {
    const auto i = static_cast<std::size_t>(handled);
    if (!readControlTemperature(kControlUnit, p.temperatures[i])) {
      break;
    }
    readControlFileName(kControlUnit, p);
    logFileAnnounced(p, p.temperatures[i]);
    recordio::openUnit(kIsothermUnit, {p.fileName.data(), p.fileName.size()});
    logFileOpened(p);
    readIsotherm(kIsothermUnit, p.temperatures[i], computation.measurements);
    recordio::closeUnit(kIsothermUnit);
    logPointsCounted(computation.measurements.pointCount);
    // The next file's reading overwrites computation.measurements, so the branch is copied into
    // isotherms[i] before the loop goes on.
    extractBranch(computation.measurements, p.sweepDirection, p.temperatures[i],
                  computation.isotherms[i]);
    ++handled;
  }
  recordio::closeUnit(kControlUnit);
  p.temperatureCount = handled;
  logListFinished(p.temperatureCount);

  recordio::openUnit(kTableUnit, kTableFile);
  writeResultTable(kTableUnit, computation);
  recordio::closeUnit(kTableUnit);
}

}  // namespace korvelin::entropy
