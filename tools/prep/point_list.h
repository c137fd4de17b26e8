// A measurement of an export, and the list of them an isotherm holds. An
// isotherm found in an export names its measurements within the export's
// one list of them, so that a measurement is held once however many
// isotherms and readings look at it: on a large export the measurements
// are most of what is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace prep {

/// A measurement of the export in korvelin's units: oersted, kelvin, emu.
struct Point {
  int line = 0;
  std::uint32_t row = 0;  // index of its row in the ExportFile
  double field = 0.0;
  double temperature = 0.0;
  double moment = 0.0;
};

/// A run of consecutive positions in a shared list of points, and how many
/// points of the share come before it.
struct PointRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t before = 0;
};

/// Points in order, read like a std::vector<Point>: either a share of a
/// list held elsewhere (runs of consecutive positions in it, the list kept
/// alive by every share), or points of its own. Copies share as the
/// original does; own() turns a share into points of its own, to change.
class PointList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Point;
    using difference_type = std::ptrdiff_t;
    using pointer = const Point*;
    using reference = const Point&;

    const_iterator() = default;

    reference operator*() const { return *at_; }

    pointer operator->() const { return at_; }

    const_iterator& operator++() {
      // The runs are in order and apart: a run's end is never the start of
      // a later one, so `at_` alone tells iterators apart.
      if (++at_ == runEnd_ && run_ != lastRun_) {
        ++run_;
        at_ = base_ + run_->first;
        runEnd_ = at_ + run_->count;
      }
      return *this;
    }

    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }

    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }

   private:
    friend class PointList;

    const Point* at_ = nullptr;
    const Point* runEnd_ = nullptr;
    const Point* base_ = nullptr;
    const PointRun* run_ = nullptr;
    const PointRun* lastRun_ = nullptr;
  };

  PointList() = default;

  PointList(std::initializer_list<Point> points) : own_(points) {}

  /// Points of its own.
  PointList(std::vector<Point> points) : own_(std::move(points)) {}

  /// The points of `store` at `positions` (ascending, each below the size
  /// of the store).
  PointList(std::shared_ptr<const std::vector<Point>> store,
            const std::vector<std::size_t>& positions);

  std::size_t size() const { return shared() ? size_ : own_.size(); }

  bool empty() const { return size() == 0; }

  const Point& operator[](std::size_t i) const;

  const Point& front() const { return (*this)[0]; }

  const Point& back() const { return (*this)[size() - 1]; }

  const_iterator begin() const;
  const_iterator end() const;

  /// The points as its own, copied out of the list shared until then, for
  /// changing them.
  std::vector<Point>& own();

 private:
  bool shared() const { return store_ != nullptr; }

  std::vector<Point> own_;
  std::shared_ptr<const std::vector<Point>> store_;
  std::vector<PointRun> runs_;
  std::size_t size_ = 0;
};

}  // namespace prep
