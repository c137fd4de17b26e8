// korvelin-report: figures of merit and plots from a korvelin result table.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      return std::strerror(errno);
    }
    char buffer[65536];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      bytes.append(buffer, count);
    }
    int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) {
      return std::strerror(error);
    }
    return std::nullopt;
  }

  std::optional<std::string> writeFile(const std::string& path,
                                       const std::string& bytes) override {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      return std::strerror(errno);
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written) {
      written = false;
      error = errno;
    }
    if (!written) {
      return std::strerror(error);
    }
    return std::nullopt;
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
