/*
 * Puts each layer's state back to that of a fresh process in one call; the store of earlier reads
 * is first emptied, then switched back into use.
 */
#include "entropy/run_state.h"

#include "entropy/read_set_store.h"
#include "recordio/console.h"
#include "recordio/file_names.h"
#include "recordio/free_form_reader.h"
#include "recordio/record_writer.h"
#include "recordio/units.h"

namespace korvelin::entropy {

void resetRunState() {
  recordio::resetUnitsForTesting();
  recordio::resetConsoleForTesting();
  recordio::resetArgumentCursorForTesting();
  recordio::resetReadStatementForTesting();
  recordio::resetWriteStatementForTesting();
  forgetReadSetsForTesting();
  useReadSetStoreForTesting(true);
}

}  // namespace korvelin::entropy
