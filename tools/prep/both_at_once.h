#pragma once

#include <exception>
#include <thread>

namespace prep {

/// Runs `second` on a thread of its own while `first` runs on this one; an
/// exception of either is thrown here once both are done (the first's when
/// both throw).
template <typename First, typename Second>
void bothAtOnce(First&& first, Second&& second) {
  std::exception_ptr failure;
  std::thread helper([&] {
    try {
      second();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  try {
    first();
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace prep
