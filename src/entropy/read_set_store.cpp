#include "entropy/read_set_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Exports often hold every isotherm of a study in one file, named in the
// control file once per temperature: each open then reads the file again
// from its start, up to the wanted isotherm. What a run of statements does
// depends on the bytes alone (an item either receives a value or keeps
// what it held), so an earlier open of an unchanged file leaves behind a
// summary of each run of kStatementsPerSegment statements it read: what
// each place received last, and the temperatures its successful sets were
// judged on. A later open passes over a segment none of whose sets can be
// within the tolerance of its temperature by taking that summary instead
// of reading and converting the bytes again; a segment that may hold one
// is read again from the file. A file counts as unchanged while its
// identity and stamp (size, modification and status-change times) are the
// same. The capacity is fixed: a longer file is read as usual past it.

namespace korvelin::entropy {
namespace {

ReadSetStore store;
bool storeInUse = true;  // off only in tests, to compare with

}  // namespace

void Received::update(const Received& later) {
  for (std::size_t p = 0; p < kSetPlaces; ++p) {
    if ((later.places & (1u << p)) != 0) {
      values[p] = later.values[p];
    }
  }
  places = static_cast<std::uint8_t>(places | later.places);
}

void Received::applyTo(const SetPlaces& target) const {
  for (std::size_t p = 0; p < kSetPlaces; ++p) {
    if ((places & (1u << p)) != 0) {
      target[static_cast<SetPlace>(p)] = values[p];
    }
  }
}

void Segment::add(const SetRecord& record) {
  last.update(record.received);
  if (record.outcome != 0) {
    return;
  }
  // A set is judged on whatever the temperature variable holds after it:
  // its own value, the last one this segment gave, or (when the segment
  // gave none yet) the one held when the segment started.
  if (!last.has(SetPlace::kTemperature)) {
    judgedIncoming = true;
    return;
  }
  const float temperature =
      last.values[static_cast<std::size_t>(SetPlace::kTemperature)];
  if (std::isnan(temperature)) {
    judgedUnordered = true;
  } else if (!judgedOwn) {
    lowest = highest = temperature;
    judgedOwn = true;
  } else {
    lowest = std::min(lowest, temperature);
    highest = std::max(highest, temperature);
  }
}

// The offsets of the sets judged on the segment's own temperatures lie
// between those of its lowest and highest (a rounded difference keeps the
// order), so both ends being on the same side outside the tolerance rules
// them all out.
bool Segment::holdsNoneFor(float wanted, float heldBefore) const {
  if (judgedUnordered) {
    return false;  // never outside the tolerance, and in no order
  }
  if (judgedIncoming && !outsideTolerance(heldBefore, wanted)) {
    return false;
  }
  if (!judgedOwn) {
    return true;
  }
  const double tolerance = static_cast<double>(kTemperatureTolerance);
  const double wantedValue = static_cast<double>(wanted);
  return static_cast<double>(highest) - wantedValue < -tolerance ||
         static_cast<double>(lowest) - wantedValue > tolerance;
}

void ReadSetStore::describe(const platform::FileIdentity& identity,
                            const platform::FileStamp& stamp) {
  // The segments' pages are written before their first use, so that the
  // program's memory is the same whether an export fills the store or not.
  if (!touched_) {
    std::memset(static_cast<void*>(segments_.data()), 0, sizeof(segments_));
    touched_ = true;
  }
  if (!valid_ || !(identity_ == identity) || !(stamp_ == stamp)) {
    valid_ = true;
    identity_ = identity;
    stamp_ = stamp;
    count_ = 0;
  }
}

void ReadSetStore::forget() {
  valid_ = false;
  count_ = 0;
  consulted_ = false;
}

ReadSetStore* readSetStore() { return storeInUse ? &store : nullptr; }

void forgetReadSetsForTesting() { store.forget(); }

void useReadSetStoreForTesting(bool inUse) { storeInUse = inUse; }

bool readSetStoreConsultedForTesting() { return store.consulted(); }

}  // namespace korvelin::entropy
