#include "entropy/isotherm_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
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

// What the statements of readIsotherms received, held once for all the
// readings still going on instead of put into each one's buffer as it
// comes: every such reading receives every statement, so its buffer holds,
// in each place, the value the last statement to receive it gave, if any;
// in its current slot only if that statement came after the slot's last
// kept point. A reading's buffer is brought up to date when it keeps a
// point, when it ends, and when the reading stops.
class ValuesInFlight {
 public:
  explicit ValuesInFlight(std::size_t readings) : keptAt_(readings, 0) {}

  void take(const Received& received) {
    ++statement_;
    for (std::size_t p = 0; p < kSetPlaces; ++p) {
      if ((received.places & (1u << p)) != 0) {
        values_[p] = received.values[p];
        receivedAt_[p] = statement_;
      }
    }
  }

  /// The temperature every reading still going on holds, if one has been
  /// received.
  std::optional<float> temperature() const {
    return given(SetPlace::kTemperature, 0)
               ? std::optional<float>(at(SetPlace::kTemperature))
               : std::nullopt;
  }

  /// The value reading `i` holds in `place`; `held` is its buffer's.
  float value(std::size_t i, SetPlace place, float held) const {
    return given(place, slotPlace(place) ? keptAt_[i] : 0) ? at(place) : held;
  }

  /// Brings the buffer of reading `i` up to date, its current slot `slot`.
  void settle(std::size_t i, MeasurementBuffer& buffer,
              std::size_t slot) const {
    buffer.ignored = value(i, SetPlace::kIgnored, buffer.ignored);
    buffer.recordTemperature =
        value(i, SetPlace::kTemperature, buffer.recordTemperature);
    buffer.field[slot] = value(i, SetPlace::kField, buffer.field[slot]);
    buffer.moment[slot] = value(i, SetPlace::kMoment, buffer.moment[slot]);
  }

  /// Reading `i` has kept a point: its next slot holds nothing yet.
  void kept(std::size_t i) { keptAt_[i] = statement_; }

 private:
  static bool slotPlace(SetPlace place) {
    return place == SetPlace::kField || place == SetPlace::kMoment;
  }

  bool given(SetPlace place, std::uint64_t after) const {
    return receivedAt_[static_cast<std::size_t>(place)] > after;
  }

  float at(SetPlace place) const {
    return values_[static_cast<std::size_t>(place)];
  }

  std::uint64_t statement_ = 0;
  std::array<float, kSetPlaces> values_{};
  std::array<std::uint64_t, kSetPlaces> receivedAt_{};  // 0: never
  std::vector<std::uint64_t> keptAt_;  // per reading; 0: none kept
};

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
  if (inFlight != nullptr && points[i] != kNotReading) {
    set.field = inFlight->value(i, SetPlace::kField, set.field);
    set.temperature =
        inFlight->value(i, SetPlace::kTemperature, set.temperature);
    set.moment = inFlight->value(i, SetPlace::kMoment, set.moment);
  }
  set.point = points[i];
  return set;
}

namespace {

// The readings, in order of their wanted temperatures, that accept a set
// judged on `temperature`: those whose wanted temperature lies within the
// tolerance of it, a run of neighbours in that order. The offset is
// computed as outsideTolerance computes it, and moves one way with the
// wanted temperature, so the run's ends are found by halving.
std::pair<std::size_t, std::size_t> acceptingRun(
    const std::vector<std::size_t>& order, std::span<const float> wanted,
    float temperature) {
  const auto offset = [&](std::size_t i) {
    return static_cast<double>(temperature) - static_cast<double>(wanted[i]);
  };
  const double tolerance = static_cast<double>(kTemperatureTolerance);
  const auto below = std::partition_point(
      order.begin(), order.end(),
      [&](std::size_t i) { return offset(i) > tolerance; });
  const auto above = std::partition_point(
      below, order.end(),
      [&](std::size_t i) { return offset(i) >= -tolerance; });
  return {static_cast<std::size_t>(below - order.begin()),
          static_cast<std::size_t>(above - order.begin())};
}

}  // namespace

void readIsotherms(recordio::UnitNumber unit, std::span<const float> wanted,
                   std::span<MeasurementBuffer> buffers,
                   StatementObserver* statementObserver) {
  std::vector<PointTaker> takers;
  takers.reserve(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    takers.emplace_back(wanted[i], buffers[i]);
    buffers[i].pointCount = 0;
  }
  // Judged by halving where the wanted temperatures can be ordered and the
  // one held is finite (an infinite one is within the tolerance of an
  // infinite wanted one: the offset is a NaN); otherwise each is asked.
  const bool anyNaN = std::any_of(wanted.begin(), wanted.end(),
                                  [](float w) { return std::isnan(w); });
  std::vector<std::size_t> order(wanted.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  if (!anyNaN) {
    // Equal wanted temperatures keep their order (no stable_sort: it takes
    // a buffer of its own that a program replacing operator new may not
    // give back alike).
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return wanted[a] < wanted[b] || (wanted[a] == wanted[b] && a < b);
    });
  }
  // Per reading, as the statement in hand left it: the point the set became
  // (-1 not kept, kNotReading once the reading has ended), and its slot.
  std::vector<std::int32_t> points(wanted.size(), -1);
  std::vector<std::int32_t> slots(wanted.size(), 0);
  std::vector<std::size_t> accepted;
  ValuesInFlight inFlight(wanted.size());
  // A statement's values land in scratch places first; what it received
  // then goes to the readings, as if each had read them in its own places.
  MeasurementBuffer scratch;
  const SetPlaces scratchPlaces = placesOf(scratch, 0);
  std::size_t reading = wanted.size();
  const auto settleAll = [&] {
    for (std::size_t i = 0; i < takers.size(); ++i) {
      if (!takers[i].full()) {
        inFlight.settle(i, buffers[i],
                        static_cast<std::size_t>(takers[i].next()));
      }
    }
  };
  try {
    while (reading > 0) {
      recordio::Unit* u = recordio::connectedUnit(unit);
      const std::uint64_t start =
          u != nullptr ? recordio::readPosition(*u) : std::uint64_t{0};
      const SetRecord record = readSet(unit, scratchPlaces);
      inFlight.take(record.received);
      accepted.clear();
      if (record.outcome == 0) {
        const std::optional<float> held = inFlight.temperature();
        if (held && std::isfinite(*held) && !anyNaN) {
          const auto [from, to] = acceptingRun(order, wanted, *held);
          for (std::size_t k = from; k < to; ++k) {
            accepted.push_back(order[k]);
          }
        } else {
          for (std::size_t i = 0; i < takers.size(); ++i) {
            const float t = held ? *held : buffers[i].recordTemperature;
            if (!outsideTolerance(t, wanted[i])) {
              accepted.push_back(i);
            }
          }
        }
        std::erase_if(accepted,
                      [&](std::size_t i) { return takers[i].full(); });
        std::sort(accepted.begin(), accepted.end());
        for (std::size_t i : accepted) {
          points[i] = takers[i].next();
        }
      }
      if (statementObserver != nullptr) {
        StatementRead read{start, 0, record.outcome, points, slots, buffers};
        read.inFlight = &inFlight;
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
      for (std::size_t i : accepted) {
        PointTaker& taker = takers[i];
        inFlight.settle(i, buffers[i], static_cast<std::size_t>(taker.next()));
        taker.keep();
        inFlight.kept(i);
        buffers[i].pointCount = taker.next();
        if (taker.full()) {
          points[i] = StatementRead::kNotReading;
          --reading;
        } else {
          points[i] = -1;
          slots[i] = taker.next();
        }
      }
    }
  } catch (...) {
    settleAll();
    throw;
  }
  settleAll();
}

void observeReadSets(SetObserver* installed) { observer = installed; }

}  // namespace korvelin::entropy
