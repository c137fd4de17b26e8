#include "entropy/reading_probe.h"

#include <algorithm>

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
