#pragma once

// The fixture of tests that run the program's layers on the operating
// system held in memory: each test starts as a fresh process would, with
// an empty folder and nothing connected, and the host is back afterwards.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/memory_os.h"
#include "support/run_harness.h"

namespace korvelin::testsupport {

class MemoryOsTest : public ::testing::Test {
 protected:
  void SetUp() override { useFreshMemoryOs(os); }

  void TearDown() override { useHostOs(); }

  /// The file's bytes; "(no file)" when there is none under the name.
  std::string readFile(std::string_view name) const {
    return os.contentOf(name).value_or("(no file)");
  }

  bool fileExists(std::string_view name) const {
    return os.find(name) != nullptr;
  }

  platform::MemoryOs os;
};

}  // namespace korvelin::testsupport
