#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace prep {

/// Runs `second` on a thread that `start` makes for it while `first` runs
/// on this one; an exception of either is thrown here once both are done
/// (the first's when both throw). Where no thread can be started (a limit
/// on processes or on memory, as in a tight container), the two run one
/// after the other on this thread: the same answer, later, instead of
/// none. `start` takes a callable and returns the std::thread running it.
template <typename Start, typename First, typename Second>
void bothAtOnceStartingWith(Start&& start, First&& first, Second&& second) {
  std::exception_ptr failure;
  const auto runSecond = [&] {
    try {
      second();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  std::thread helper;
  try {
    helper = start(runSecond);
  } catch (const std::system_error&) {
    // No second thread: `second` runs below, after `first`.
  }
  try {
    first();
  } catch (...) {
    if (helper.joinable()) {
      helper.join();
    }
    throw;
  }
  if (helper.joinable()) {
    helper.join();
  } else {
    runSecond();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

/// bothAtOnceStartingWith on a std::thread of the system's.
template <typename First, typename Second>
void bothAtOnce(First&& first, Second&& second) {
  bothAtOnceStartingWith([](const auto& body) { return std::thread(body); },
                         std::forward<First>(first),
                         std::forward<Second>(second));
}

}  // namespace prep
