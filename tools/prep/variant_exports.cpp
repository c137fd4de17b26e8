#include "variant_exports.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "magnetometer.h"
#include "mean_field_sample.h"
#include "split_mix64.h"

namespace prep::variants {
namespace {

constexpr std::array<Variant, 11> kVariants = {
    Variant::kClean,       Variant::kTemperatureFirst,
    Variant::kEmptyMoment, Variant::kDrift,
    Variant::kSwept,       Variant::kHeaderNumbers,
    Variant::kOlderLayout, Variant::kGrid,
    Variant::kHalfKelvin,  Variant::kOlderLoops,
    Variant::kVirginLoop,
};

constexpr std::array<double, 6> kNominal = {287.5, 290.0, 292.5,
                                            295.0, 297.5, 300.0};

// Room-temperature controllers settle a little beside the set point; the
// signs alternate so that the real temperature steps differ from 2.5 K by up
// to half a kelvin, which is what makes a nominal control file wrong.
constexpr std::array<double, 6> kDriftOffsets = {0.26,  -0.22, 0.28,
                                                 -0.27, 0.24,  -0.23};

constexpr double kSlowDrift = 0.05;  // K, end to end of a cycle

using korvelin::sample::kSampleMass;
using korvelin::sample::Reading;
using korvelin::sample::SplitMix64;

std::string fixed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Stepped cycles as the example set has them; swept cycles read back every
// 125 Oe on the way up and on the way down.
std::vector<double> setPoints(bool swept) {
  if (!swept) {
    return korvelin::sample::steppedCycle();
  }
  std::vector<double> points;
  for (int h = 0; h <= 50000; h += 125) {
    points.push_back(h);
  }
  for (int h = 49875; h >= 0; h -= 125) {
    points.push_back(h);
  }
  return points;
}

std::vector<Reading> makeRows(Variant variant, std::size_t isotherm,
                              SplitMix64& rng, double& clock) {
  const bool swept = variant == Variant::kSwept;
  const std::vector<double> points = setPoints(swept);
  const double offset =
      variant == Variant::kDrift ? kDriftOffsets[isotherm] : 0.0;
  const auto held = [&](std::size_t k) {
    const double along =
        static_cast<double>(k) / static_cast<double>(points.size() - 1);
    const double slow =
        variant == Variant::kDrift ? kSlowDrift * (2.0 * along - 1.0) : 0.0;
    return kNominal[isotherm] + offset + slow;
  };
  // These exports carry the moment's noise as their standard error, and a
  // swept point takes one to two seconds.
  korvelin::sample::InstrumentHabits habits;
  habits.scatterStdErr = false;
  if (swept) {
    habits.secondsPerPoint = 1.0;
    habits.pointSpread = 1.0;
  }
  return korvelin::sample::measureIsotherm(points, held, rng, clock, habits);
}

std::vector<std::string> titles(Variant variant) {
  switch (variant) {
  case Variant::kTemperatureFirst:
    return {"Comment",      "Time Stamp (sec)",   "Temperature (K)",
            "Magnetic Field (Oe)", "Moment (emu)", "M. Std. Err. (emu)",
            "Mass (grams)"};
  case Variant::kEmptyMoment:
    return {"Comment",
            "Time Stamp (sec)",
            "Magnetic Field (Oe)",
            "Temperature (K)",
            "Moment (emu)",
            "M. Std. Err. (emu)",
            "DC Moment Free Ctr (emu)",
            "DC Moment Err Free Ctr (emu)",
            "Mass (grams)"};
  case Variant::kHeaderNumbers:
    return {"Comment",         "Time Stamp (sec)", "Magnetic Field (Oe)",
            "Temperature (K)", "Moment (emu)",     "M. Std. Err. (emu)"};
  case Variant::kOlderLayout:
  case Variant::kOlderLoops:
    // The earlier instrument generation: the time first, then the remark,
    // and the moment of its long scan.
    return {"Time",         "Comment",           "Field (Oe)",
            "Temperature (K)", "Long Moment (emu)", "Long Scan Std Dev"};
  case Variant::kClean:
  case Variant::kDrift:
  case Variant::kSwept:
  case Variant::kGrid:
  case Variant::kHalfKelvin:
  case Variant::kVirginLoop:
    break;
  }
  return {"Comment",         "Time Stamp (sec)", "Magnetic Field (Oe)",
          "Temperature (K)", "Moment (emu)",     "M. Std. Err. (emu)",
          "Mass (grams)"};
}

std::string formatRow(Variant variant, const Reading& row) {
  const std::string time = fixed("%.3f", row.time);
  const std::string field = fixed("%.4f", row.field);
  const std::string temperature = fixed("%.4f", row.temperature);
  const std::string moment = fixed("%.6E", row.moment);
  const std::string stdErr = fixed("%.6E", row.stdErr);
  const std::string mass = fixed("%.4f", kSampleMass);
  switch (variant) {
  case Variant::kTemperatureFirst:
    return "," + time + "," + temperature + "," + field + "," + moment + "," +
           stdErr + "," + mass;
  case Variant::kEmptyMoment:
    // Stepped DC scans leave the plain moment columns empty and report the
    // fitted moment further right.
    return "," + time + "," + field + "," + temperature + ",,," + moment +
           "," + stdErr + "," + mass;
  case Variant::kHeaderNumbers:
    return "," + time + "," + field + "," + temperature + "," + moment + "," +
           stdErr;
  case Variant::kOlderLayout:
  case Variant::kOlderLoops:
    return time + ",," + field + "," + temperature + "," + moment + "," +
           stdErr;
  case Variant::kClean:
  case Variant::kDrift:
  case Variant::kSwept:
  case Variant::kGrid:
  case Variant::kHalfKelvin:
  case Variant::kVirginLoop:
    break;
  }
  return "," + time + "," + field + "," + temperature + "," + moment + "," +
         stdErr + "," + mass;
}

std::string header(Variant variant, double nominal) {
  if (variant == Variant::kOlderLayout || variant == Variant::kOlderLoops) {
    // The mass in milligrams without a unit, blanks after the commas.
    return "[Header]\r\n"
           "; Magnetometer data file\r\n"
           "TITLE,Gadolinium like sample\r\n"
           "INFO, WEIGHT, " + fixed("%.3f", kSampleMass * 1.0e3) + "\r\n"
           "INFO, Sample material, Gadolinium\r\n"
           "[Data]\r\n";
  }
  std::string text =
      "[Header]\r\n"
      "TITLE,Gadolinium like sample\r\n"
      "BYAPP,Magnetometer export\r\n"
      "INFO,Sample material,Gadolinium\r\n";
  if (variant == Variant::kHeaderNumbers) {
    // The mass in milligrams with its unit on the next line, and the sweep
    // described by numbers: start, step and end field, set point, cycles.
    // The last line alone holds five numbers before its first word, so it
    // reads as one measurement at the set-point temperature.
    text +=
        "INFO,12.3,SAMPLE_MASS\r\n"
        "INFO,mg,SAMPLE_MASS_UNITS\r\n"
        "INFO,0,500,50000," +
        fixed("%.1f", nominal) +
        ",1,FIELD_START_STEP_END_OE_SETPOINT_K_CYCLES\r\n";
  }
  text += "INFO,Measurement,Isothermal field cycle up and down\r\n[Data]\r\n";
  return text;
}

// The field levels of the loops, in oersted: every 500 Oe up to 1 T, where
// the moment bends, then every 2500 Oe up to 7 T.
std::vector<double> loopLevels() {
  std::vector<double> levels;
  for (int h = 0; h <= 10000; h += 500) {
    levels.push_back(h);
  }
  for (int h = 12500; h <= 70000; h += 2500) {
    levels.push_back(h);
  }
  return levels;
}

// +7 T down to -7 T and back up to +7 T, each level `readings` times.
std::vector<double> fullLoop(int readings) {
  const std::vector<double> levels = loopLevels();
  std::vector<double> path;
  for (std::size_t k = levels.size(); k-- > 0;) {
    path.push_back(levels[k]);
  }
  for (std::size_t k = 1; k < levels.size(); ++k) {
    path.push_back(-levels[k]);
  }
  for (std::size_t k = levels.size() - 1; k-- > 0;) {
    path.push_back(-levels[k]);
  }
  for (std::size_t k = 1; k < levels.size(); ++k) {
    path.push_back(levels[k]);
  }
  std::vector<double> repeated;
  for (double h : path) {
    repeated.insert(repeated.end(), static_cast<std::size_t>(readings), h);
  }
  return repeated;
}

std::string cleanHeader(const char* what) {
  return std::string(
             "[Header]\r\n"
             "TITLE,Gadolinium like sample\r\n"
             "BYAPP,Magnetometer export\r\n"
             "INFO,Sample material,Gadolinium\r\n"
             "INFO,Measurement,") +
         what + "\r\n[Data]\r\n";
}

std::string cleanTitleLine() {
  std::string line;
  for (const std::string& title : titles(Variant::kClean)) {
    line += (line.empty() ? "" : ",") + title;
  }
  return line + "\r\n";
}

std::string controlHead() {
  return fixed("%.4f", kSampleMass) + "\r\n5 1\r\n1.0 2.0 3.0 4.0 5.0\r\n";
}

// Temperatures in hundredths of a kelvin from 270 K, the steps alternating
// 0.26 and 0.68 K: 101 of them, up to 317 K.
std::vector<double> gridTemperatures() {
  std::vector<double> out;
  int hundredths = 27000;
  for (int i = 0; i <= 100; ++i) {
    out.push_back(hundredths / 100.0);
    hundredths += i % 2 == 0 ? 26 : 68;
  }
  return out;
}

// A published table: the noiseless moment of every field level at every
// temperature, rows ordered by field, then by temperature.
ExportSet gridSet() {
  ExportSet set;
  const std::vector<double> temperatures = gridTemperatures();
  ExportFileText file;
  file.name = "grid_270-317K.dat";
  file.content =
      "[Header]\r\n"
      "TITLE,Gadolinium like sample\r\n"
      "INFO,Processed magnetisation isotherms\r\n"
      "INFO,Sample mass (mg)," +
      fixed("%.1f", kSampleMass * 1.0e3) +
      "\r\n[Data]\r\nTemperature (K),Magnetic Field (Oe),Moment (emu)\r\n";
  // 0 to 5 T, every 100 Oe up to 0.1 T: with temperatures a quarter of a
  // kelvin apart next to the Curie point, the trapezoids' miss of the steep
  // low-field rise must stay well below what a step of 500 Oe gives.
  std::vector<double> fields;
  for (int h = 0; h < 1000; h += 100) {
    fields.push_back(h);
  }
  for (int h = 1000; h < 5000; h += 500) {
    fields.push_back(h);
  }
  for (int h = 5000; h <= 50000; h += 1000) {
    fields.push_back(h);
  }
  for (const double h : fields) {
    for (const double t : temperatures) {
      file.content += fixed("%.2f", t) + "," + fixed("%.1f", h) + "," +
                      fixed("%.6E", korvelin::sample::sampleMoment(h, t)) +
                      "\r\n";
    }
  }
  set.rawControlFile = controlHead();
  for (const double t : temperatures) {
    set.rawControlFile += fixed("%.2f", t) + "\r\n" + file.name + "\r\n";
    set.nominalTemperatures.push_back(t);
  }
  set.files.push_back(std::move(file));
  return set;
}

// Twelve stepped cycles in one export, 290 K to 295.5 K.
ExportSet halfKelvinSet(SplitMix64& rng, double& clock) {
  ExportSet set;
  ExportFileText file;
  file.name = "half-kelvin_290.0-295.5K.dat";
  file.content = cleanHeader("Isothermal field cycles every half kelvin") +
                 cleanTitleLine();
  set.rawControlFile = controlHead();
  korvelin::sample::InstrumentHabits habits;
  habits.scatterStdErr = false;
  for (int i = 0; i < 12; ++i) {
    const double nominal = 290.0 + 0.5 * i;
    for (const Reading& row : korvelin::sample::measureIsotherm(
             korvelin::sample::steppedCycle(), nominal, rng, clock, habits)) {
      file.content += formatRow(Variant::kClean, row) + "\r\n";
    }
    set.rawControlFile += fixed("%.1f", nominal) + "\r\n" + file.name + "\r\n";
    set.nominalTemperatures.push_back(nominal);
  }
  set.files.push_back(std::move(file));
  return set;
}

// The older layout's loops, four readings at every set point.
std::string olderLoopFile(double nominal, SplitMix64& rng, double& clock) {
  std::string text = header(Variant::kOlderLoops, nominal);
  for (const std::string& title : titles(Variant::kOlderLoops)) {
    text += (title == "Time" ? "" : ",") + title;
  }
  text += "\r\n";
  korvelin::sample::InstrumentHabits habits;
  habits.scatterStdErr = false;
  habits.secondsPerPoint = 3.0;
  habits.pointSpread = 1.0;
  for (const Reading& row : korvelin::sample::measureIsotherm(
           fullLoop(4), nominal, rng, clock, habits)) {
    text += formatRow(Variant::kOlderLoops, row) + "\r\n";
  }
  return text;
}

// The virgin curve, then the loop; on the loop the sample's moment is that
// of the field less the coercive field on the way up and more on the way
// down, so that it keeps a remanent moment at zero field.
std::string virginLoopFile(double nominal, SplitMix64& rng, double& clock) {
  std::vector<double> path = loopLevels();
  const std::size_t virgin = path.size();
  const std::vector<double> loop = fullLoop(1);
  path.insert(path.end(), loop.begin() + 1, loop.end());
  korvelin::sample::InstrumentHabits habits;
  habits.scatterStdErr = false;
  std::vector<Reading> rows =
      korvelin::sample::measureIsotherm(path, nominal, rng, clock, habits);
  for (std::size_t k = virgin; k < rows.size(); ++k) {
    Reading& row = rows[k];
    const double noise =
        row.moment - korvelin::sample::sampleMoment(row.field, row.temperature);
    const double shift = row.rising ? -kCoerciveField : kCoerciveField;
    row.moment =
        korvelin::sample::sampleMoment(row.field + shift, row.temperature) +
        noise;
  }
  std::string text =
      cleanHeader("Virgin curve to 7 T, then a loop") + cleanTitleLine();
  for (const Reading& row : rows) {
    text += formatRow(Variant::kClean, row) + "\r\n";
  }
  return text;
}

// One export per nominal temperature, as `make` writes it.
ExportSet perTemperatureSet(
    Variant variant,
    const std::function<std::string(double, SplitMix64&, double&)>& make,
    SplitMix64& rng, double& clock) {
  ExportSet set;
  set.rawControlFile = controlHead();
  for (const double nominal : kNominal) {
    ExportFileText file;
    file.name = std::string(variantName(variant)) + "_" +
                fixed("%.1f", nominal) + "K.dat";
    file.content = make(nominal, rng, clock);
    set.rawControlFile += fixed("%.1f", nominal) + "\r\n" + file.name + "\r\n";
    set.nominalTemperatures.push_back(nominal);
    set.files.push_back(std::move(file));
  }
  return set;
}

}  // namespace

std::span<const Variant> allVariants() { return kVariants; }

const char* variantName(Variant variant) {
  switch (variant) {
  case Variant::kClean: return "clean";
  case Variant::kTemperatureFirst: return "temperature-first";
  case Variant::kEmptyMoment: return "empty-moment";
  case Variant::kDrift: return "drift";
  case Variant::kSwept: return "swept";
  case Variant::kHeaderNumbers: return "header-numbers";
  case Variant::kOlderLayout: return "older-layout";
  case Variant::kGrid: return "grid";
  case Variant::kHalfKelvin: return "half-kelvin";
  case Variant::kOlderLoops: return "older-loops";
  case Variant::kVirginLoop: return "virgin-loop";
  }
  return "?";
}

std::optional<Variant> variantFromName(std::string_view name) {
  for (Variant v : kVariants) {
    if (name == variantName(v)) {
      return v;
    }
  }
  return std::nullopt;
}

ExportSet makeExportSet(Variant variant) {
  ExportSet set;
  SplitMix64 rng(0x6B6F7276656C696EULL ^
                 (static_cast<std::uint64_t>(variant) + 1) *
                     0x9E3779B97F4A7C15ULL);
  double clock = 3786912000.0;
  // Layouts of their own; the six before share one file per temperature.
  if (variant == Variant::kGrid) {
    return gridSet();
  }
  if (variant == Variant::kHalfKelvin) {
    return halfKelvinSet(rng, clock);
  }
  if (variant == Variant::kOlderLoops) {
    return perTemperatureSet(variant, olderLoopFile, rng, clock);
  }
  if (variant == Variant::kVirginLoop) {
    return perTemperatureSet(variant, virginLoopFile, rng, clock);
  }
  std::string control =
      fixed("%.4f", kSampleMass) + "\r\n5 1\r\n1.0 2.0 3.0 4.0 5.0\r\n";
  std::string titleLine;
  for (const std::string& title : titles(variant)) {
    titleLine += (titleLine.empty() ? "" : ",") + title;
  }
  for (std::size_t i = 0; i < kNominal.size(); ++i) {
    const double nominal = kNominal[i];
    ExportFileText file;
    file.name = std::string(variantName(variant)) + "_" +
                fixed("%.1f", nominal) + "K.dat";
    file.content = header(variant, nominal) + titleLine + "\r\n";
    for (const Reading& row : makeRows(variant, i, rng, clock)) {
      file.content += formatRow(variant, row) + "\r\n";
    }
    control += fixed("%.1f", nominal) + "\r\n" + file.name + "\r\n";
    set.nominalTemperatures.push_back(nominal);
    set.files.push_back(std::move(file));
  }
  set.rawControlFile = control;
  return set;
}

double modelEntropyChange(double t1, double t2, double b) {
  constexpr double kStepOe = 50.0;
  const auto area = [&](double t) {
    const double top = b * 1.0e4;
    double sum = 0.0;
    double lastField = 0.0;
    double lastMoment = 0.0;
    for (double h = kStepOe; lastField < top; h += kStepOe) {
      const double field = h < top ? h : top;
      const double moment = korvelin::sample::sampleMoment(field, t);
      sum += (moment + lastMoment) * (field - lastField) * 0.5e-4;
      lastField = field;
      lastMoment = moment;
    }
    return sum;  // emu T
  };
  return -((area(t2) - area(t1)) / (t2 - t1)) / kSampleMass;
}

}  // namespace prep::variants
