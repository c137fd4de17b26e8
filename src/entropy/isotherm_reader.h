#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

class ValuesInFlight;

/// One statement of readIsotherms, as the reading for each wanted
/// temperature saw it.
struct StatementRead {
  /// In `points`: the reading for that temperature had already ended.
  static constexpr std::int32_t kNotReading = -2;

  std::uint64_t start = 0;  ///< file offset where the statement began
  std::uint64_t end = 0;    ///< file offset where the unit stood after it
  std::int32_t outcome = 0;
  /// Per wanted temperature: the point the set became (0-based), -1 when
  /// it was read but not kept, or kNotReading.
  std::span<const std::int32_t> points;
  std::span<const std::int32_t> slots;  ///< the slot its values went to
  std::span<const MeasurementBuffer> buffers;
  /// The values the statements have left that the buffers of the readings
  /// still going on do not hold yet (nullptr: the buffers hold them all).
  const ValuesInFlight* inFlight = nullptr;

  /// What readIsotherm's observer is told of this statement when it reads
  /// for temperature `i` alone; only while that reading goes on.
  SetObservation observation(std::size_t i) const;
};

/// Told of every statement readIsotherms issues.
class StatementObserver {
 public:
  virtual void observe(const StatementRead& read) = 0;

 protected:
  ~StatementObserver() = default;
};

/// Reads the isotherm file connected to `unit` once for each of `wanted`,
/// each statement read once: every buffer ends as readIsotherm leaves it
/// for its temperature on an open of the same unchanged file, without an
/// earlier open's help. Reading stops at end of file or once each has 100
/// points. Raises F6500 when the system fails a read; a buffer's pointCount
/// then holds the points kept so far. For companions that ask what
/// korvelin reads at many temperatures from one export.
void readIsotherms(recordio::UnitNumber unit, std::span<const float> wanted,
                   std::span<MeasurementBuffer> buffers,
                   StatementObserver* observer);

/// Installs the observer of later reads (nullptr: none, as in the program).
/// The reader itself does the same with and without one.
void observeReadSets(SetObserver* observer);

}  // namespace korvelin::entropy
