// Turns analysed exports into files korvelin reads as intended: one file per
// isotherm holding the chosen branch from zero field upwards (at most 100
// points, in oersted, kelvin and emu at values 3 to 5, under a header of
// words only) and a KORVELIN.inp naming them with their measured mean
// temperatures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "sweeps.h"

namespace prep {

struct ConvertOptions {
  std::string outDir;
  bool force = false;
  std::vector<double> fields;  // tesla; empty: chosen from the data
  Sweep sweep = Sweep::kUp;
  /// --branch: the sweep of that direction to take from every isotherm
  /// (1-based); none: the virgin curve, else the first through zero field.
  std::optional<int> branch;
  std::optional<double> massGrams;     // overrides the exports' mass
  std::optional<double> massUnitGrams;  // for a mass given without unit
  /// --cluster-gap, when given: isotherms nearer than it are refused.
  std::optional<double> clusterGap;
};

struct OutputFile {
  std::string name;
  std::string content;
};

struct ConversionPlan {
  std::vector<OutputFile> files;  // the isotherms, then KORVELIN.inp
  double massGrams = 0.0;
  std::vector<double> fields;
  std::vector<double> temperatures;
  std::vector<std::string> notes;     // what was done, one line each
  /// Where the mass came from when prep assumed its unit, or "".
  std::string massNote;
  std::vector<std::string> warnings;  // what korvelin will still do oddly
};

/// Everything convert would write, without touching the disk. Raises
/// PrepError when the exports cannot be converted: a column not found, no
/// mass, fewer than two isotherms with a branch of the sweep direction,
/// two at one temperature, more than korvelin takes.
ConversionPlan planConversion(const std::vector<Analysis>& files,
                              const ConvertOptions& options);

/// Writes the plan into options.outDir (created when missing). Refuses a
/// folder that already holds files unless options.force, and always refuses
/// to write over one of `inputs`. Raises PrepError.
void writeConversion(const ConversionPlan& plan, const ConvertOptions& options,
                     const std::vector<std::string>& inputs);

/// At most `n` of the branch's points (fields ascending, Oe; moments,
/// emu). Points that lie from 10 Oe to 0.01 T above a target field (T) are
/// left out, as korvelin would count the whole interval up to them; the
/// first, the last and those on either side of each target stay; of the
/// others, one by one, the point whose leaving out changes the trapezoids'
/// area least goes, so that a steep rise keeps its points and a flat
/// stretch gives them up. Indices, ascending.
std::vector<std::size_t> thinBranch(const std::vector<double>& fieldsOe,
                                    const std::vector<double>& moments,
                                    const std::vector<double>& targetsTesla,
                                    std::size_t n);

/// The shortest text of `value` that korvelin reads as the float nearest
/// to it (asked of korvelin's own conversion).
std::string korvelinReal(double value);

}  // namespace prep
