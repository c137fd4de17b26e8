#include "entropy/isotherm_reader.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "entropy/read_set_store.h"
#include "recordio/free_form_reader.h"
#include "recordio/record_buffer.h"
#include "runtime/fp_policy.h"

namespace korvelin::entropy {
namespace {

using recordio::OutcomePolicy;
using recordio::ReadOutcome;

constexpr ReadOutcome kReadFailureOutcome = codeOf(IoCondition::kReadFailure);

constexpr std::size_t kStatementsPerSegment =
    ReadSetStore::kStatementsPerSegment;

SetPlaces placesOf(MeasurementBuffer& buffer, int j) {
  auto slot = static_cast<std::size_t>(j);
  return {buffer.ignored, buffer.field[slot], buffer.recordTemperature,
          buffer.moment[slot]};
}

SetRecord readSet(recordio::UnitNumber unit, const SetPlaces& places) {
  SetRecord record;
  record.outcome = recordio::beginRead(unit, "", OutcomePolicy::kAll);
  for (SetItem item : kSetItems) {
    if (record.outcome != 0) {
      break;
    }
    const SetPlace place = placeOf(item);
    float& variable = places[place];
    record.outcome = recordio::readReal(variable);
    if (recordio::lastItemAssigned()) {
      record.received.receive(place, variable);
    }
  }
  if (record.outcome == 0) {
    record.outcome = recordio::endRead();
  }
  return record;
}

SetObserver* observer = nullptr;  // none in the program

// The statements of one open of a file: stored segments passed over where
// they hold nothing for the wanted temperature, read again from the file
// where they may; past the stored ones, read from the file and stored as
// they go.
class SetSource {
 public:
  SetSource(recordio::UnitNumber number, float wanted)
      : number_(number), wanted_(wanted) {
    unit_ = recordio::connectedUnit(number);
    if (unit_ == nullptr || !unit_->hasIdentity) {
      return;
    }
    std::optional<platform::FileStamp> stamp = recordio::unitStamp(*unit_);
    if (!stamp) {
      return;
    }
    store_ = readSetStore();
    if (store_ == nullptr) {
      return;
    }
    store_->describe(unit_->identity, *stamp);
    recording_ = true;
  }

  SetRecord next(const SetPlaces& places) {
    if (store_ == nullptr) {
      noteStart();
      return readSet(number_, places);
    }
    while (readAgainLeft_ == 0 && segment_ < store_->size()) {
      const Segment& segment = store_->take(segment_++);
      if (segment.holdsNoneFor(wanted_, places[SetPlace::kTemperature])) {
        // The variables as reading its sets would leave them, none kept.
        segment.last.applyTo(places);
        resumeAt(segment.end);
        continue;
      }
      resumeAt(segment.start);
      readAgainLeft_ = kStatementsPerSegment;
    }
    if (readAgainLeft_ > 0) {
      --readAgainLeft_;
      moveToResumePoint();
      noteStart();
      return readSet(number_, places);
    }
    moveToResumePoint();
    noteStart();
    SetRecord record = readSet(number_, places);
    if (recording_) {
      record_(record);
    }
    return record;
  }

  /// Where the last statement began: after the runs passed over, not where
  /// the unit stood before them. Kept only for an observer.
  std::uint64_t start() const { return start_; }

 private:
  void noteStart() {
    if (observer != nullptr) {
      start_ = recordio::readPosition(*recordio::connectedUnit(number_));
    }
  }

  // Where the file must be read from next, once a statement is read; until
  // then the unit stays where it was (a segment passed over moves nothing).
  void resumeAt(std::uint64_t position) {
    resumePoint_ = position;
    mustResume_ = true;
  }

  void moveToResumePoint() {
    if (mustResume_ && recordio::readPosition(*unit_) != resumePoint_) {
      recordio::resumeReadingAt(*unit_, resumePoint_);
    }
    mustResume_ = false;
  }

  // Only statements that end before the end of the file are kept, so that
  // reading can always resume inside the file; one that cannot be kept
  // ends the recording for this open, and an unfinished segment is let go.
  void record_(const SetRecord& record) {
    const std::uint64_t position = recordio::readPosition(*unit_);
    if (record.outcome < 0 || record.outcome == kReadFailureOutcome ||
        position >= store_->fileSize() || store_->full()) {
      recording_ = false;
      return;
    }
    if (pendingCount_ == 0) {
      pending_ = Segment{};
      pending_.start = store_->end();
    }
    pending_.add(record);
    if (++pendingCount_ == kStatementsPerSegment) {
      pending_.end = position;
      store_->append(pending_);
      segment_ = store_->size();
      pendingCount_ = 0;
    }
  }

  recordio::UnitNumber number_;
  float wanted_;
  recordio::Unit* unit_ = nullptr;
  ReadSetStore* store_ = nullptr;  // none: every statement from the file
  bool recording_ = false;
  std::size_t segment_ = 0;        // the next stored segment
  std::size_t readAgainLeft_ = 0;  // statements of a segment read again
  bool mustResume_ = false;
  std::uint64_t resumePoint_ = 0;
  Segment pending_;
  std::size_t pendingCount_ = 0;
  std::uint64_t start_ = 0;
};

void tellObserver(recordio::UnitNumber unit, std::uint64_t start,
                  ReadOutcome outcome, const SetPlaces& places, int point) {
  SetObservation set;
  set.start = start;
  set.end = recordio::readPosition(*recordio::connectedUnit(unit));
  set.outcome = outcome;
  set.field = places[SetPlace::kField];
  set.temperature = places[SetPlace::kTemperature];
  set.moment = places[SetPlace::kMoment];
  set.point = point;
  observer->observe(set);
}

// One wanted temperature's side of the reading: where the next statement's
// values land (the slot of the next point) and which sets become points.
class PointTaker {
 public:
  PointTaker(float wanted, MeasurementBuffer& buffer)
      : wanted_(wanted), buffer_(&buffer) {}

  bool full() const { return next_ >= kMaxPoints; }

  /// The point the next accepted set becomes; the points kept so far.
  std::int32_t next() const { return next_; }

  SetPlaces places() const { return placesOf(*buffer_, next_); }

  /// Whether a statement with `outcome`, its values in places(), is a point.
  bool accepts(ReadOutcome outcome) const {
    return outcome == 0 &&
           !outsideTolerance(buffer_->recordTemperature, wanted_);
  }

  /// Keeps the accepted set as the next point, its field in tesla.
  void keep() {
    auto slot = static_cast<std::size_t>(next_);
    // 99.9999977648... Oe: the tolerance as stored, times 10000 in double.
    if (std::fabs(static_cast<double>(buffer_->field[slot])) <
        static_cast<double>(kFieldTolerance) * 10000.0) {
      buffer_->moment[slot] = 0.0f;
      buffer_->field[slot] = 0.0f;
    }
    buffer_->field[slot] = fp::store(static_cast<double>(buffer_->field[slot]) *
                                     static_cast<double>(kTeslaPerOersted));
    ++next_;
  }

 private:
  float wanted_;
  MeasurementBuffer* buffer_;
  std::int32_t next_ = 0;
};

// A failed system read uses up nothing, so repeating the read would never
// end: the run stops with the failure instead.
[[noreturn]] void raiseReadFailure(recordio::UnitNumber unit) {
  recordio::Unit* u = recordio::connectedUnit(unit);
  raiseIo(IoCondition::kReadFailure, StatementKind::kRead,
          u != nullptr ? u->name() : std::string_view());
}

}  // namespace

void readIsotherm(recordio::UnitNumber unit, float wantedTemperature,
                  MeasurementBuffer& buffer) {
  SetSource source(unit, wantedTemperature);
  PointTaker taker(wantedTemperature, buffer);
  while (!taker.full()) {
    const SetPlaces places = taker.places();
    const ReadOutcome outcome = source.next(places).outcome;
    const bool accepted = taker.accepts(outcome);
    if (observer != nullptr) {
      tellObserver(unit, source.start(), outcome, places,
                   accepted ? taker.next() : -1);
    }
    if (outcome < 0) {
      break;
    }
    if (outcome == kReadFailureOutcome) {
      raiseReadFailure(unit);
    }
    if (accepted) {
      taker.keep();
    }
  }
  buffer.pointCount = taker.next();
}

SetObservation StatementRead::observation(std::size_t i) const {
  const MeasurementBuffer& buffer = buffers[i];
  const auto slot = static_cast<std::size_t>(slots[i]);
  SetObservation set;
  set.start = start;
  set.end = end;
  set.outcome = outcome;
  set.field = buffer.field[slot];
  set.temperature = buffer.recordTemperature;
  set.moment = buffer.moment[slot];
  set.point = points[i];
  return set;
}

void readIsotherms(recordio::UnitNumber unit, std::span<const float> wanted,
                   std::span<MeasurementBuffer> buffers,
                   StatementObserver* statementObserver) {
  std::vector<PointTaker> takers;
  takers.reserve(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    takers.emplace_back(wanted[i], buffers[i]);
    buffers[i].pointCount = 0;
  }
  std::vector<std::int32_t> points(wanted.size(), -1);
  std::vector<std::int32_t> slots(wanted.size(), 0);
  // A statement's values land in scratch places first; what it received
  // then goes to each reading's own places, as if it had read them there.
  MeasurementBuffer scratch;
  const SetPlaces scratchPlaces = placesOf(scratch, 0);
  std::size_t reading = 0;
  for (const PointTaker& taker : takers) {
    reading += taker.full() ? 0u : 1u;
  }
  while (reading > 0) {
    recordio::Unit* u = recordio::connectedUnit(unit);
    const std::uint64_t start =
        u != nullptr ? recordio::readPosition(*u) : std::uint64_t{0};
    const SetRecord record = readSet(unit, scratchPlaces);
    for (std::size_t i = 0; i < takers.size(); ++i) {
      PointTaker& taker = takers[i];
      if (taker.full()) {
        points[i] = StatementRead::kNotReading;
        continue;
      }
      record.received.applyTo(taker.places());
      slots[i] = taker.next();
      points[i] = taker.accepts(record.outcome) ? taker.next() : -1;
    }
    if (statementObserver != nullptr) {
      StatementRead read{start, 0, record.outcome, points, slots, buffers};
      u = recordio::connectedUnit(unit);
      read.end = u != nullptr ? recordio::readPosition(*u) : start;
      statementObserver->observe(read);
    }
    if (record.outcome < 0) {
      break;
    }
    if (record.outcome == kReadFailureOutcome) {
      raiseReadFailure(unit);
    }
    for (std::size_t i = 0; i < takers.size(); ++i) {
      if (points[i] >= 0) {
        takers[i].keep();
        buffers[i].pointCount = takers[i].next();
        reading -= takers[i].full() ? 1u : 0u;
      }
    }
  }
}

void observeReadSets(SetObserver* installed) { observer = installed; }

}  // namespace korvelin::entropy
