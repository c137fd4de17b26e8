#include "both_at_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

namespace prep {
namespace {

// A thread start that fails as std::thread's does when the system has no
// thread to give.
const auto kNoThread = [](const auto&) -> std::thread {
  throw std::system_error(
      std::make_error_code(std::errc::resource_unavailable_try_again));
};
const auto kThread = [](const auto& body) { return std::thread(body); };

// What a run of both did: which ran, and the message of what it threw.
struct Outcome {
  bool firstRan = false;
  bool secondRan = false;
  std::string thrown;
};

template <typename Start>
Outcome runBoth(Start start, bool firstThrows, bool secondThrows) {
  Outcome outcome;
  std::atomic<bool> secondRan = false;
  try {
    bothAtOnceStartingWith(
        start,
        [&] {
          outcome.firstRan = true;
          if (firstThrows) {
            throw std::runtime_error("first");
          }
        },
        [&] {
          secondRan = true;
          if (secondThrows) {
            throw std::runtime_error("second");
          }
        });
  } catch (const std::exception& e) {
    outcome.thrown = e.what();
  }
  outcome.secondRan = secondRan;
  return outcome;
}

TEST(BothAtOnce, BothRunAndTheFirstFailureIsThrownWithOrWithoutAThread) {
  struct Case {
    bool firstThrows;
    bool secondThrows;
    const char* thrown;
  };

  const Case kCases[] = {
      {false, false, ""},
      {false, true, "second"},
      {true, false, "first"},
      {true, true, "first"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("first throws ") + (c.firstThrows ? "yes" : "no") +
                 ", second throws " + (c.secondThrows ? "yes" : "no"));
    const Outcome threaded = runBoth(kThread, c.firstThrows, c.secondThrows);
    EXPECT_TRUE(threaded.firstRan);
    EXPECT_TRUE(threaded.secondRan);
    EXPECT_EQ(threaded.thrown, c.thrown);

    // Without a thread the second is not started once the first failed:
    // its failure could not be the one thrown anyway.
    const Outcome alone = runBoth(kNoThread, c.firstThrows, c.secondThrows);
    EXPECT_TRUE(alone.firstRan);
    EXPECT_EQ(alone.secondRan, !c.firstThrows);
    EXPECT_EQ(alone.thrown, c.thrown);
  }
}

}  // namespace
}  // namespace prep
