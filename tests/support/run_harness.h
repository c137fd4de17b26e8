#pragma once

// What the tests and the fuzz targets share to run the program's layers on
// the operating system held in memory: a fresh start, as for a new process,
// and the capture of what a call wrote and how it ended.

#include <cstddef>
#include <optional>
#include <string>

#include "entropy/run_state.h"
#include "platform/memory_os.h"
#include "platform/os.h"
#include "recordio/run_error.h"

namespace korvelin::testsupport {

/// Starts afresh, as a new process would: the run's state is reset (units
/// connected so far are let go through the services in use), the fake
/// forgets its files, streams, faults and records, and is installed.
inline void useFreshMemoryOs(platform::MemoryOs& os) {
  entropy::resetRunState();
  os.reset();
  platform::installOs(os);
}

/// Resets the run's state and puts the host's services back.
inline void useHostOs() {
  entropy::resetRunState();
  platform::installOs(platform::hostOs(0, nullptr));
}

/// How a call ended and what it wrote.
struct RunCapture {
  /// The exit status, when the call ended the process.
  std::optional<int> status;
  /// The report of a condition the call raised and left unhandled ("" for
  /// none): the bytes the top of the run would write to standard error.
  std::string report;
  /// What the call wrote to standard output and to standard error.
  std::string output;
  std::string error;
};

/// Runs `body` on the fake installed as `os`, catching the process exit and
/// a raised condition.
template <typename Body>
RunCapture captureRun(platform::MemoryOs& os, Body&& body) {
  const std::size_t outputBefore = os.standardOutput.size();
  const std::size_t errorBefore = os.standardError.size();
  RunCapture capture;
  try {
    body();
  } catch (const platform::ProcessExit& exit) {
    capture.status = exit.status;
  } catch (const RunError& error) {
    capture.report = error.reportText();
  }
  // A body that cleared a stream has all of what is there now.
  auto since = [](const std::string& stream, std::size_t before) {
    return before <= stream.size() ? stream.substr(before) : stream;
  };
  capture.output = since(os.standardOutput, outputBefore);
  capture.error = since(os.standardError, errorBefore);
  return capture;
}

}  // namespace korvelin::testsupport
