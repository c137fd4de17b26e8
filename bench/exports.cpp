/*
 * Builds the field set points and the text of the benchmark exports for each row layout. The
 * set-point functions return oersted sequences in measuring order. measureIsotherm passes them to
 * sample::measureIsotherm with the benchmark's trapped-flux setting. headerSection writes the
 * title line and rowTail writes each data row. Both walk the same title tables and coilChannelsOf,
 * so titles and cells line up, and columnCount counts the same columns. rowTail draws from `spare`
 * in a fixed order, so inserting or moving a channel changes every later value.
 */
#include "exports.h"

#include <cmath>
#include <string_view>

namespace korvelin::bench {
namespace {

// ------------------------------------------------------------- layout

// System channels logged with every point.
constexpr const char* kSystemTitles[] = {
    "Sample Temp. (K)",
    "System Temp. (K)",
    "Sample Position (mm)",
    "Magnet Current (amps)",
    "Magnet Voltage (volts)",
    "Magnet Mode (code)",
    "Persistent Switch (code)",
    "Bridge Resistance (ohms)",
    "Bridge Excitation (microamps)",
    "Heater Power (watts)",
    "Helium Level (percent)",
    "Chamber Flow (sccm)",
    "Lockin Phase (deg)",
    "Lockin Amplitude (volts)",
    "Magnet Temp. (K)",
    "Shield Temp. (K)",
    "Coldhead Temp. (K)",
    "Sample Space Pressure (torr)",
    "Cryocooler Power (watts)",
};

// Fit diagnostics, written with every other point only.
constexpr const char* kFitTitles[] = {
    "Fit Quality",
    "Fit Offset (mm)",
    "Fit Drift (mV)",
    "Fit Slope (mV per mm)",
    "Squid Range (code)",
    "Squid Gain (code)",
    "Autorange Steps",
    "Regression Residual (mV)",
    "Center Shift (mm)",
    "Raw Peak (mV)",
    "Raw Valley (mV)",
    "Raw Mean (mV)",
};
// Only rows whose rowIndex is even get fit values; odd rows get the same number of empty cells.
// The filled layout ignores this and writes fit values on every row.
constexpr std::size_t kFitEvery = 2;

// Options this measurement did not use: their cells stay empty.
constexpr const char* kOptionNames[] = {"Auxiliary Input", "User Map",
                                        "Rotator", "Pressure Cell",
                                        "Option Slot"};
// The option titles use only the first kOptionGroups entries; the coil titles use all eight per
// side.
constexpr const char* kGreek[] = {"Alpha", "Beta",    "Gamma", "Delta",
                                  "Epsilon", "Zeta", "Eta", "Theta"};
constexpr std::size_t kOptionGroups = 5;
// Five option names times five groups gives 25 cells, plus one for sample rotation: 26.
constexpr std::size_t kOptionColumns = 5 * kOptionGroups + 1;  // and rotation

// Raw pick-up coil channels of the long layout.
constexpr const char* kCoilSides[] = {"Left",  "Right", "Upper", "Lower",
                                      "Inner", "Outer", "Front", "Back",
                                      "North", "South", "East",  "West"};
// Twelve sides times eight Greek names: the long layout titles and fills all 96 combinations.
constexpr std::size_t kRawChannels = 12 * 8;
// The filled layout logs the first few of them, for 80 columns in all.
constexpr std::size_t kFilledRawChannels = 21;

constexpr const char* kHeaderLines[] = {
    "[Header]",
    "TITLE,Magnetocaloric study of a gadolinium like plate",
    "BYAPP,Magnetometer export",
    "FILEOPENTIME,See the instrument log",
    "INFO,Sample material,Gadolinium",
    "INFO,Sample shape,Thin plate with the field in its plane",
    "INFO,Sample holder,Quartz paddle",
    "INFO,Sample mass is kept in the control file in grams",
    "INFO,Sample volume,Not given",
    "INFO,Molecular weight,Not given",
    "INFO,Measurement,Isothermal field cycles",
    "INFO,Field unit,Oersted",
    "INFO,Moment unit,Electromagnetic units",
    "INFO,Temperature unit,Kelvin",
    "INFO,Operator,Laboratory staff",
    "INFO,Sequence,Isotherms at rising temperature",
    "INFO,Field approach,Linear with overshoot off",
    "INFO,Temperature approach,Sweep then settle",
    "INFO,Centering,Automatic at each temperature",
    "INFO,Transport,Vibrating sample",
    "INFO,Averaging,As set per point",
    "INFO,Autorange,On",
    "INFO,Coil set,Standard",
    "INFO,Chamber,Purged with helium",
    "INFO,Magnet,Superconducting with persistent switch",
    "INFO,Calibration,Factory",
    "INFO,Comment,Columns left empty were not measured",
    "DATATYPE,COMMENT,Text",
    "DATATYPE,TIME,Seconds",
    "FIELDGROUP,Magnetometer,Field Temperature Moment",
    "FIELDGROUP,System,Chamber Magnet Bridge",
    "STARTUPAXIS,X,Field",
    "STARTUPAXIS,Y,Moment",
    "[Data]",
};

// The format is applied to every value, including integer codes, when the filled layout asks for
// full precision.
void cell(std::string& line, const char* format, double value) {
  sample::appendCell(line, format, value);
}

// Each cell writes its own leading comma, so a row tail begins with the comma that closes the time
// stamp.
void cell(std::string& line, std::string_view text) {
  line.push_back(',');
  line.append(text);
}

// With comma-led cells, `count` commas make `count` empty cells.
void emptyCells(std::string& line, std::size_t count) {
  line.append(count, ',');
}

std::size_t coilChannelsOf(Layout layout) {
  switch (layout) {
    case Layout::kStandard:
      return 0;
    case Layout::kLongLines:
      return kRawChannels;
    case Layout::kFilled:
      return kFilledRawChannels;
  }
  // Reached only for a value outside the three enumerators.
  return 0;
}

}  // namespace

// Half cycle: 21 steps to 5 kOe, 90 to 50 kOe and 50 down to zero, 161 in all. Full loop: 21 + 90
// + 200 + 100 + 50 = 461.
std::vector<double> fieldSetPoints(Protocol protocol) {
  std::vector<double> points;
  // Virgin rise: fine steps at low field, where the curve bends.
  for (int h = 0; h <= 5000; h += 250) {
    points.push_back(h);
  }
  for (int h = 5500; h <= 50000; h += 500) {
    points.push_back(h);
  }
  if (protocol == Protocol::kHalfCycle) {
    for (int h = 49000; h >= 0; h -= 1000) {
      points.push_back(h);
    }
    return points;
  }
  for (int h = 49500; h >= -50000; h -= 500) {
    points.push_back(h);
  }
  for (int h = -49000; h <= 50000; h += 1000) {
    points.push_back(h);
  }
  for (int h = 49000; h >= 0; h -= 1000) {
    points.push_back(h);
  }
  return points;
}

// Each of the 460 coarse intervals adds divisions − 1 interior points and its end. For example, 12
// divisions give 1 + 460 × 12 = 5,521 points. With one division the coarse loop comes back
// unchanged.
std::vector<double> denseLoopSetPoints(int divisions) {
  const std::vector<double> coarse = fieldSetPoints(Protocol::kFullLoop);
  std::vector<double> points{coarse.front()};
  for (std::size_t k = 1; k < coarse.size(); ++k) {
    const double step = (coarse[k] - coarse[k - 1]) / divisions;
    for (int d = 1; d < divisions; ++d) {
      points.push_back(coarse[k - 1] + step * d);
    }
    points.push_back(coarse[k]);
  }
  return points;
}

std::vector<double> evenLoopSetPoints(double step) {
  // The half count is rounded to the nearest integer. At 125 Oe it is 400, giving 401 + 800 + 800
  // = 2,001 points; at 31.25 Oe it is 1,600, giving 8,001. Points are step × k, so the ends miss
  // ±50 kOe when the step does not divide it evenly.
  const int half = static_cast<int>(50000.0 / step + 0.5);
  std::vector<double> points;
  for (int k = 0; k <= half; ++k) {
    points.push_back(step * k);
  }
  for (int k = half - 1; k >= -half; --k) {
    points.push_back(step * k);
  }
  for (int k = -half + 1; k <= half; ++k) {
    points.push_back(step * k);
  }
  return points;
}

std::vector<Measurement> measureIsotherm(double nominal, Protocol protocol,
                                         SplitMix64& rng, double& clock) {
  return measureIsotherm(nominal, fieldSetPoints(protocol), rng, clock);
}

std::vector<Measurement> measureIsotherm(double nominal,
                                         const std::vector<double>& setPoints,
                                         SplitMix64& rng, double& clock) {
  // The benchmark's magnet traps as little flux coming down as going up.
  sample::InstrumentHabits habits;
  habits.trappedAfterFall = 2.0;
  return sample::measureIsotherm(setPoints, nominal, rng, clock, habits);
}

// Instrument, system, fit and option columns are counted, then the filled layout drops the options
// and the layout's coil channels are added. This is the same order headerSection titles them in.
std::size_t columnCount(Layout layout) {
  const std::size_t standard = sample::instrumentTitles().size() +
                               std::size(kSystemTitles) +
                               std::size(kFitTitles) + kOptionColumns;
  return (layout == Layout::kFilled ? standard - kOptionColumns : standard) +
         coilChannelsOf(layout);
}

std::string headerSection(Layout layout) {
  std::string text;
  for (const char* line : kHeaderLines) {
    text.append(line).append("\r\n");
  }
  std::string titles;
  // A comma goes before every name but the first, so the title line has no leading empty cell.
  auto title = [&titles](std::string_view name) {
    if (!titles.empty()) {
      titles.push_back(',');
    }
    titles.append(name);
  };
  for (const char* name : sample::instrumentTitles()) {
    title(name);
  }
  for (const char* name : kSystemTitles) {
    title(name);
  }
  for (const char* name : kFitTitles) {
    title(name);
  }
  if (layout != Layout::kFilled) {
    for (const char* option : kOptionNames) {
      for (std::size_t g = 0; g < kOptionGroups; ++g) {
        title(std::string(option) + " " + kGreek[g]);
      }
    }
    title("Sample Rotation (deg)");
  }
  const std::size_t coilChannels = coilChannelsOf(layout);
  std::size_t written = 0;
  // `written` counts in side-major order, so the filled layout gets Left and Right with all eight
  // names each, then Upper Alpha to Epsilon: 21 titles.
  for (const char* side : kCoilSides) {
    for (const char* greek : kGreek) {
      if (written++ < coilChannels) {
        title(std::string("Raw Coil ") + side + " " + greek + " (mV)");
      }
    }
  }
  text.append(titles).append("\r\n");
  return text;
}

std::string rowTail(const Measurement& m, Layout layout, std::size_t rowIndex,
                    SplitMix64& spare) {
  std::string line;
  // The reserve is only a capacity hint sized for a typical row. A longer row still grows the
  // string as needed.
  line.reserve(layout == Layout::kStandard ? 560 : 2200);
  // Every fit and coil cell is scaled from this value, so those cells follow the moment's sign and
  // size.
  const double coilSignal = m.moment * 4.7;  // mV per emu, a coil constant
  sample::appendInstrumentCells(line, m, spare);

  const bool filled = layout == Layout::kFilled;
  // The filled layout writes every channel in full precision; the others
  // as the instrument rounds each.
  auto put = [&line, filled](const char* format, double value) {
    cell(line, filled ? "%.12E" : format, value);
  };
  // Codes print as plain integers in the instrument's layouts and as %.12E in the filled one.
  auto code = [&line, filled](int value) {
    if (filled) {
      cell(line, "%.12E", value);
    } else {
      cell(line, std::to_string(value));
    }
  };

  // System channels.
  put("%.4f", m.temperature + 0.01 * spare.symmetric());
  put("%.4f", m.temperature + 0.35 + 0.05 * spare.symmetric());
  put("%.3f", 35.10 + 0.05 * spare.symmetric());
  put("%.5f", m.field * 1.0e-3 * 1.18 + 1.0e-5 * spare.symmetric());
  put("%.6f", 2.0e-4 * spare.symmetric());
  code(2);
  code(1);
  put("%.4f", 1850.0 + 400.0 * spare.uniform());
  put("%.3f", 30.0);
  put("%.6E", 1.0e-3 * (1.0 + spare.uniform()));
  put("%.1f", 72.0 + 2.0 * spare.symmetric());
  put("%.3f", 4.0 + 0.5 * spare.symmetric());
  put("%.4f", 90.0 * spare.symmetric());
  put("%.6E", 1.0e-4 * (1.0 + spare.uniform()));
  put("%.3f", 4.2 + 0.05 * spare.symmetric());
  put("%.3f", 41.0 + 0.5 * spare.symmetric());
  put("%.4f", 3.1 + 0.02 * spare.symmetric());
  put("%.6E", 5.0 * (1.0 + 0.02 * spare.symmetric()));
  put("%.2f", 6500.0 + 50.0 * spare.symmetric());

  if (filled || rowIndex % kFitEvery == 0) {
    put("%.6f", 0.999 + 0.001 * spare.uniform());
    put("%.4f", 0.05 * spare.symmetric());
    put("%.6E", 1.0e-3 * spare.symmetric());
    put("%.6E", coilSignal * 0.02 * (1.0 + 0.01 * spare.symmetric()));
    // The range code is 3 when |coilSignal| exceeds 10 mV, that is, when |moment| exceeds about
    // 2.13 emu at 4.7 mV per emu.
    code(std::fabs(coilSignal) > 10.0 ? 3 : 2);
    code(1);
    code(0);
    put("%.6E", 1.0e-5 * spare.uniform());
    put("%.4f", 0.01 * spare.symmetric());
    put("%.6E", coilSignal * 1.02);
    put("%.6E", -coilSignal * 0.98);
    put("%.6E", coilSignal * 0.02 * spare.symmetric());
  } else {
    // Empty cells keep every row at columnCount cells, whether or not it carries fit values.
    emptyCells(line, std::size(kFitTitles));
  }
  if (!filled) {
    emptyCells(line, kOptionColumns);
  }

  // The layout decides the count: none for standard, 96 for long, 21 for filled. Each cell is
  // coilSignal with 1 % noise.
  for (std::size_t c = 0; c < coilChannelsOf(layout); ++c) {
    put("%.9E", coilSignal * (1.0 + 0.01 * spare.symmetric()));
  }
  line.append("\r\n");
  return line;
}

}  // namespace korvelin::bench
