// korvelin-report: figures of merit and plots from a korvelin result table.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "program.h"

#ifndef KORVELIN_VERSION
#  define KORVELIN_VERSION "unknown"
#endif

namespace {

// The real files and the process's standard streams.
class StdioProgramIo final : public korvelin::report::ProgramIo {
 public:
  std::optional<std::string> readFile(const std::string& path,
                                      std::string& bytes) override {
    return korvelin::report::readFileBytes(path, bytes);
  }

  std::optional<std::string> writeFile(const std::string& path,
                                       const std::string& bytes) override {
    return korvelin::report::writeFileBytes(path, bytes);
  }

  bool sameFile(const std::string& a, const std::string& b) override {
    namespace fs = std::filesystem;
    // Two files that exist: one device and inode, whatever the links.
    std::error_code error;
    if (fs::equivalent(a, b, error)) {
      return true;
    }
    if (!error) {
      return false;  // one exists and the other does not
    }
    // Neither exists yet: the same place once the folders' links are
    // followed and "." and ".." taken out.
    // Absolute first: "a.csv" has no part that exists, so it would stay
    // as it is, while "./a.csv" would become the folder's real path.
    auto place = [](const std::string& path, std::error_code& failure) {
      fs::path absolute = fs::absolute(path, failure);
      return failure ? absolute : fs::weakly_canonical(absolute, failure);
    };
    std::error_code errorA;
    std::error_code errorB;
    const fs::path placeA = place(a, errorA);
    const fs::path placeB = place(b, errorB);
    return !errorA && !errorB && placeA == placeB;
  }

  void standardOutput(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }

  void standardError(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }

  std::optional<std::string> flushStandardOutput() override {
    if (std::fflush(stdout) != 0) {
      return std::strerror(errno);
    }
    return std::nullopt;
  }
};

}  // namespace

int main(int argc, char** argv) {
  StdioProgramIo io;
  return korvelin::report::runReportProgram(
      std::vector<std::string>(argv + 1, argv + argc), KORVELIN_VERSION, io);
}
