#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "entropy/storage.h"
#include "platform/os.h"
#include "recordio/free_form_reader.h"

namespace korvelin::entropy {

/// Whether a set at `temperature` is too far from `wanted` to be kept. The
/// reader and the summaries of the store must judge alike.
inline bool outsideTolerance(float temperature, float wanted) {
  const double offset =
      static_cast<double>(temperature) - static_cast<double>(wanted);
  return std::fabs(offset) > static_cast<double>(kTemperatureTolerance);
}

/// The items of one set, in the order the isotherm reader's statement reads
/// them.
enum class SetItem : std::uint8_t {
  kFirstIgnored,
  kSecondIgnored,
  kField,
  kTemperature,
  kMoment,
};

inline constexpr std::array<SetItem, 5> kSetItems = {
    SetItem::kFirstIgnored, SetItem::kSecondIgnored, SetItem::kField,
    SetItem::kTemperature, SetItem::kMoment};

/// Where the items of a set land: both ignored items in one place, then the
/// field, the temperature and the moment of the current point.
enum class SetPlace : std::uint8_t { kIgnored, kField, kTemperature, kMoment };

inline constexpr std::size_t kSetPlaces = 4;

/// The place an item lands in.
constexpr SetPlace placeOf(SetItem item) {
  switch (item) {
  case SetItem::kFirstIgnored:
  case SetItem::kSecondIgnored: return SetPlace::kIgnored;
  case SetItem::kField: return SetPlace::kField;
  case SetItem::kTemperature: return SetPlace::kTemperature;
  case SetItem::kMoment: return SetPlace::kMoment;
  }
  return SetPlace::kIgnored;
}

/// The variables of the point being read, by place.
class SetPlaces {
 public:
  SetPlaces(float& ignored, float& field, float& temperature, float& moment)
      : places_{&ignored, &field, &temperature, &moment} {}

  float& operator[](SetPlace place) const {
    return *places_[static_cast<std::size_t>(place)];
  }

 private:
  std::array<float*, kSetPlaces> places_;
};

/// What each place received last, if anything.
struct Received {
  std::uint8_t places = 0;  ///< bit p: place p received values[p]
  std::array<float, kSetPlaces> values{};

  void receive(SetPlace place, float value) {
    const auto p = static_cast<std::size_t>(place);
    values[p] = value;
    places = static_cast<std::uint8_t>(places | (1u << p));
  }

  bool has(SetPlace place) const {
    return (places & (1u << static_cast<std::size_t>(place))) != 0;
  }

  /// Takes what `later` received over what was received before it.
  void update(const Received& later);

  /// Leaves the variables as receiving the values again would.
  void applyTo(const SetPlaces& target) const;
};

/// What one five-value statement did: its outcome and what it stored.
struct SetRecord {
  recordio::ReadOutcome outcome = 0;
  Received received;
};

/// A run of consecutive statements of a file, summarised so that a later
/// open can pass over it without reading it again.
struct Segment {
  std::uint64_t start = 0;       ///< where its first statement starts
  std::uint64_t end = 0;         ///< where the statement after its last starts
  Received last;                 ///< what each place received last
  float lowest = 0.0f;           ///< the temperatures its successful sets were
  float highest = 0.0f;          ///< judged on, where the segment gave them
  bool judgedOwn = false;        ///< a success judged on its own temperature
  bool judgedIncoming = false;   ///< one judged on the temperature held before
  bool judgedUnordered = false;  ///< one judged on a NaN

  /// Adds the next statement of the run.
  void add(const SetRecord& record);

  /// Whether no set of the run can be kept for `wanted`, given the
  /// temperature held when the run starts.
  bool holdsNoneFor(float wanted, float heldBefore) const;
};

/// Segments of the file read last, for later opens of the same unchanged
/// file: fixed storage, filled in file order.
class ReadSetStore {
 public:
  /// Statements per segment.
  static constexpr std::size_t kStatementsPerSegment = 64;
  /// Segments held; a longer file is read as usual past them.
  static constexpr std::size_t kCapacity = 4096;

  /// Makes the store describe this content of this file: what it holds is
  /// kept when it describes them already, and dropped otherwise.
  void describe(const platform::FileIdentity& identity,
                const platform::FileStamp& stamp);

  /// The size of the file described.
  std::uint64_t fileSize() const { return stamp_.size; }

  std::size_t size() const { return count_; }

  bool full() const { return count_ == kCapacity; }

  /// Where the statement after the last stored segment starts (0: none).
  std::uint64_t end() const {
    return count_ == 0 ? 0 : segments_[count_ - 1].end;
  }

  /// The i-th segment, taken by an open instead of reading it again.
  const Segment& take(std::size_t i) {
    consulted_ = true;
    return segments_[i];
  }

  /// Appends the segment that follows the last one; not when full().
  void append(const Segment& segment) { segments_[count_++] = segment; }

  /// Drops every segment and the record of consultations.
  void forget();

  /// Whether an open took a segment since the last forget().
  bool consulted() const { return consulted_; }

 private:
  bool valid_ = false;
  bool touched_ = false;
  bool consulted_ = false;
  platform::FileIdentity identity_;
  platform::FileStamp stamp_;
  std::size_t count_ = 0;
  std::array<Segment, kCapacity> segments_;
};

/// The run's store, or nullptr while a test has turned it off.
ReadSetStore* readSetStore();

}  // namespace korvelin::entropy

namespace korvelin::entropy {

/// Drops what earlier opens of a file left for later ones, for tests.
void forgetReadSetsForTesting();

/// Turns off (and on again) what earlier opens leave for later ones, so
/// that a test can compare with reading every open afresh.
void useReadSetStoreForTesting(bool inUse);

/// Whether an open took anything from the store since the last forget.
bool readSetStoreConsultedForTesting();

}  // namespace korvelin::entropy
