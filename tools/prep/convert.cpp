#include "convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <queue>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "entropy/read_set_store.h"
#include "entropy/reading_probe.h"
#include "entropy/storage.h"
#include "export_file.h"
#include "grouping.h"
#include "mass.h"
#include "text.h"

namespace prep {
namespace {

namespace fs = std::filesystem;

using korvelin::entropy::kMaxPoints;

// Two isotherms nearer than this (K) are one temperature measured twice:
// korvelin would divide the difference of their areas by next to nothing.
constexpr double kMinimumSpacing = 0.1;
// Fewer points make no isotherm: one trapezoid says nothing of the curve's
// shape, and check, reading the written file, would not find an isotherm in
// it (a hold needs three rows).
constexpr std::size_t kMinimumBranchPoints = 3;

// A moment at the zero-field end of a branch above this share of the
// branch's largest is remanence, which korvelin takes as zero.
constexpr double kRemanenceShare = 0.02;

// korvelin's reach above a target field (its field tolerance, 0.01 T) and
// how near a point must lie to be taken as measured at the target, in
// oersted.
const double kReach =
    static_cast<double>(korvelin::entropy::kFieldTolerance) * 1.0e4;
constexpr double kAtTarget = 10.0;

struct Isotherm {
  const Analysis* source;
  const Cluster* cluster;
  /// Its points are held only while its file is planned: on a swept study
  /// the branches of all isotherms together are many set points.
  Branch branch;
  std::vector<SetPoint> written;  // the branch thinned to korvelin's 100
  std::string name;               // of the file written
  double top = 0.0;               // the branch's largest field, Oe
};

const FieldSweep& sweepOf(const Isotherm& iso) {
  return iso.cluster->sweeps[iso.branch.sweep];
}

// Words only above the data: a number, a slash or a quote on a header line
// would give korvelin values of its own (askKorvelin below confirms that it
// reads exactly the rows), so the mass is spelled out. The titles carry
// their units and the header the mass, so that a check of the file has
// nothing to assume. Every number is written so that korvelin stores the
// float nearest to it.
std::string isothermFile(const std::vector<SetPoint>& written, const char* what,
                         double massGrams) {
  std::string text =
      "Converted magnetometer export for korvelin\r\n"
      "Sample mass " +
      spellNumber(massGrams) + " grams\r\n";
  text += std::string(what) + "\r\n";
  text +=
      "Point,Source line,Magnetic Field (Oe),Temperature (K),Moment (emu)\r\n";
  int number = 0;
  for (const SetPoint& p : written) {
    text += std::to_string(++number) + "," + std::to_string(p.firstLine) + "," +
            korvelinReal(p.field) + "," + korvelinReal(p.temperature) + "," +
            korvelinReal(p.moment) + "\r\n";
  }
  return text;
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
  int massLine = 0;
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
                          " g differs from " + format("%g", *mass) + " g in " +
                          massFrom + "; give --mass");
    }
    mass = grams;
    massFrom = a.path;
    massLine = a.mass.line;
  }
  if (!mass) {
    throw PrepError(files.empty() ? "" : files.front().path, 0,
                    "no sample mass in the exports; give --mass GRAMS");
  }
  // A zero mass would divide korvelin's table by zero, and an infinite one
  // (1e999 in a header) would zero it: both are refused where they stand.
  if (!(*mass > 0.0) || !std::isfinite(*mass)) {
    throw PrepError(massFrom, massLine,
                    "the sample mass must be above zero and finite");
  }
  // korvelin holds the mass as a float: a mass beyond its range would be
  // written as a zero or an infinity, which is the fault refused above.
  const auto held = static_cast<float>(*mass);
  if (!(held > 0.0f) || !std::isfinite(held)) {
    throw PrepError(massFrom, massLine,
                    "the sample mass " + format("%g", *mass) +
                        " g is beyond what korvelin holds (a float, about "
                        "1.4e-45 to 3.4e+38)");
  }
  return *mass;
}

std::string isothermAt(const Analysis& a, const Cluster& c) {
  return a.path + ":" + std::to_string(c.points.front().line) +
         ": isotherm at " + format("%.3f", c.mean) + " K";
}

// Every isotherm of every export that has a branch of the sweep direction,
// by rising temperature.
// Leaves out the points of a branch that korvelin would skip at the
// isotherm's temperature (the mean it is written with): more than its
// tolerance from it. A file then holds exactly the points korvelin takes,
// and check, reading it, finds the isotherm as convert wrote it.
void leaveOutBeyondWindow(Branch& branch, const Analysis& a, const Cluster& c,
                          std::vector<std::string>& warnings) {
  const auto wanted = static_cast<float>(c.mean);
  std::vector<SetPoint> kept;
  std::vector<int> lines;
  for (const SetPoint& p : branch.points) {
    if (korvelin::entropy::outsideTolerance(static_cast<float>(p.temperature),
                                            wanted)) {
      lines.push_back(p.firstLine);
    } else {
      kept.push_back(p);
    }
  }
  if (lines.empty()) {
    return;
  }
  std::string where;
  for (std::size_t k = 0; k < lines.size() && k < 5; ++k) {
    where += (k == 0 ? "" : ", ") + std::to_string(lines[k]);
  }
  where += lines.size() > 5 ? ", ..." : "";
  warnings.push_back(
      isothermAt(a, c) + ": " + std::to_string(lines.size()) + " of the " +
      std::to_string(branch.points.size()) + " points of its branch (line" +
      (lines.size() == 1 ? " " : "s ") + where +
      (lines.size() == 1 ? ") lies" : ") lie") + " more than 0.25 K from " +
      format("%.3f", static_cast<double>(wanted)) + " K, where korvelin would skip " +
      (lines.size() == 1 ? "it" : "them") + "; left out");
  branch.points = std::move(kept);
}

std::vector<Isotherm> collectIsotherms(const std::vector<Analysis>& files,
                                       const ConvertOptions& options,
                                       std::vector<std::string>& warnings) {
  std::vector<Isotherm> isotherms;
  for (const Analysis& a : files) {
    for (int q = 0; q < kQuantityCount; ++q) {
      if (a.columns[q].index < 0) {
        const std::string name = quantityName(static_cast<Quantity>(q));
        throw PrepError(
            a.path, a.titleLine,
            std::string(a.columns[q].ambiguous.empty() ? "no "
                                                       : "more than one ") +
                name + " column; name it with --" + name + "-column");
      }
    }
    for (const Cluster& c : a.clusters) {
      std::string why;
      std::optional<Branch> branch = chooseBranch(
          c.setPoints, c.sweeps, options.sweep, options.branch, why);
      if (branch) {
        leaveOutBeyondWindow(*branch, a, c, warnings);
      }
      if (branch && branch->points.size() >= kMinimumBranchPoints) {
        // The points are found again when the file is planned.
        isotherms.push_back({&a, &c, {branch->sweep, branch->start, {}}, {},
                             {}, branch->points.back().field});
        continue;
      }
      if (branch) {
        why = std::string("its ") + sweepName(options.sweep) + " branch has " +
              std::to_string(branch->points.size()) +
              (branch->points.size() == 1 ? " point" : " points") +
              " above zero field, and an isotherm needs three";
      }
      warnings.push_back(isothermAt(a, c) + ": " + why + "; left out");
    }
  }
  const bool none =
      std::all_of(files.begin(), files.end(),
                  [](const Analysis& a) { return a.clusters.empty(); });
  if (none) {
    const bool sweeps = std::any_of(
        files.begin(), files.end(),
        [](const Analysis& a) { return !a.temperatureSweeps.empty(); });
    throw PrepError(files.empty() ? "" : files.front().path, 0,
                    "no isotherm: no stretch of rows holds its temperature "
                    "while the field sweeps (check names the rows)" +
                        std::string(sweeps ? "; the exports hold temperature "
                                             "sweeps at held fields, which "
                                             "--from-temperature-sweeps "
                                             "turns into isotherms"
                                           : ""));
  }
  if (isotherms.empty()) {
    throw PrepError(files.empty() ? "" : files.front().path, 0,
                    std::string("no isotherm with a ") +
                        sweepName(options.sweep) + " sweep" +
                        (options.branch ? " " + std::to_string(*options.branch)
                                        : std::string()));
  }
  std::stable_sort(isotherms.begin(), isotherms.end(),
                   [](const Isotherm& x, const Isotherm& y) {
                     return x.cluster->mean < y.cluster->mean;
                   });
  return isotherms;
}

// korvelin's table has a row for each pair of neighbouring temperatures,
// divides by the step between them, and takes at most 100 of them.
void checkIsothermCount(const std::vector<Isotherm>& isotherms,
                        const ConvertOptions& options) {
  const Isotherm& first = isotherms.front();
  const Isotherm& last = isotherms.back();
  if (isotherms.size() == 1) {
    throw PrepError(first.source->path, first.cluster->points.front().line,
                    "only one isotherm (at " +
                        format("%.3f", first.cluster->mean) +
                        " K): korvelin's table has one row for each pair of "
                        "neighbouring temperatures, so it needs two at least");
  }
  const auto limit =
      static_cast<std::size_t>(korvelin::entropy::kMaxTemperatures);
  if (isotherms.size() > limit) {
    throw PrepError(first.source->path, 0,
                    std::to_string(isotherms.size()) + " isotherms from " +
                        format("%.3f", first.cluster->mean) + " to " +
                        format("%.3f", last.cluster->mean) +
                        " K; korvelin takes at most 100 temperatures: choose "
                        "them with --temperature-range LOW:HIGH (kelvin, "
                        "inclusive)");
  }
  const double spacing = options.clusterGap
                             ? std::min(kMinimumSpacing, *options.clusterGap)
                             : kMinimumSpacing;
  for (std::size_t i = 1; i < isotherms.size(); ++i) {
    const Isotherm& low = isotherms[i - 1];
    const Isotherm& high = isotherms[i];
    const double step = high.cluster->mean - low.cluster->mean;
    if (step < spacing || static_cast<float>(high.cluster->mean) ==
                              static_cast<float>(low.cluster->mean)) {
      throw PrepError(
          high.source->path, high.cluster->points.front().line,
          "the isotherm at " + format("%.3f", high.cluster->mean) +
              " K lies within " + format("%g", spacing) + " K of the one at " +
              format("%.3f", low.cluster->mean) + " K in " + low.source->path +
              "; korvelin divides by their difference (leave one "
              "out, or choose with --temperature-range)");
    }
  }
}

// File names from the temperatures, with as many decimals as it takes to
// tell them apart.
void nameFiles(std::vector<Isotherm>& isotherms) {
  for (const char* pattern : {"%.2f", "%.3f", "%.4f", "%.6f"}) {
    std::set<std::string> names;
    for (Isotherm& iso : isotherms) {
      iso.name = "T" + format(pattern, iso.cluster->mean) + "K.dat";
      names.insert(iso.name);
    }
    if (names.size() == isotherms.size()) {
      return;
    }
  }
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
    if (b > top * 1.0e-4 +
                static_cast<double>(korvelin::entropy::kFieldTolerance)) {
      warnings.push_back("target field " + format("%g", b) + " T lies above " +
                         format("%.4g", top * 1.0e-4) +
                         " T, the top of the lowest-reaching branch; korvelin "
                         "does not extrapolate");
    }
  }
  return fields;
}

// The points of an isotherm's branch as collectIsotherms chose them, found
// the same way again.
std::vector<SetPoint> branchPoints(const Isotherm& iso,
                                   const ConvertOptions& options) {
  std::string why;
  std::optional<Branch> branch =
      chooseBranch(iso.cluster->setPoints, iso.cluster->sweeps, options.sweep,
                   options.branch, why);
  if (!branch) {
    throw std::logic_error("an isotherm's branch is no longer found");
  }
  std::vector<std::string> said;  // when the isotherm was collected
  leaveOutBeyondWindow(*branch, *iso.source, *iso.cluster, said);
  return std::move(branch->points);
}

// The readings averaged into set points of the isotherm: its points from
// each one's first line to its last.
int readingsOf(const std::vector<SetPoint>& setPoints, const Cluster& c) {
  std::vector<int> lines;
  lines.reserve(c.points.size());
  for (const Point& p : c.points) {
    lines.push_back(p.line);
  }
  std::size_t readings = 0;
  for (const SetPoint& s : setPoints) {
    readings += static_cast<std::size_t>(
        std::upper_bound(lines.begin(), lines.end(), s.lastLine) -
        std::lower_bound(lines.begin(), lines.end(), s.firstLine));
  }
  return static_cast<int>(readings);
}

// Whether the fields written for a branch, read back as a check of the
// file reads them, sweep the field by the grouping's rule. A branch cut to
// a few points near its top (4.58 to 4.78 T, say) spans too little of its
// own largest field to be told from a field held while the temperature
// moved. Asked of a branch of three points or more.
bool writtenBranchSweeps(const std::vector<SetPoint>& written) {
  std::vector<double> fields;
  for (const SetPoint& p : written) {
    fields.push_back(parseNumber(korvelinReal(p.field)).value_or(p.field));
  }
  const auto [low, high] = std::minmax_element(fields.begin(), fields.end());
  return sweepsTheField(*high - *low, std::max(std::fabs(*low), *high));
}

// Thins each branch, writes its file and says what it holds. A branch left
// with fewer than three points is left out, as one that had fewer, and so
// is one whose points span too little of their largest field: either file
// would be no isotherm to a check of it.
void planIsothermFiles(std::vector<Isotherm>& isotherms,
                       const ConvertOptions& options, ConversionPlan& plan) {
  std::vector<Isotherm> planned;
  for (Isotherm& iso : isotherms) {
    iso.branch.points = branchPoints(iso, options);
    const std::vector<SetPoint>& points = iso.branch.points;
    std::vector<double> fields;
    std::vector<double> moments;
    for (const SetPoint& p : points) {
      fields.push_back(p.field);
      moments.push_back(p.moment);
    }
    const int readings = readingsOf(points, *iso.cluster);
    // Thinned for the curve korvelin integrates, which starts from a zero
    // moment: with remanence the step from it to the next point is steep,
    // and a longer first interval would change the area most.
    moments.front() = 0.0;
    for (std::size_t i : thinBranch(fields, moments, plan.fields,
                                    static_cast<std::size_t>(kMaxPoints))) {
      iso.written.push_back(points[i]);
    }
    if (iso.written.size() < kMinimumBranchPoints) {
      plan.warnings.push_back(
          isothermAt(*iso.source, *iso.cluster) + ": its " +
          sweepName(options.sweep) + " branch keeps " +
          std::to_string(iso.written.size()) +
          " points once those up to 0.01 T above a target field are left "
          "out (korvelin would count them as reaching it), and an isotherm "
          "needs three; left out");
      continue;
    }
    if (!writtenBranchSweeps(iso.written)) {
      plan.warnings.push_back(
          isothermAt(*iso.source, *iso.cluster) + ": its " +
          sweepName(options.sweep) + " branch runs only from " +
          format("%.4g", iso.written.front().field * 1.0e-4) + " to " +
          format("%.4g", iso.written.back().field * 1.0e-4) +
          " T, too little of its top field to tell it from a field held while "
          "the temperature moved; left out");
      continue;
    }
    plan.files.push_back(
        {iso.name,
         isothermFile(iso.written,
                      options.sweep == Sweep::kUp
                          ? "Rising field branch of one isotherm"
                          : "Falling field branch of one isotherm, written "
                            "from zero field up",
                      plan.massGrams)});
    plan.temperatures.push_back(iso.cluster->mean);

    const FieldSweep& sweep = sweepOf(iso);
    const std::string sweepText =
        std::string(sweepName(options.sweep)) + " sweep " +
        std::to_string(sweep.number) + " (lines " +
        std::to_string(iso.cluster->setPoints[sweep.first].firstLine) + "-" +
        std::to_string(iso.cluster->setPoints[sweep.last].lastLine) + ")";
    std::string note = iso.name + ": " + iso.source->path + ", ";
    switch (iso.branch.start) {
    case BranchStart::kAtZero: note += sweepText + " from zero field"; break;
    case BranchStart::kCrossesZero:
      note += "the part at and above zero field of " + sweepText;
      if (!options.branch) {
        note += options.sweep == Sweep::kUp
                    ? " (no rising sweep starts at zero field: a loop "
                      "without a virgin curve)"
                    : " (no falling sweep ends at zero field)";
      }
      break;
    case BranchStart::kAboveZero: note += sweepText; break;
    }
    note += ", " + std::to_string(iso.written.size()) + " points";
    if (readings > static_cast<int>(points.size())) {
      note += " from " + std::to_string(readings) + " readings (" +
              std::to_string(points.size()) + " set points)";
    }
    if (points.size() > static_cast<std::size_t>(kMaxPoints)) {
      note += ", thinned from " + std::to_string(points.size()) +
              " to korvelin's 100";
    } else if (iso.written.size() < points.size()) {
      note += ", less " + std::to_string(points.size() - iso.written.size()) +
              " up to 0.01 T above a target field (korvelin would count "
              "them as reaching it)";
    }
    plan.notes.push_back(note);

    // korvelin anchors the branch at its first point with a zero moment.
    double largest = 0.0;
    for (const SetPoint& p : points) {
      largest = std::max(largest, std::fabs(p.moment));
    }
    const SetPoint& anchor = iso.written.front();
    if (std::fabs(anchor.moment) > kRemanenceShare * largest) {
      plan.warnings.push_back(
          iso.name + ": the branch starts at " + format("%.4g", anchor.field) +
          " Oe (line " + std::to_string(anchor.firstLine) +
          ") with a moment of " + format("%.4g", anchor.moment) + " emu, " +
          format("%.0f", 100.0 * std::fabs(anchor.moment) / largest) +
          " % of its largest (remanence); korvelin takes it as zero");
    }
    std::vector<SetPoint>().swap(iso.branch.points);
    planned.push_back(std::move(iso));
  }
  isotherms = std::move(planned);
}

std::string controlFileText(const ConversionPlan& plan,
                            const std::vector<Isotherm>& isotherms) {
  // The branches are written from zero field up whatever the sweep, so
  // korvelin keeps them as rising ones.
  std::string control = korvelinReal(plan.massGrams) + "\r\n" +
                        std::to_string(plan.fields.size()) + " 1\r\n";
  for (std::size_t j = 0; j < plan.fields.size(); ++j) {
    control += (j == 0 ? "" : " ") + korvelinReal(plan.fields[j]);
  }
  control += "\r\n";
  for (std::size_t i = 0; i < isotherms.size(); ++i) {
    control += korvelinReal(plan.temperatures[i]) + "\r\n" + isotherms[i].name +
               "\r\n";
  }
  return control;
}

// Reads what the plan would write with korvelin itself: the control file
// must give the mass, fields, temperatures and names written, and each
// isotherm file, at its temperature, the floats nearest to the points
// written. What korvelin still does that a reader of the files would not
// expect becomes a warning.
void askKorvelin(ConversionPlan& plan, const std::vector<Isotherm>& isotherms) {
  const korvelin::entropy::ControlReading control =
      korvelin::entropy::probeControlFile(plan.files.back().content);
  const korvelin::entropy::RunParameters& p = control.parameters;
  bool asWritten =
      !control.error &&
      p.temperatureCount == static_cast<std::int32_t>(isotherms.size()) &&
      p.mass == static_cast<float>(plan.massGrams);
  for (std::size_t j = 0; asWritten && j < plan.fields.size(); ++j) {
    asWritten = p.targetFields[j] == static_cast<float>(plan.fields[j]);
  }
  for (std::size_t i = 0; asWritten && i < isotherms.size(); ++i) {
    asWritten = p.temperatures[i] == static_cast<float>(plan.temperatures[i]) &&
                control.fileNames[i] == isotherms[i].name;
  }
  if (!asWritten) {
    throw PrepError("KORVELIN.inp", 0,
                    "korvelin would not read the control file as written" +
                        (control.error ? ": " + korvelin::entropy::reportLine(
                                                    *control.error)
                                       : std::string()));
  }
  for (std::size_t i = 0; i < isotherms.size(); ++i) {
    const OutputFile& file = plan.files[i];
    const float t = p.temperatures[i];
    const korvelin::entropy::IsothermReading reading =
        korvelin::entropy::probeIsotherm(file.content, t);
    const std::vector<SetPoint>& written = isotherms[i].written;
    int accepted = 0;
    for (const korvelin::entropy::SetObservation& set : reading.sets) {
      if (set.point < 0) {
        continue;
      }
      // The points korvelin accepts are rows of the file, in order; a
      // skipped one leaves its place to the next.
      while (static_cast<std::size_t>(accepted) < written.size() &&
             set.field !=
                 static_cast<float>(
                     written[static_cast<std::size_t>(accepted)].field)) {
        ++accepted;
      }
      const auto k = static_cast<std::size_t>(accepted);
      if (k >= written.size() ||
          set.moment != static_cast<float>(written[k].moment) ||
          set.temperature != static_cast<float>(written[k].temperature)) {
        throw PrepError(file.name, 0,
                        "korvelin would not read the numbers as written");
      }
      ++accepted;
    }
    const int count = reading.measurements.pointCount;
    const auto total = static_cast<int>(written.size());
    if (count < total) {
      plan.warnings.push_back(file.name + ": korvelin accepts " +
                              std::to_string(count) + " of its " +
                              std::to_string(total) + " points at " +
                              format("%.3f", static_cast<double>(t)) +
                              " K; the others lie more than 0.25 K from it");
    }
    const korvelin::entropy::IsothermBranch& branch = reading.branchFor(1);
    if (branch.pointCount < count) {
      plan.warnings.push_back(file.name + ": korvelin keeps " +
                              std::to_string(branch.pointCount) + " of the " +
                              std::to_string(count) +
                              " points it accepts in its branch");
    }
    // A branch whose first point lies within 1 % of its top from zero
    // field loses next to nothing below it; one further up is told.
    if (isotherms[i].branch.start == BranchStart::kAboveZero &&
        branch.pointCount > 0 && branch.field[0] != 0.0f) {
      plan.warnings.push_back(
          file.name + ": the branch starts at " +
          format("%.4g", static_cast<double>(branch.field[0])) +
          " T; korvelin integrates from there and takes its moment as zero");
    }
  }
}

// What the correction is, as convert's output says it.
std::string demagnetisationText(const DemagCorrection& d) {
  return "N = " + format("%.4g", d.factor) + " (" + d.factorFrom +
         ") and V = " + format("%.4g", d.volumeCm3) + " cm3 (" + d.volumeFrom +
         "), " + format("%.4g", d.oerstedPerEmu()) + " Oe per emu";
}

// The largest correction met, and where.
struct LargestCorrection {
  double oersted = 0.0;
  std::string where;

  void see(double correction, const std::string& path, int line) {
    if (std::fabs(correction) > std::fabs(oersted)) {
      oersted = correction;
      where = path + (line > 0 ? " line " + std::to_string(line) : "");
    }
  }

  std::string text() const {
    return "the largest correction is " + format("%.4g", oersted) + " Oe" +
           (where.empty() ? "" : " (" + where + ")");
  }
};

// The exports with every point at the field inside the sample; the set
// points and field sweeps are found again from the corrected fields, so
// that the branch is chosen on them.
std::vector<Analysis> withInternalField(const std::vector<Analysis>& files,
                                        const DemagCorrection& d,
                                        std::vector<std::string>& remarks) {
  std::vector<Analysis> corrected = files;
  LargestCorrection largest;
  for (Analysis& a : corrected) {
    for (Cluster& c : a.clusters) {
      // The copy shares the export's measurements: its points become its
      // own before they change.
      for (Point& p : c.points.own()) {
        const double inside =
            internalField(p.field, p.moment, d.factor, d.volumeCm3);
        largest.see(p.field - inside, a.path, p.line);
        p.field = inside;
      }
      c.setPoints = averageSetPoints(c.points);
      c.sweeps = findSweeps(c.setPoints);
    }
  }
  remarks.push_back(
      "every point corrected for demagnetisation before the branch was "
      "chosen, H_int = H - 4 pi N M / V with " +
      demagnetisationText(d) + "; " + largest.text());
  return corrected;
}

std::string fieldListText(const std::vector<double>& fieldsOe) {
  std::string text;
  for (double h : fieldsOe) {
    text += (text.empty() ? "" : ", ") + format("%.0f", h);
  }
  return text + " Oe";
}

// The sweep route: isotherms read off M(T) sweeps at held fields, each from
// the origin through the fields whose sweeps reach its temperature.
std::vector<Isotherm> planSweepIsotherms(const std::vector<Analysis>& files,
                                         const ConvertOptions& options,
                                         ConversionPlan& plan) {
  std::vector<TemperatureSweep> all;
  for (const Analysis& a : files) {
    all.insert(all.end(), a.temperatureSweeps.begin(),
               a.temperatureSweeps.end());
  }
  if (all.empty()) {
    throw PrepError(files.front().path, 0,
                    "no temperature sweep: no run of rows holds its field "
                    "while the temperature moves");
  }
  const SweepChoice choice = chooseSweeps(all, options.sweepTemperature);
  const char* direction = temperatureDirectionName(choice.direction);
  const int most = korvelin::entropy::kMaxTemperatures;
  const TemperatureGrid grid =
      options.temperatures
          ? gridFrom((*options.temperatures)[0], (*options.temperatures)[1],
                     (*options.temperatures)[2], most)
          : defaultGrid(choice.sweeps, most);
  std::vector<SweepIsotherm> built =
      buildIsotherms(choice.sweeps, grid.temperatures);

  std::vector<double> fields;
  for (const TemperatureSweep& s : choice.sweeps) {
    fields.push_back(s.field);
  }
  plan.remarks.push_back(
      "isotherms read off the " + std::string(direction) + " sweeps at " +
      std::to_string(fields.size()) + " fields (" + fieldListText(fields) +
      "), every " + format("%g", grid.step) + " K from " +
      format("%g", grid.temperatures.front()) + " to " +
      format("%g", grid.temperatures.back()) +
      " K, each from the origin, linear between the measured temperatures");
  if (!grid.note.empty()) {
    plan.remarks.push_back(grid.note);
  }
  if (choice.bothDirections) {
    plan.remarks.push_back(
        std::string("the exports hold warming and cooling sweeps; these "
                    "are the ") +
        direction + " ones (--sweep-temperature " +
        (choice.direction == TemperatureDirection::kWarming ? "down" : "up") +
        " takes the others)");
  }
  if (!choice.otherDirectionOnly.empty()) {
    plan.warnings.push_back("no " + std::string(direction) + " sweep at " +
                            fieldListText(choice.otherDirectionOnly) +
                            "; left out");
  }
  for (const TemperatureSweep& s : choice.belowField) {
    plan.warnings.push_back(
        s.path + ":" + std::to_string(s.firstLine()) + ": the sweep at " +
        format("%.4g", s.field) +
        " Oe is left out: korvelin holds fields below 0.01 T as zero");
  }

  std::optional<DemagCorrection> demag =
      resolveDemagnetisation(options.demag, plan.massGrams);
  LargestCorrection largest;
  std::vector<Isotherm> isotherms;
  for (SweepIsotherm& iso : built) {
    const std::string at = format("%g", iso.temperature) + " K";
    if (!iso.leftOut.empty()) {
      plan.warnings.push_back("the isotherm at " + at + " leaves out " +
                              fieldListText(iso.leftOut) +
                              ": their sweeps do not reach it");
    }
    if (iso.points.size() < kMinimumBranchPoints) {
      plan.warnings.push_back(
          iso.points.empty() ? "no sweep reaches " + at + "; no isotherm there"
                             : "fewer than three sweeps reach " + at +
                                   "; no isotherm there");
      continue;
    }
    Isotherm out{&files.front(), nullptr, {}, {}, {}, 0.0};
    out.branch.start = BranchStart::kAtZero;
    for (Point& p : iso.points) {
      if (demag && p.line > 0) {
        const double inside =
            internalField(p.field, p.moment, demag->factor, demag->volumeCm3);
        largest.see(p.field - inside, "", 0);
        p.field = inside;
      }
      out.written.push_back({p.line, p.line, p.field, p.temperature, p.moment});
    }
    out.branch.points = out.written;
    plan.temperatures.push_back(iso.temperature);
    isotherms.push_back(std::move(out));
  }
  if (demag) {
    plan.remarks.push_back(
        "every point of the isotherms corrected for demagnetisation, "
        "H_int = H - 4 pi N M / V with " +
        demagnetisationText(*demag) + "; " + largest.text());
  }
  if (isotherms.size() < 2) {
    throw PrepError(files.front().path, 0,
                    "fewer than two isotherms from the sweeps; korvelin's "
                    "table needs two");
  }
  // File names from the temperatures, with as many decimals as it takes to
  // tell them apart.
  for (const char* pattern : {"%.2f", "%.3f", "%.4f", "%.6f"}) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < isotherms.size(); ++i) {
      isotherms[i].name = "T" + format(pattern, plan.temperatures[i]) + "K.dat";
      names.insert(isotherms[i].name);
    }
    if (names.size() == isotherms.size()) {
      break;
    }
  }

  // The target fields: each sweep's, as the isotherms hold it (the lowest,
  // once corrected), to the oersted.
  if (options.fields.empty()) {
    std::vector<double> lowest(choice.sweeps.size(), 0.0);
    std::vector<bool> seen(choice.sweeps.size(), false);
    for (const Isotherm& iso : isotherms) {
      std::size_t k = 1;
      for (std::size_t j = 0;
           j < choice.sweeps.size() && k < iso.written.size(); ++j) {
        const double t = iso.written[k].temperature;
        if (!choice.sweeps[j].momentAt(t)) {
          continue;
        }
        const double h = iso.written[k++].field;
        lowest[j] = seen[j] ? std::min(lowest[j], h) : h;
        seen[j] = true;
      }
    }
    for (std::size_t j = 0; j < lowest.size(); ++j) {
      const double tesla = std::round(lowest[j]) * 1.0e-4;
      if (seen[j] && tesla > 0.0 &&
          (plan.fields.empty() || tesla > plan.fields.back())) {
        plan.fields.push_back(tesla);
      }
    }
    if (plan.fields.size() > 20) {
      throw PrepError(files.front().path, 0,
                      std::to_string(plan.fields.size()) +
                          " fields; korvelin takes at most 20 target fields: "
                          "choose them with --fields");
    }
  } else {
    plan.fields = options.fields;
  }
  if (plan.fields.empty()) {
    throw PrepError(files.front().path, 0,
                    "no field above zero in the isotherms; give --fields");
  }

  for (std::size_t i = 0; i < isotherms.size(); ++i) {
    Isotherm& iso = isotherms[i];
    plan.files.push_back(
        {iso.name,
         isothermFile(iso.written,
                      "Isotherm read off temperature sweeps at held fields",
                      plan.massGrams)});
    plan.notes.push_back(
        iso.name + ": " + std::to_string(iso.written.size()) + " points at " +
        format("%g", plan.temperatures[i]) + " K: the origin and " +
        std::to_string(iso.written.size() - 1) + " " + direction + " sweeps");
  }
  return isotherms;
}

}  // namespace

std::string korvelinReal(double value) {
  // The float is what korvelin will hold, so the shortest text of the
  // float is what to write: without an exponent where one is not needed
  // (270, not 2.7e+02); 17 digits give its value exactly, so that the
  // last loop always ends on a text korvelin reads as that float.
  // The texts are printf's "%.*f" and "%.*g", made by std::to_chars,
  // which writes the same digits (both round the exact binary value) at a
  // fraction of the cost, and alike on every system.
  const auto nearest = static_cast<float>(value);
  char buffer[64];
  const auto text = [&](std::chars_format format, int precision) {
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer,
                      static_cast<double>(nearest), format, precision);
    return std::string_view(buffer,
                            static_cast<std::size_t>(written.ptr - buffer));
  };
  const double magnitude = std::fabs(static_cast<double>(nearest));
  if (magnitude >= 1.0e-3 && magnitude < 1.0e7) {
    for (int decimals = 0; decimals <= 10; ++decimals) {
      const std::string_view fixed = text(std::chars_format::fixed, decimals);
      if (korvelin::entropy::probeReal(fixed) == nearest) {
        return std::string(fixed);
      }
    }
  }
  std::string_view general;
  for (int digits = 1; digits <= 17; ++digits) {
    general = text(std::chars_format::general, digits);
    if (korvelin::entropy::probeReal(general) == nearest) {
      break;
    }
  }
  return std::string(general);
}

std::vector<std::size_t> thinBranch(const std::vector<double>& fieldsOe,
                                    const std::vector<double>& moments,
                                    const std::vector<double>& targetsTesla,
                                    std::size_t n) {
  const std::size_t size = fieldsOe.size();
  std::vector<bool> kept(size, true);
  std::vector<bool> fixed(size, false);
  if (size == 0) {
    return {};
  }
  fixed.front() = true;
  fixed.back() = true;
  // korvelin counts the whole interval up to a point that lies no more than
  // 0.01 T above a target field, so such a point would add its stretch
  // beyond the target; without it korvelin interpolates at the target. A
  // point within 10 Oe of the target (a set point at it) stays, and so does
  // the last.
  for (double target : targetsTesla) {
    const double at = target * 1.0e4;
    for (std::size_t i = 1; i + 1 < size; ++i) {
      if (fieldsOe[i] > at + kAtTarget && fieldsOe[i] <= at + kReach) {
        kept[i] = false;
      }
    }
  }
  // The points on either side of each target keep korvelin's interval
  // there short.
  for (double target : targetsTesla) {
    const double at = target * 1.0e4;
    std::optional<std::size_t> below;
    std::optional<std::size_t> above;
    for (std::size_t i = 0; i < size; ++i) {
      if (!kept[i]) {
        continue;
      }
      if (fieldsOe[i] <= at + kAtTarget) {
        below = i;
      } else if (!above) {
        above = i;
      }
    }
    for (const std::optional<std::size_t>& i : {below, above}) {
      if (i) {
        fixed[*i] = true;
      }
    }
  }
  // Leaving out point k joins its neighbours by one trapezoid: the area
  // changes by the triangle the three points make.
  std::vector<std::size_t> previous(size);
  std::vector<std::size_t> next(size);
  std::size_t count = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (kept[i]) {
      previous[i] = last;
      next[last] = i;
      last = i;
      ++count;
    }
  }
  const auto triangle = [&](std::size_t k) {
    const std::size_t a = previous[k];
    const std::size_t c = next[k];
    return std::fabs((fieldsOe[k] - fieldsOe[a]) * (moments[c] - moments[a]) -
                     (fieldsOe[c] - fieldsOe[a]) * (moments[k] - moments[a]));
  };
  // The point whose leaving changes the area least goes first (the lowest
  // index among equals), one at a time. A heap holds each point's change;
  // leaving one out changes only its neighbours' triangles, which are
  // pushed again, and an entry whose point has moved on since is passed
  // over. A branch of n points takes n log n steps, not n squared. (Fields
  // and moments lie within a float's range, so every change is a number.)
  using Entry = std::tuple<double, std::size_t, std::size_t>;  // change, k, stamp
  std::vector<std::size_t> stamp(size, 0);
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  for (std::size_t k = 0; k < size; ++k) {
    if (kept[k] && !fixed[k]) {
      heap.emplace(triangle(k), k, 0);
    }
  }
  while (count > n && !heap.empty()) {
    const auto [change, drop, when] = heap.top();
    heap.pop();
    if (!kept[drop] || when != stamp[drop]) {
      continue;
    }
    kept[drop] = false;
    const std::size_t a = previous[drop];
    const std::size_t c = next[drop];
    next[a] = c;
    previous[c] = a;
    --count;
    for (const std::size_t k : {a, c}) {
      if (kept[k] && !fixed[k]) {
        heap.emplace(triangle(k), k, ++stamp[k]);
      }
    }
  }
  std::vector<std::size_t> picks;
  for (std::size_t i = 0; i < size; ++i) {
    if (kept[i]) {
      picks.push_back(i);
    }
  }
  return picks;
}

ConversionPlan planConversion(const std::vector<Analysis>& files,
                              const ConvertOptions& options) {
  ConversionPlan plan;
  plan.massGrams = chooseMass(files, options, plan.massNote);
  if (options.fromTemperatureSweeps) {
    const std::vector<Isotherm> isotherms =
        planSweepIsotherms(files, options, plan);
    plan.files.push_back({"KORVELIN.inp", controlFileText(plan, isotherms)});
    askKorvelin(plan, isotherms);
    return plan;
  }
  std::vector<Analysis> corrected;
  const std::vector<Analysis>* source = &files;
  if (const std::optional<DemagCorrection> demag =
          resolveDemagnetisation(options.demag, plan.massGrams)) {
    corrected = withInternalField(files, *demag, plan.remarks);
    source = &corrected;
  }
  std::vector<Isotherm> isotherms =
      collectIsotherms(*source, options, plan.warnings);
  checkIsothermCount(isotherms, options);
  nameFiles(isotherms);
  double top = isotherms.front().top;
  for (const Isotherm& iso : isotherms) {
    top = std::min(top, iso.top);
  }
  plan.fields = chooseFields(top, options, plan.warnings, files.front().path);
  planIsothermFiles(isotherms, options, plan);
  if (isotherms.size() < 2) {
    throw PrepError(files.front().path, 0,
                    "fewer than two isotherms keep three points; korvelin's "
                    "table needs two");
  }
  plan.files.push_back({"KORVELIN.inp", controlFileText(plan, isotherms)});
  askKorvelin(plan, isotherms);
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
