#include "entropy/reading_probe.h"

#include <algorithm>
#include <span>
#include <utility>

#include "entropy/branch.h"
#include "entropy/control_file.h"
#include "entropy/run_state.h"
#include "platform/memory_os.h"
#include "platform/os.h"
#include "recordio/units.h"
#include "recordio/value_conversion.h"

namespace korvelin::entropy {
namespace {

// The name the isotherm is opened under in memory. It appears only in the
// text of a run-time error, and no error can name it: reads from memory do
// not fail.
constexpr std::string_view kIsothermName = "isotherm.dat";

// One file in a folder held in memory, installed as the operating system
// for as long as the sandbox lives, with the program's state fresh before
// and after: a companion may ask many times, and the program's own units
// and console must never see what an earlier question left.
class Sandbox {
 public:
  Sandbox(std::string_view name, std::string_view bytes)
      : previous_(platform::os()) {
    resetRunState();
    memory_.reset();
    memory_.setStandardInput("", true);
    memory_.addFile(name, bytes);
    platform::installOs(memory_);
  }

  ~Sandbox() {
    resetRunState();
    platform::installOs(previous_);
  }

  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

 private:
  platform::Os& previous_;
  platform::MemoryOs memory_;
};

// The operating system in use, but for one name that stands for a path
// given by the caller: korvelin's rules for names (devices, length, blanks)
// are for the names a control file holds, not for the companion's own.
class OneNameOs final : public platform::Os {
 public:
  OneNameOs(platform::Os& host, std::string_view name, std::string path)
      : host_(host), name_(name), path_(std::move(path)) {}

  bool exists(std::string_view name) override {
    return host_.exists(mapped(name));
  }
  platform::OpenResult createExclusive(std::string_view name,
                                       platform::Access access) override {
    return host_.createExclusive(mapped(name), access);
  }
  platform::OpenResult openExisting(std::string_view name,
                                    platform::Access access) override {
    return host_.openExisting(mapped(name), access);
  }
  platform::OpenResult openDevice(std::string_view name,
                                  platform::Access access) override {
    return host_.openDevice(mapped(name), access);
  }
  platform::TransferResult readAt(platform::FileHandle file,
                                  std::uint64_t offset,
                                  std::span<char> buffer) override {
    return host_.readAt(file, offset, buffer);
  }
  platform::TransferResult writeAt(platform::FileHandle file,
                                   std::uint64_t offset,
                                   std::span<const char> bytes) override {
    return host_.writeAt(file, offset, bytes);
  }
  std::optional<std::uint64_t> fileSize(platform::FileHandle file) override {
    return host_.fileSize(file);
  }
  platform::SysError setEnd(platform::FileHandle file,
                            std::uint64_t offset) override {
    return host_.setEnd(file, offset);
  }
  platform::SysError close(platform::FileHandle file) override {
    return host_.close(file);
  }
  std::optional<platform::FileIdentity> identity(
      platform::FileHandle file) override {
    return host_.identity(file);
  }
  std::optional<platform::FileIdentity> identityOf(
      std::string_view name) override {
    return host_.identityOf(mapped(name));
  }
  std::optional<platform::FileStamp> stamp(platform::FileHandle file) override {
    return host_.stamp(file);
  }
  // Nothing of the run reaches the console: a probe has no one to talk to.
  platform::TransferResult readStandardInput(std::span<char>) override {
    return {0, platform::SysError::kNone};
  }
  platform::TransferResult writeStandard(platform::StandardStream,
                                         std::span<const char> bytes) override {
    return {bytes.size(), platform::SysError::kNone};
  }
  bool standardInputIsCharacterDevice() override { return false; }
  bool standardOutputIsTerminal() override { return false; }
  const std::vector<std::string>& arguments() override { return arguments_; }
  std::optional<std::string> environment(std::string_view) override {
    return std::nullopt;
  }
  std::optional<int> runCommand(std::string_view) override {
    return std::nullopt;
  }
  [[noreturn]] void exitProcess(int status) override {
    platform::installOs(host_);
    platform::exitProcess(status);
  }

 private:
  std::string_view mapped(std::string_view name) const {
    return name == name_ ? std::string_view(path_) : name;
  }

  platform::Os& host_;
  std::string_view name_;
  std::string path_;
  std::vector<std::string> arguments_;
};

class SetRecorder final : public SetObserver {
 public:
  explicit SetRecorder(std::vector<SetObservation>& sets) : sets_(sets) {
    observeReadSets(this);
  }
  ~SetRecorder() { observeReadSets(nullptr); }

  SetRecorder(const SetRecorder&) = delete;
  SetRecorder& operator=(const SetRecorder&) = delete;

  void observe(const SetObservation& set) override { sets_.push_back(set); }

 private:
  std::vector<SetObservation>& sets_;
};

std::string withoutPadding(const std::array<char, kFileNameLength>& name) {
  std::string_view text(name.data(), name.size());
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(0, last == std::string_view::npos ? 0
                                                                   : last + 1));
}

}  // namespace

ControlReading probeControlFile(std::string_view bytes) {
  ControlReading reading;
  RunParameters& p = reading.parameters;
  Sandbox sandbox(kControlFileName, bytes);
  try {
    recordio::openUnit(kControlUnit, kControlFileName);
    readControlHeader(kControlUnit, p);
    while (p.temperatureCount < kMaxTemperatures) {
      const auto i = static_cast<std::size_t>(p.temperatureCount);
      if (!readControlTemperature(kControlUnit, p.temperatures[i])) {
        break;
      }
      readControlFileName(kControlUnit, p);
      reading.fileNames.push_back(withoutPadding(p.fileName));
      ++p.temperatureCount;
    }
    recordio::closeUnit(kControlUnit);
  } catch (const RunError& error) {
    reading.error = error;
  }
  return reading;
}

IsothermReading probeIsotherm(std::string_view bytes, float wantedTemperature) {
  IsothermReading reading;
  Sandbox sandbox(kIsothermName, bytes);
  SetRecorder recorder(reading.sets);
  try {
    recordio::openUnit(kIsothermUnit, kIsothermName);
    readIsotherm(kIsothermUnit, wantedTemperature, reading.measurements);
    recordio::closeUnit(kIsothermUnit);
    extractBranch(reading.measurements, 1, wantedTemperature, reading.rising);
    extractBranch(reading.measurements, -1, wantedTemperature,
                  reading.falling);
  } catch (const RunError& error) {
    reading.error = error;
    reading.measurements.pointCount = static_cast<std::int32_t>(
        std::count_if(reading.sets.begin(), reading.sets.end(),
                      [](const SetObservation& set) { return set.point >= 0; }));
  }
  return reading;
}

namespace {

class StatementForwarder final : public StatementObserver {
 public:
  explicit StatementForwarder(IsothermFileObserver& to) : to_(to) {}
  void observe(const StatementRead& read) override { to_.observe(read); }

 private:
  IsothermFileObserver& to_;
};

// Reads the isotherm file of the given name, opened through the operating
// system in use, once for all temperatures, and hands each its reading.
void readForAll(const std::vector<float>& temperatures,
                IsothermFileObserver& observer) {
  std::vector<MeasurementBuffer> buffers(temperatures.size());
  std::optional<RunError> error;
  try {
    recordio::openUnit(kIsothermUnit, kIsothermName);
    StatementForwarder forwarder(observer);
    readIsotherms(kIsothermUnit, temperatures, buffers, &forwarder);
    recordio::closeUnit(kIsothermUnit);
  } catch (const RunError& failure) {
    error = failure;
  }
  for (std::size_t i = 0; i < temperatures.size(); ++i) {
    IsothermReading reading;
    reading.measurements = buffers[i];
    // A reading that had its points before the failure is whole.
    if (error && reading.measurements.pointCount < kMaxPoints) {
      reading.error = error;
    } else {
      extractBranch(reading.measurements, 1, temperatures[i], reading.rising);
      extractBranch(reading.measurements, -1, temperatures[i],
                    reading.falling);
    }
    observer.finish(i, std::move(reading));
  }
}

}  // namespace

void probeIsothermFile(const std::string& path,
                       const std::vector<float>& temperatures,
                       IsothermFileObserver& observer) {
  // Put back however the observer leaves: it may throw.
  struct Restore {
    platform::Os& previous;
    ~Restore() {
      resetRunState();
      platform::installOs(previous);
    }
  } restore{platform::os()};
  OneNameOs files(restore.previous, kIsothermName, path);
  resetRunState();
  platform::installOs(files);
  readForAll(temperatures, observer);
}

void probeIsotherms(std::string_view bytes,
                    const std::vector<float>& temperatures,
                    IsothermFileObserver& observer) {
  Sandbox sandbox(kIsothermName, bytes);
  readForAll(temperatures, observer);
}

const IsothermBranch& IsothermReading::branchFor(
    std::int32_t sweepDirection) const {
  static const IsothermBranch kNone{};
  return sweepDirection > 0 ? rising : sweepDirection < 0 ? falling : kNone;
}

std::optional<float> probeReal(std::string_view text) {
  const recordio::Conversion<float> converted = recordio::convertReal(text);
  if (converted.error) {
    return std::nullopt;
  }
  return converted.value;
}

std::string reportLine(const RunError& error) {
  std::string line;
  for (char c : error.reportText()) {
    if (c == '\n') {
      line += line.empty() ? "" : " ";
    } else if (c != '\r') {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

}  // namespace korvelin::entropy
