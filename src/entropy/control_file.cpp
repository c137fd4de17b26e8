/*
 * Reads the control file's values, each group by its own free-form read statement: the header's
 * mass, field count with sweep direction, and target fields, then one temperature or one
 * 50-character file name per call.
 */
#include "entropy/control_file.h"

#include "recordio/free_form_reader.h"
#include "recordio/run_error.h"

namespace korvelin::entropy {

using recordio::OutcomePolicy;

void readControlHeader(recordio::UnitNumber unit, RunParameters& p) {
  recordio::beginRead(unit, "", OutcomePolicy::kNone);
  recordio::readReal(p.mass);
  recordio::endRead();

  recordio::beginRead(unit, "", OutcomePolicy::kNone);
  recordio::readInteger(p.fieldCount);
  recordio::readInteger(p.sweepDirection);
  recordio::endRead();

  // The field list has room for 20 values; more would be written past it.
  if (p.fieldCount > kMaxFields) {
    raiseIo(IoCondition::kFieldCountTooLarge, StatementKind::kRead,
            kControlFileName);
  }

  recordio::beginRead(unit, "", OutcomePolicy::kNone);
  for (int j = 0; j < p.fieldCount; ++j) {
    recordio::readReal(p.targetFields[static_cast<std::size_t>(j)]);
  }
  recordio::endRead();
}

bool readControlTemperature(recordio::UnitNumber unit, float& temperature) {
  recordio::beginRead(unit, "", OutcomePolicy::kEndOfFileOnly);
  recordio::ReadOutcome outcome = recordio::readReal(temperature);
  // endRead runs only once a value was read; at the end of the file the nonzero outcome of
  // readReal is returned as false.
  if (outcome == 0) {
    outcome = recordio::endRead();
  }
  return outcome == 0;
}

void readControlFileName(recordio::UnitNumber unit, RunParameters& p) {
  recordio::beginRead(unit, "(A50)", OutcomePolicy::kNone);
  recordio::readText(p.fileName);
  recordio::endRead();
}

}  // namespace korvelin::entropy
