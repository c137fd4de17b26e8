#pragma once

// For the few tests that need the host's own file system: a fresh,
// empty folder that is the working directory while the object lives, and
// is removed with everything in it afterwards.

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace korvelin::testsupport {

class ScratchFolder {
 public:
  ScratchFolder() : previous_(std::filesystem::current_path()) {
    std::random_device entropy;
    path_ = std::filesystem::temp_directory_path() /
            ("korvelin-test-" + std::to_string(entropy()));
    if (!std::filesystem::create_directory(path_)) {
      throw std::runtime_error("cannot make " + path_.string());
    }
    std::filesystem::current_path(path_);
  }

  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace korvelin::testsupport
