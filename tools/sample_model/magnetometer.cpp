#include "magnetometer.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "mean_field_sample.h"

namespace korvelin::sample {
namespace {

constexpr double kTemperatureJitter = 0.05;  // K
constexpr double kFieldJitter = 0.8;         // Oe
constexpr double kRelativeNoise = 1.0e-4;
constexpr double kNoiseFloor = 2.0e-6;  // emu

constexpr const char* kInstrumentTitles[] = {
    "Comment",
    "Time Stamp (sec)",
    "Magnetic Field (Oe)",
    "Temperature (K)",
    "Moment (emu)",
    "M. Std. Err. (emu)",
    "Transport Action",
    "Averaging Time (sec)",
    "Frequency (Hz)",
    "Peak Amplitude (mm)",
    "Center Position (mm)",
    "Coil Signal (mV)",
    "Coil Signal Std. Err. (mV)",
    "Range (mV)",
    "Min. Temperature (K)",
    "Max. Temperature (K)",
    "Min. Field (Oe)",
    "Max. Field (Oe)",
    "Mass (grams)",
    "Motor Lag (deg)",
    "Motor Current (amps)",
    "Motor Temp. (C)",
    "Chamber Temp. (K)",
    "Chamber Pressure (torr)",
    "Temp. Status (code)",
    "Field Status (code)",
    "Chamber Status (code)",
    "Moment per Mass (emu per gram)",
};

// The rows of the large benchmark cases are built from millions of cells,
// so the common case formats into the stack; a value too long for it (none
// the instrument writes) is formatted again at its full length rather than
// cut.
void appendFormatted(std::string& line, const char* format, double value) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n < 0) {
    return;
  }
  const auto length = static_cast<std::size_t>(n);
  if (length < sizeof buffer) {
    line.append(buffer, length);
    return;
  }
  std::string wide(length + 1, '\0');
  std::snprintf(wide.data(), wide.size(), format, value);
  line.append(wide.data(), length);
}

void cell(std::string& line, const char* format, double value) {
  appendCell(line, format, value);
}

void cell(std::string& line, std::string_view text) {
  line.push_back(',');
  line.append(text);
}

}  // namespace

std::vector<double> steppedCycle() {
  std::vector<double> points;
  points.push_back(0.0);
  for (int h = 500; h <= 5000; h += 500) {
    points.push_back(h);
  }
  for (int h = 6000; h <= 50000; h += 1000) {
    points.push_back(h);
  }
  for (int h = 47500; h >= 0; h -= 2500) {
    points.push_back(h);
  }
  return points;
}

std::vector<Reading> measureIsotherm(
    std::span<const double> setPoints,
    const std::function<double(std::size_t)>& heldTemperature, SplitMix64& rng,
    double& clock, const InstrumentHabits& habits) {
  // The order of the draws is part of every stored data set: changing it
  // changes every byte after the first point.
  std::vector<Reading> rows;
  rows.reserve(setPoints.size());
  clock += 900.0 + 120.0 * rng.uniform();  // settling at the new temperature
  for (std::size_t k = 0; k < setPoints.size(); ++k) {
    Reading row{};
    row.rising = k == 0 || setPoints[k] > setPoints[k - 1];
    if (setPoints[k] == 0.0) {
      // Trapped flux in the magnet: a few oersted against the direction the
      // field came from.
      row.field = row.rising ? 2.0 + 4.0 * rng.uniform()
                             : -(habits.trappedAfterFall + 4.0 * rng.uniform());
    } else {
      row.field = setPoints[k] + kFieldJitter * rng.symmetric();
    }
    row.temperature = heldTemperature(k) + kTemperatureJitter * rng.symmetric();
    // The moment is that of the temperature actually reached.
    const double clean = sampleMoment(row.field, row.temperature);
    row.stdErr = std::fabs(clean) * kRelativeNoise + kNoiseFloor;
    row.moment = clean + row.stdErr * rng.normal();
    if (habits.scatterStdErr) {
      row.stdErr *= 0.8 + 0.4 * rng.uniform();
    }
    clock += habits.secondsPerPoint + habits.pointSpread * rng.uniform();
    row.time = clock;
    rows.push_back(row);
  }
  return rows;
}

std::vector<Reading> measureIsotherm(std::span<const double> setPoints,
                                     double nominal, SplitMix64& rng,
                                     double& clock,
                                     const InstrumentHabits& habits) {
  return measureIsotherm(
      setPoints, [nominal](std::size_t) { return nominal; }, rng, clock,
      habits);
}

std::span<const char* const> instrumentTitles() { return kInstrumentTitles; }

void appendCell(std::string& line, const char* format, double value) {
  line.push_back(',');
  appendFormatted(line, format, value);
}

std::string timeCell(double time) {
  std::string text;
  appendFormatted(text, "%.3f", time);
  return text;
}

std::string temperatureCell(double temperature) {
  std::string text;
  appendFormatted(text, "%.4f", temperature);
  return text;
}

void appendInstrumentCells(std::string& line, const Reading& reading,
                           SplitMix64& spare) {
  const double coilSignal = reading.moment * 4.7;  // mV per emu
  cell(line, "%.4f", reading.field);
  cell(line, "%.4f", reading.temperature);
  cell(line, "%.6E", reading.moment);
  cell(line, "%.6E", reading.stdErr);
  cell(line, "1");
  cell(line, "1.000");
  cell(line, "40.000");
  cell(line, "2.000");
  cell(line, "%.3f", 35.10 + 0.02 * spare.symmetric());
  cell(line, "%.6E", coilSignal);
  cell(line, "%.6E", std::fabs(coilSignal) * 1.5e-4 + 1.0e-5);
  cell(line, std::fabs(coilSignal) > 10.0 ? "100" : "10");
  cell(line, "%.4f", reading.temperature - 0.02 * spare.uniform());
  cell(line, "%.4f", reading.temperature + 0.02 * spare.uniform());
  cell(line, "%.4f", reading.field - 0.3 * spare.uniform());
  cell(line, "%.4f", reading.field + 0.3 * spare.uniform());
  // Mass (kept in the header or the control file), motor lag and current
  // stay empty, as this instrument leaves them.
  line.append(3, ',');
  cell(line, "%.2f", 31.5 + 0.3 * spare.symmetric());
  cell(line, "%.3f", reading.temperature + 0.4 + 0.1 * spare.symmetric());
  cell(line, "%.2f", 5.0 + 0.3 * spare.symmetric());
  cell(line, "1");
  cell(line, reading.rising ? "4" : "5");  // field status: rising, falling
  cell(line, "1");
  cell(line, "%.6E", reading.moment / kSampleMass);
}

}  // namespace korvelin::sample
