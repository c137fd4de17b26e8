#pragma once

#include "entropy/storage.h"
#include "recordio/units.h"

namespace korvelin::entropy {

/// The unit each isotherm file is read on.
inline constexpr recordio::UnitNumber kIsothermUnit = 12;

/// Reads the isotherm file connected to `unit` as sets of five values
/// (ignored, ignored, field in oersted, temperature, moment), keeping the
/// sets within the tolerance of `wantedTemperature`, until end of file or
/// 100 points. Unreadable values are passed over one at a time. Raises
/// F6500 when the system fails a read.
void readIsotherm(recordio::UnitNumber unit, float wantedTemperature,
                  MeasurementBuffer& buffer);

/// One five-value read statement of readIsotherm, as an observer sees it.
struct SetObservation {
  std::uint64_t start = 0;  ///< file offset where the statement began
  std::uint64_t end = 0;    ///< file offset where the unit stood after it
  /// 0 success, -1 end of file, else the condition's code (e.g. 6504).
  std::int32_t outcome = 0;
  float field = 0.0f;  ///< the slots after the statement; oersted as read
  float temperature = 0.0f;
  float moment = 0.0f;
  std::int32_t point = -1;  ///< the point it was accepted as (0-based), or -1
};

/// Told of every statement readIsotherm issues while it is installed (but
/// for runs of statements that an earlier open of the same unchanged file
/// let it pass over without reading them).
class SetObserver {
 public:
  virtual void observe(const SetObservation& set) = 0;

 protected:
  ~SetObserver() = default;
};

/// Installs the observer of later reads (nullptr: none, as in the program).
/// The reader itself does the same with and without one.
void observeReadSets(SetObserver* observer);

}  // namespace korvelin::entropy
