#include "point_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace prep {
namespace {

std::vector<int> linesOf(const PointList& list) {
  std::vector<int> lines;
  for (const Point& p : list) {
    lines.push_back(p.line);
  }
  return lines;
}

std::shared_ptr<const std::vector<Point>> storeOf(int count) {
  std::vector<Point> points;
  for (int k = 0; k < count; ++k) {
    points.push_back({100 + k, static_cast<std::uint32_t>(k), 10.0 * k,
                      300.0 + k, 0.5 * k});
  }
  return std::make_shared<const std::vector<Point>>(std::move(points));
}

// A share reads as the store's points at its positions, in order, through
// every way of reading it: runs of one, runs that end where the store ends,
// and positions that jump over a run of others.
TEST(PointList, ShareReadsTheStoresPointsAtItsPositions) {
  const auto store = storeOf(12);
  struct Case {
    const char* what;
    std::vector<std::size_t> positions;
  };
  const Case cases[] = {
      {"one run", {3, 4, 5, 6}},
      {"runs apart", {0, 1, 4, 5, 6, 9}},
      {"single points", {2, 7, 11}},
      {"the whole store", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"a run at the end", {1, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PointList list(store, c.positions);
    std::vector<int> expected;
    for (std::size_t at : c.positions) {
      expected.push_back((*store)[at].line);
    }
    EXPECT_EQ(linesOf(list), expected);
    ASSERT_EQ(list.size(), c.positions.size());
    EXPECT_FALSE(list.empty());
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_EQ(&list[i], &(*store)[c.positions[i]]) << "at " << i;
    }
    EXPECT_EQ(&list.front(), &(*store)[c.positions.front()]);
    EXPECT_EQ(&list.back(), &(*store)[c.positions.back()]);
  }
}

TEST(PointList, EmptyShareAndOwnPoints) {
  const PointList none(storeOf(3), {});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());

  const PointList own{{7, 0, 1.0, 2.0, 3.0}, {8, 1, 4.0, 5.0, 6.0}};
  EXPECT_EQ(linesOf(own), (std::vector<int>{7, 8}));
  EXPECT_EQ(own.back().moment, 6.0);
}

// Changing a share's points changes a copy of its own: the store, and
// every other share of it, read as before.
TEST(PointList, OwnCopiesOutOfTheStoreBeforeAChange) {
  const auto store = storeOf(6);
  PointList list(store, {1, 2, 4});
  const PointList other = list;  // shares as the original does
  std::vector<Point>& points = list.own();
  ASSERT_EQ(points.size(), 3u);
  for (Point& p : points) {
    p.field = -1.0;
  }
  EXPECT_EQ(linesOf(list), (std::vector<int>{101, 102, 104}));
  EXPECT_EQ(list[2].field, -1.0);
  EXPECT_EQ((*store)[4].field, 40.0);
  EXPECT_EQ(other[2].field, 40.0);
  EXPECT_EQ(&other[2], &(*store)[4]);
}

}  // namespace
}  // namespace prep
