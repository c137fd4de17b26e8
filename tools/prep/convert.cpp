#include "convert.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "entropy/reading_probe.h"
#include "entropy/storage.h"
#include "mass.h"
#include "text.h"

namespace prep {
namespace {

namespace fs = std::filesystem;

using korvelin::entropy::kMaxPoints;

// Fields below this many oersted are zero to korvelin (0.01 T, the field
// tolerance, in oersted).
const double kLowField =
    static_cast<double>(korvelin::entropy::kFieldTolerance) * 1.0e4;

struct Isotherm {
  const Analysis* source;
  const Cluster* cluster;
  std::vector<Point> branch;  // as written
  std::size_t branchPoints = 0;  // before thinning
};

const char* directionName(Sweep sweep) {
  return sweep == Sweep::kUp ? "rising" : "falling";
}

// Words only above the data: a number, a slash or a quote on a header line
// would give korvelin values of its own (askKorvelin below confirms that it
// reads exactly the rows), so the mass is spelled out. The titles carry
// their units and the header the mass, so that a check of the file has
// nothing to assume.
std::string isothermFile(const Isotherm& iso, Sweep sweep, double massGrams) {
  std::string text =
      "Converted magnetometer export for korvelin\r\n"
      "Sample mass " + spellNumber(massGrams) + " grams\r\n";
  text += sweep == Sweep::kUp ? "Rising field branch of one isotherm\r\n"
                              : "Falling field branch of one isotherm\r\n";
  text += "Point,Source line,Magnetic Field (Oe),Temperature (K),Moment (emu)\r\n";
  int number = 0;
  for (const Point& p : iso.branch) {
    text += std::to_string(++number) + "," + std::to_string(p.line) + "," +
            format("%.4f", p.field) + "," + format("%.4f", p.temperature) +
            "," + format("%.7E", p.moment) + "\r\n";
  }
  return text;
}

double usableTop(const Isotherm& iso, Sweep sweep) {
  // A falling branch starts at its top, and korvelin gives its first point
  // a zero moment: the interval below the top is wrong, so it is not used.
  if (sweep == Sweep::kDown) {
    return iso.branch.size() > 1 ? iso.branch[1].field : 0.0;
  }
  return iso.branch.back().field;
}

std::vector<double> defaultFields(double topTesla) {
  // korvelin counts a point up to the field tolerance (0.01 T) above a
  // target field as reached.
  const double reach =
      topTesla + static_cast<double>(korvelin::entropy::kFieldTolerance);
  for (double step : {1.0, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01}) {
    if (reach < 3.0 * step) {
      continue;
    }
    std::vector<double> fields;
    for (int k = 1; k * step <= reach && fields.size() < 20; ++k) {
      fields.push_back(k * step);
    }
    return fields;
  }
  return {};
}

// The user's mass, or the one every export agrees on; --mass-unit
// overrides the milligrams prep assumes for an instrument's entry.
double chooseMass(const std::vector<Analysis>& files,
                  const ConvertOptions& options, std::string& note) {
  std::optional<double> mass = options.massGrams;
  std::string massFrom = "--mass";
  for (const Analysis& a : files) {
    if (options.massGrams || !a.mass.found) {
      continue;
    }
    std::optional<double> grams = a.mass.grams;
    if ((!grams || a.mass.unitAssumed) && options.massUnitGrams) {
      grams = a.mass.value * *options.massUnitGrams;
    } else if (a.mass.unitAssumed && note.empty()) {
      note = "the sample mass " + format("%g", a.mass.value) + " (" +
             a.mass.entry + ", " + a.path + " line " +
             std::to_string(a.mass.line) +
             ") states no unit; taken as milligrams";
    }
    if (!grams) {
      throw PrepError(a.path, a.mass.line,
                      "the sample mass states no unit; give --mass-unit or "
                      "--mass");
    }
    if (mass && std::fabs(*grams - *mass) > 1.0e-6 * std::fabs(*mass)) {
      throw PrepError(a.path, a.mass.line,
                      "the sample mass " + format("%g", *grams) +
                          " g differs from " + format("%g", *mass) +
                          " g in " + massFrom + "; give --mass");
    }
    mass = grams;
    massFrom = a.path;
  }
  if (!mass) {
    throw PrepError(files.empty() ? "" : files.front().path, 0,
                    "no sample mass in the exports; give --mass GRAMS");
  }
  if (!(*mass > 0.0)) {
    throw PrepError(massFrom, 0, "the sample mass must be above zero");
  }
  return *mass;
}

// Every cluster of every export that has a branch of the sweep direction,
// by rising temperature.
std::vector<Isotherm> collectIsotherms(const std::vector<Analysis>& files,
                                       const ConvertOptions& options,
                                       std::vector<std::string>& warnings) {
  std::vector<Isotherm> isotherms;
  for (const Analysis& a : files) {
    for (int q = 0; q < kQuantityCount; ++q) {
      if (a.columns[q].index < 0) {
        const std::string name = quantityName(static_cast<Quantity>(q));
        throw PrepError(a.path, a.titleLine,
                        std::string(a.columns[q].ambiguous.empty()
                                        ? "no "
                                        : "more than one ") +
                            name + " column; name it with --" + name +
                            "-column");
      }
    }
    for (const Cluster& c : a.clusters) {
      const std::vector<std::size_t> chosen =
          selectBranch(c.points, options.sweep);
      if (chosen.size() < 2) {
        // Stray points taken while the temperature moved form clusters of
        // their own; they carry no sweep and are no isotherm.
        warnings.push_back(a.path + ":" +
                           std::to_string(c.points.front().line) + ": " +
                           std::to_string(c.points.size()) +
                           (c.points.size() == 1 ? " point" : " points") +
                           " at " + format("%.2f", c.mean) + " K, no " +
                           directionName(options.sweep) + " sweep; left out");
        continue;
      }
      Isotherm iso{&a, &c, {}, 0};
      for (std::size_t i : chosen) {
        iso.branch.push_back(c.points[i]);
      }
      // The run before thinning, for the note.
      for (std::size_t k = chosen.front(); k <= chosen.back(); ++k) {
        iso.branchPoints += c.points[k].field > -kLowField ? 1u : 0u;
      }
      isotherms.push_back(std::move(iso));
    }
  }
  if (isotherms.empty()) {
    throw PrepError(files.empty() ? "" : files.front().path, 0,
                    std::string("no isotherm with a ") +
                        directionName(options.sweep) + " sweep");
  }
  std::stable_sort(isotherms.begin(), isotherms.end(),
                   [](const Isotherm& x, const Isotherm& y) {
                     return x.cluster->mean < y.cluster->mean;
                   });
  return isotherms;
}

// korvelin divides by the step between neighbouring temperatures and takes
// at most 100 of them.
void checkSpacing(const std::vector<Isotherm>& isotherms,
                  const ConvertOptions& options) {
  for (std::size_t i = 1; i < isotherms.size(); ++i) {
    const Isotherm& low = isotherms[i - 1];
    const Isotherm& high = isotherms[i];
    if (high.cluster->mean - low.cluster->mean <= options.clusterGap) {
      throw PrepError(high.source->path, high.cluster->points.front().line,
                      "the isotherm at " + format("%.3f", high.cluster->mean) +
                          " K lies within " + format("%g", options.clusterGap) +
                          " K of the one at " +
                          format("%.3f", low.cluster->mean) + " K in " +
                          low.source->path +
                          "; korvelin divides by their difference");
    }
  }
  if (isotherms.size() > static_cast<std::size_t>(
                             korvelin::entropy::kMaxTemperatures)) {
    throw PrepError(isotherms.front().source->path, 0,
                    std::to_string(isotherms.size()) +
                        " isotherms; korvelin takes at most 100");
  }
}

// One file per isotherm into the plan, with its note; returns the lowest
// field every branch reaches (oersted).
double planIsothermFiles(const std::vector<Isotherm>& isotherms, Sweep sweep,
                         ConversionPlan& plan) {
  double top = 0.0;
  for (std::size_t i = 0; i < isotherms.size(); ++i) {
    const Isotherm& iso = isotherms[i];
    const double t = iso.cluster->mean;
    const std::string name = "T" + format("%.2f", t) + "K.dat";
    plan.files.push_back({name, isothermFile(iso, sweep, plan.massGrams)});
    plan.temperatures.push_back(t);
    const double isoTop = usableTop(iso, sweep);
    top = i == 0 ? isoTop : std::min(top, isoTop);
    std::string note = name + ": " + directionName(sweep) + " branch of " +
                       iso.source->path + " lines " +
                       std::to_string(iso.branch.front().line) + "-" +
                       std::to_string(iso.branch.back().line) + ", " +
                       std::to_string(iso.branch.size()) + " points";
    if (iso.branch.size() < iso.branchPoints) {
      note += " (thinned evenly from " + std::to_string(iso.branchPoints) +
              " to korvelin's 100)";
    }
    plan.notes.push_back(note);
  }
  return top;
}

// The user's fields, or steps up to the lowest branch top; a warning for
// each field beyond it.
std::vector<double> chooseFields(double top, const ConvertOptions& options,
                                 std::vector<std::string>& warnings,
                                 const std::string& firstPath) {
  std::vector<double> fields = options.fields;
  if (fields.empty()) {
    fields = defaultFields(top * 1.0e-4);
    if (fields.empty()) {
      throw PrepError(firstPath, 0,
                      "the branches reach only " +
                          format("%.4g", top * 1.0e-4) + " T; give --fields");
    }
  }
  for (double b : fields) {
    if (b > top * 1.0e-4 + static_cast<double>(
                               korvelin::entropy::kFieldTolerance)) {
      warnings.push_back(
          "target field " + format("%g", b) + " T lies above " +
          format("%.4g", top * 1.0e-4) +
          (options.sweep == Sweep::kDown
               ? " T, the second point of a falling branch (korvelin takes "
                 "the first point's moment as zero)"
               : " T, the top of the lowest-reaching branch; korvelin does "
                 "not extrapolate"));
    }
  }
  return fields;
}

std::string controlFileText(const ConversionPlan& plan, Sweep sweep,
                            std::size_t isothermCount) {
  std::string control = format("%.6g", plan.massGrams) + "\r\n" +
                        std::to_string(plan.fields.size()) +
                        (sweep == Sweep::kUp ? " 1" : " -1") + "\r\n";
  for (std::size_t j = 0; j < plan.fields.size(); ++j) {
    control += (j == 0 ? "" : " ") + format("%g", plan.fields[j]);
  }
  control += "\r\n";
  for (std::size_t i = 0; i < isothermCount; ++i) {
    control += format("%.3f", plan.temperatures[i]) + "\r\n" +
               plan.files[i].name + "\r\n";
  }
  return control;
}

// Reads what the plan would write with korvelin itself: the control file
// must give the temperatures and names written, and each isotherm file the
// points written at its temperature. What korvelin still does that a
// reader of the files would not expect becomes a warning.
void askKorvelin(ConversionPlan& plan, Sweep sweep,
                 const std::vector<Isotherm>& isotherms) {
  const korvelin::entropy::ControlReading control =
      korvelin::entropy::probeControlFile(plan.files.back().content);
  if (control.error ||
      control.parameters.temperatureCount !=
          static_cast<std::int32_t>(isotherms.size())) {
    throw PrepError("KORVELIN.inp", 0,
                    "korvelin would not read the control file as written" +
                        (control.error ? ": " + korvelin::entropy::reportLine(
                                                    *control.error)
                                       : std::string()));
  }
  for (std::size_t i = 0; i < isotherms.size(); ++i) {
    const OutputFile& file = plan.files[i];
    const float t = control.parameters.temperatures[i];
    const korvelin::entropy::IsothermReading reading =
        korvelin::entropy::probeIsotherm(file.content, t);
    const int written = static_cast<int>(isotherms[i].branch.size());
    const int accepted = reading.measurements.pointCount;
    if (accepted < written) {
      plan.warnings.push_back(
          file.name + ": korvelin accepts " + std::to_string(accepted) +
          " of its " + std::to_string(written) + " points at " +
          format("%.3f", static_cast<double>(t)) +
          " K; the others lie more than 0.25 K from it");
    }
    const korvelin::entropy::IsothermBranch& branch =
        reading.branchFor(sweep == Sweep::kUp ? 1 : -1);
    if (branch.pointCount < accepted) {
      // Points korvelin holds at zero field make no step between them.
      const auto zero = std::count(
          reading.measurements.field.begin(),
          reading.measurements.field.begin() + accepted, 0.0f);
      plan.warnings.push_back(
          file.name + ": korvelin keeps " + std::to_string(branch.pointCount) +
          " of the " + std::to_string(accepted) + " points it accepts in its " +
          directionName(sweep) + " branch" +
          (zero > 1 ? " (it holds " + std::to_string(zero) +
                          " of them at zero field)"
                    : std::string()));
    }
    if (sweep == Sweep::kUp && branch.pointCount > 0 && branch.field[0] != 0.0f) {
      plan.warnings.push_back(
          file.name + ": the branch starts at " +
          format("%.4g", static_cast<double>(branch.field[0])) +
          " T; korvelin integrates from there and takes its moment as zero");
    }
  }
}

}  // namespace

std::vector<std::size_t> evenIndices(std::size_t size, std::size_t n) {
  std::vector<std::size_t> out;
  if (size <= n) {
    for (std::size_t i = 0; i < size; ++i) {
      out.push_back(i);
    }
    return out;
  }
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(static_cast<std::size_t>(std::llround(
        static_cast<double>(i) * static_cast<double>(size - 1) /
        static_cast<double>(n - 1))));
  }
  return out;
}

std::vector<std::size_t> selectBranch(const std::vector<Point>& points,
                                      Sweep sweep) {
  const double sign = sweep == Sweep::kUp ? 1.0 : -1.0;
  std::size_t bestStart = 0;
  std::size_t bestLength = 0;
  std::size_t start = 0;
  for (std::size_t k = 1; k <= points.size(); ++k) {
    const bool goesOn =
        k < points.size() &&
        sign * (points[k].field - points[k - 1].field) > 0.0;
    if (goesOn) {
      continue;
    }
    const std::size_t length = k - start;
    if (length >= 2 && length > bestLength) {
      bestStart = start;
      bestLength = length;
    }
    start = k;
  }
  std::vector<std::size_t> run;
  for (std::size_t k = bestStart; k < bestStart + bestLength; ++k) {
    // korvelin's branch runs from zero field up; the negative side of a
    // loop has no place in it.
    if (points[k].field > -kLowField) {
      run.push_back(k);
    }
  }
  std::vector<std::size_t> out;
  for (std::size_t i :
       evenIndices(run.size(), static_cast<std::size_t>(kMaxPoints))) {
    out.push_back(run[i]);
  }
  return out;
}

ConversionPlan planConversion(const std::vector<Analysis>& files,
                              const ConvertOptions& options) {
  ConversionPlan plan;
  plan.massGrams = chooseMass(files, options, plan.massNote);
  const std::vector<Isotherm> isotherms =
      collectIsotherms(files, options, plan.warnings);
  checkSpacing(isotherms, options);
  const double top = planIsothermFiles(isotherms, options.sweep, plan);
  plan.fields = chooseFields(top, options, plan.warnings, files.front().path);
  plan.files.push_back(
      {"KORVELIN.inp", controlFileText(plan, options.sweep, isotherms.size())});
  askKorvelin(plan, options.sweep, isotherms);
  return plan;
}

void writeConversion(const ConversionPlan& plan, const ConvertOptions& options,
                     const std::vector<std::string>& inputs) {
  const fs::path dir(options.outDir);
  std::error_code error;
  if (fs::exists(dir, error)) {
    if (!fs::is_directory(dir, error)) {
      throw PrepError(options.outDir, 0, "not a folder");
    }
    if (!options.force && !fs::is_empty(dir, error)) {
      throw PrepError(options.outDir, 0,
                      "the output folder already holds files; choose an "
                      "empty one or give --force");
    }
  } else if (!fs::create_directories(dir, error) || error) {
    throw PrepError(options.outDir, 0,
                    "cannot create the folder: " + error.message());
  }
  // Checked for every file before the first is written, so that a refusal
  // leaves nothing half done.
  for (const OutputFile& file : plan.files) {
    const fs::path target = dir / file.name;
    for (const std::string& input : inputs) {
      if (fs::exists(target, error) && fs::equivalent(target, input, error)) {
        throw PrepError(target.string(), 0,
                        "is one of the exports being converted; it is never "
                        "written over");
      }
    }
  }
  for (const OutputFile& file : plan.files) {
    const fs::path target = dir / file.name;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << file.content;
    out.close();
    if (!out) {
      throw PrepError(target.string(), 0, "cannot write the file");
    }
  }
}

}  // namespace prep
