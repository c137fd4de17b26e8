/*
 * Implements the two forms of a PointList. A share keeps the store plus runs of consecutive
 * positions, each run carrying the count of points before it. An own list is a plain vector, and
 * shared() tells the two forms apart by whether store_ is set.
 */
#include "point_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace prep {

PointList::PointList(std::shared_ptr<const std::vector<Point>> store,
                     const std::vector<std::size_t>& positions) {
  // With no positions store_ stays null, so the list reads as an empty own list and begin and end
  // never touch runs_.
  if (positions.empty()) {
    return;  // nothing shared: an empty list of its own
  }
  // Positions are kept in 32 bits, as a point's row is.
  if (store->size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("more points than a share can name");
  }
  // Positions {0,1,4,5,6,9} give the runs (first 0, count 2, before 0), (4, 3, 2) and (9, 1, 5).
  for (const std::size_t at : positions) {
    const auto position = static_cast<std::uint32_t>(at);
    if (!runs_.empty() &&
        runs_.back().first + runs_.back().count == position) {
      ++runs_.back().count;
    } else {
      runs_.push_back({position, 1, static_cast<std::uint32_t>(size_)});
    }
    ++size_;
  }
  // An isotherm measured in one stretch is one run; the room reserved for
  // more goes.
  runs_.shrink_to_fit();
  store_ = std::move(store);
}

const Point& PointList::operator[](std::size_t i) const {
  if (!shared()) {
    return own_[i];
  }
  // The first run whose before exceeds i is one past the run that holds i. The first run's before
  // is 0, so for any i below size the step back stays in range. With the runs above, i = 3 lands
  // in (4, 3, 2) at store position 5.
  const auto run = std::upper_bound(
      runs_.begin(), runs_.end(), i,
      [](std::size_t at, const PointRun& r) { return at < r.before; });
  const PointRun& r = *(run - 1);
  return (*store_)[r.first + (i - r.before)];
}

PointList::const_iterator PointList::begin() const {
  const_iterator it;
  if (!shared()) {
    it.at_ = own_.data();
    return it;
  }
  it.base_ = store_->data();
  it.run_ = runs_.data();
  // lastRun_ keeps ++ from leaving the last run, so iteration stops at that run's end, the same
  // pointer end() builds.
  it.lastRun_ = runs_.data() + runs_.size() - 1;
  it.at_ = it.base_ + it.run_->first;
  it.runEnd_ = it.at_ + it.run_->count;
  return it;
}

PointList::const_iterator PointList::end() const {
  const_iterator it;
  if (!shared()) {
    it.at_ = own_.data() + own_.size();
    return it;
  }
  const PointRun& last = runs_.back();
  it.at_ = store_->data() + last.first + last.count;
  return it;
}

// After the copy, store_ is dropped so that size() and reading use own_. Other copies of the list
// still hold the store.
std::vector<Point>& PointList::own() {
  if (shared()) {
    std::vector<Point> copy;
    copy.reserve(size_);
    for (const Point& p : *this) {
      copy.push_back(p);
    }
    own_ = std::move(copy);
    store_.reset();
    runs_.clear();
    runs_.shrink_to_fit();
    size_ = 0;
  }
  return own_;
}

}  // namespace prep
