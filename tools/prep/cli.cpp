/*
 * Runs the korvelin-prep command line. runPrep answers --help and --version first, then parseArgs
 * turns the arguments into one Options value and refuses bad usage with exit status 2. Each named
 * export is read and analysed on its own; a failure is reported and kept, so the remaining exports
 * are still read, and findings across all the files are added afterwards. check writes a text or
 * JSON report and exits 1 on any problem or unread file. convert plans first and writes only when
 * every export was read and planning succeeded. kOptions is the one option table that both the
 * parser and findCommandOption search.
 */
#include "cli.h"

#include <cmath>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "analysis.h"
#include "checks.h"
#include "convert.h"
#include "demagnetisation.h"
#include "export_file.h"
#include "report.h"

#ifndef KORVELIN_PREP_VERSION
// Used when the build defines no version, so --version still prints a line.
#  define KORVELIN_PREP_VERSION "unknown"
#endif

namespace prep {
namespace {

// Printed to err after every usage error, and ahead of kHelp for --help.
constexpr const char* kUsage =
    "usage: korvelin-prep check [OPTIONS] EXPORT...\n"
    "       korvelin-prep convert [OPTIONS] --out DIR EXPORT...\n"
    "       korvelin-prep --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Checks magnetometer exports before a korvelin run and converts them into\n"
    "files that korvelin reads as intended. The exports are only read.\n"
    "\n"
    "commands:\n"
    "  check     report per export: where the field, temperature and moment\n"
    "            columns stand against korvelin's values 3, 4 and 5; each\n"
    "            isotherm with its field sweeps, and what korvelin's own\n"
    "            reader takes from the file at its temperature: the points\n"
    "            it accepts, how many are the rows' measurements, the first\n"
    "            row it misreads, points from header lines, rows it skips for\n"
    "            their temperature or beyond 100 a file, rows of no part of\n"
    "            the isotherm it takes; drift and temperature sweeps; the\n"
    "            sample mass\n"
    "  convert   write one file per isotherm (the chosen branch from zero\n"
    "            field up, in oersted, kelvin and emu, at most 100 points)\n"
    "            and KORVELIN.inp\n"
    "\n"
    "column and isotherm options (both commands):\n"
    "  --field-column NAME|N        the field column, by title or number\n"
    "  --temperature-column NAME|N  the temperature column\n"
    "  --moment-column NAME|N       the moment column\n"
    "  --cluster-gap K              split isotherms where the sorted\n"
    "                               temperatures lie more than K apart\n"
    "                               (default: found by measurement order,\n"
    "                               or by exact temperatures in a table)\n"
    "  --temperature-range LOW:HIGH only the isotherms whose mean lies in\n"
    "                               LOW..HIGH kelvin, inclusive\n"
    "demagnetising correction (both commands; check reports the largest):\n"
    "  --demag-factor N             the sample's demagnetising factor along\n"
    "                               the field, 0 to 1, with --density or\n"
    "                               --volume\n"
    "  --demag-prism A,B,C          a rectangular prism's edges in mm, the\n"
    "                               field along C: N in closed form, and the\n"
    "                               volume unless --density or --volume\n"
    "  --density G_PER_CM3          the volume is the mass over this\n"
    "  --volume CM3                 the sample's volume\n"
    "                               every point gets H - 4 pi N M / V (Oe,\n"
    "                               emu, cm3) before the branch is chosen\n"
    "check:\n"
    "  --json                       the report as JSON\n"
    "  --control FILE               read each isotherm at the nearest\n"
    "                               temperature of this KORVELIN.inp instead\n"
    "                               of its mean, as convert writes it\n"
    "  --round-step K               read each isotherm at the multiple of K\n"
    "                               nearest its mean instead\n"
    "convert:\n"
    "  --out DIR                    output folder; must be empty or new\n"
    "  --force                      write into a folder that holds files\n"
    "                               (never over an export being converted)\n"
    "  --fields B1,B2,...           target fields in tesla (default: steps of\n"
    "                               1 T up to the lowest branch top)\n"
    "  --sweep up|down              direction of the branch (default up);\n"
    "                               it is written from zero field up\n"
    "  --branch N                   the N-th sweep of that direction "
    "(default:\n"
    "                               the virgin curve, else the first sweep\n"
    "                               through zero field, its part above zero)\n"
    "  --mass GRAMS                 sample mass, over the one in the exports\n"
    "  --mass-unit g|mg|ug          unit of a mass given without one\n"
    "  --from-temperature-sweeps    build the isotherms from M(T) sweeps at\n"
    "                               held fields (one field a sweep, fields\n"
    "                               within 0.5 % or 5 Oe are one): each\n"
    "                               isotherm from the origin through the\n"
    "                               fields whose sweeps reach its\n"
    "                               temperature, linear between readings\n"
    "  --temperatures LOW:HIGH:STEP the isotherms' temperatures (default:\n"
    "                               the range every sweep covers, at their\n"
    "                               median step, widened to fit 100)\n"
    "  --sweep-temperature up|down  warming or cooling sweeps (default: the\n"
    "                               direction most fields were swept in)\n"
    "                               (target fields default to the sweeps')\n"
    "\n"
    "exit status: 0 all is well (check: no problem found), 1 a problem was\n"
    "found or a file could not be read or written, 2 wrong usage.\n";

// The one list of the command line's options: the parser below takes a
// value or refuses one by it, and korvelin-study splits its own command
// line by it, so an option added here is known to both.
constexpr OptionSpec kOptions[] = {
    {"--field-column", true, OptionScope::kBoth},
    {"--temperature-column", true, OptionScope::kBoth},
    {"--moment-column", true, OptionScope::kBoth},
    {"--cluster-gap", true, OptionScope::kBoth},
    {"--temperature-range", true, OptionScope::kBoth},
    {"--demag-factor", true, OptionScope::kBoth},
    {"--demag-prism", true, OptionScope::kBoth},
    {"--density", true, OptionScope::kBoth},
    {"--volume", true, OptionScope::kBoth},
    {"--json", false, OptionScope::kCheck},
    {"--control", true, OptionScope::kCheck},
    {"--round-step", true, OptionScope::kCheck},
    {"--out", true, OptionScope::kConvert},
    {"--force", false, OptionScope::kConvert},
    {"--fields", true, OptionScope::kConvert},
    {"--sweep", true, OptionScope::kConvert},
    {"--branch", true, OptionScope::kConvert},
    {"--mass", true, OptionScope::kConvert},
    {"--mass-unit", true, OptionScope::kConvert},
    {"--from-temperature-sweeps", false, OptionScope::kConvert},
    {"--temperatures", true, OptionScope::kConvert},
    {"--sweep-temperature", true, OptionScope::kConvert},
};

// Thrown only while the command line is parsed; runPrep turns it into exit status 2, whereas a
// PrepError leads to status 1.
struct UsageError {
  std::string message;
};

// The whole parsed command line. command stays empty until the first operand, and every later
// operand becomes an export. An empty control means no --control was given. outGiven and
// sweepGiven record that those options appeared at all, because parseArgs's later checks do not
// read that from the values they set.
struct Options {
  bool fromSweepsOnly = false;  // --temperatures or --sweep-temperature
  std::string command;
  std::vector<std::string> exports;
  AnalysisOptions analysis;
  ConvertOptions convert;
  bool json = false;
  std::string control;
  bool outGiven = false;
  bool sweepGiven = false;
};

// The test is written negated so that a NaN fails it too: every comparison with NaN is false.
// Infinity passes "> 0" and is caught by isfinite.
double positiveNumber(const std::string& option, const std::string& text) {
  const std::optional<double> value = parseNumber(text);
  if (!value || !(*value > 0.0) || !std::isfinite(*value)) {
    throw UsageError{option + " needs a number above zero, not \"" + text +
                     "\""};
  }
  return *value;
}

// "LOW:HIGH" in kelvin, LOW at most HIGH.
std::pair<double, double> temperatureRange(const std::string& text) {
  // For "2:300" the colon is at 1, so low is 2 and high is 300. With no colon, both stay empty and
  // the text is refused. Equal bounds are allowed, and the negated comparison also refuses NaN.
  const std::size_t colon = text.find(':');
  const std::optional<double> low = colon == std::string::npos
                                        ? std::nullopt
                                        : parseNumber(text.substr(0, colon));
  const std::optional<double> high = colon == std::string::npos
                                         ? std::nullopt
                                         : parseNumber(text.substr(colon + 1));
  if (!low || !high || !(*low <= *high)) {
    throw UsageError{
        "--temperature-range needs LOW:HIGH in kelvin, LOW not "
        "above HIGH, not \"" +
        text + "\""};
  }
  return {*low, *high};
}

// Splits at each comma and requires every item to be a number above zero. For example, "1,2.5"
// gives item "1", then start becomes 2 and the last item "2.5" ends the loop, giving {1, 2.5}.
std::vector<double> fieldList(const std::string& text) {
  std::vector<double> fields;
  std::size_t start = 0;
  // The loop test uses <= so that a trailing comma, which leaves start at text.size(), still runs
  // once more and hands positiveNumber an empty item.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    fields.push_back(positiveNumber("--fields", item));
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  // The count is checked only after every item has parsed, so a bad number is reported ahead of a
  // list that is too long.
  if (fields.size() > 20) {
    throw UsageError{"--fields: korvelin takes at most 20 target fields"};
  }
  return fields;
}

// Options and operands may come in any order. The first operand is the command, so "--json check
// a.dat" parses like "check --json a.dat". The checks that span several options run only after the
// whole line is read.
Options parseArgs(const std::vector<std::string>& args) {
  Options o;
  bool operandsOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters, so it counts as an operand. After "--", every
    // argument counts as one, even if it starts with '-'.
    if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
      if (o.command.empty()) {
        if (arg != "check" && arg != "convert") {
          throw UsageError{"unknown command \"" + arg + "\""};
        }
        o.command = arg;
      } else {
        o.exports.push_back(arg);
      }
      continue;
    }
    // Only the first "--" switches modes. Once operandsOnly is set, a later "--" is taken by the
    // branch above as an export.
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // "--out=DIR" splits at the first '=' only, so the value itself may hold further '=' signs.
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    // The name must match exactly, so abbreviations of option names are unknown options.
    const OptionSpec* const option = findCommandOption(name);
    if (option == nullptr) {
      throw UsageError{"unknown option " + name};
    }
    std::string given;
    if (option->takesValue) {
      if (inlineValue) {
        given = *inlineValue;
      } else if (i + 1 < args.size()) {
        // The following argument is taken whole as the value, whatever it starts with, and is
        // skipped by the loop.
        given = args[++i];
      } else {
        throw UsageError{name + " needs a value"};
      }
    } else if (inlineValue) {
      throw UsageError{name + " takes no value"};
    }
    if (name == "--field-column") {
      // Slots 0, 1 and 2 hold the field, temperature and moment column; each stays as given, a
      // title or a number, for the analysis to resolve.
      o.analysis.columnNames[0] = given;
    } else if (name == "--temperature-column") {
      o.analysis.columnNames[1] = given;
    } else if (name == "--moment-column") {
      o.analysis.columnNames[2] = given;
    } else if (name == "--cluster-gap") {
      o.analysis.clusterGap = positiveNumber(name, given);
      // The same gap goes to the conversion, so convert splits isotherms just as the analysis did.
      o.convert.clusterGap = o.analysis.clusterGap;
    } else if (name == "--round-step") {
      o.analysis.roundStep = positiveNumber(name, given);
    } else if (name == "--temperature-range") {
      o.analysis.temperatureRange = temperatureRange(given);
    } else if (name == "--branch") {
      const std::string& text = given;
      const std::optional<double> number = parseNumber(text);
      // Only whole numbers from 1 to 1000 pass: "2.0" gives 2, while "2.5" and "0" are refused.
      // The upper bound also keeps the cast to int well in range.
      if (!number || *number < 1.0 || *number > 1000.0 ||
          *number != std::floor(*number)) {
        throw UsageError{"--branch needs a whole number from 1, not \"" + text +
                         "\""};
      }
      o.convert.branch = static_cast<int>(*number);
    } else if (name == "--control") {
      o.control = given;
    } else if (name == "--json") {
      o.json = true;
    } else if (name == "--out") {
      o.convert.outDir = given;
      o.outGiven = true;
    } else if (name == "--force") {
      o.convert.force = true;
    } else if (name == "--fields") {
      o.convert.fields = fieldList(given);
    } else if (name == "--sweep") {
      const std::string& sweep = given;
      if (sweep != "up" && sweep != "down") {
        throw UsageError{"--sweep takes up or down, not \"" + sweep + "\""};
      }
      o.convert.sweep = sweep == "up" ? Sweep::kUp : Sweep::kDown;
      o.sweepGiven = true;
    } else if (name == "--demag-factor") {
      const std::string& text = given;
      const std::optional<double> factor = parseNumber(text);
      // Both ends are inclusive, and the negated form refuses NaN as well.
      if (!factor || !(*factor >= 0.0 && *factor <= 1.0)) {
        throw UsageError{"--demag-factor needs a number from 0 to 1, not \"" +
                         text + "\""};
      }
      o.analysis.demag.factor = factor;
    } else if (name == "--demag-prism") {
      const std::string& text = given;
      // parseEdges reports a bad list by leaving the optional empty, which the next line turns
      // into a usage error.
      o.analysis.demag.prismMm = parseEdges(text);
      if (!o.analysis.demag.prismMm) {
        throw UsageError{
            "--demag-prism needs three edges in mm above zero, "
            "A,B,C, not \"" +
            text + "\""};
      }
    } else if (name == "--density") {
      o.analysis.demag.densityGramsPerCm3 = positiveNumber(name, given);
    } else if (name == "--volume") {
      o.analysis.demag.volumeCm3 = positiveNumber(name, given);
    } else if (name == "--from-temperature-sweeps") {
      o.convert.fromTemperatureSweeps = true;
    } else if (name == "--temperatures") {
      const std::string& text = given;
      // For "2:300:5" the colons lie at 1 and 5, giving 2, 300 and 5. Without a second colon the
      // parts stay empty and the whole value is refused.
      const std::size_t first = text.find(':');
      const std::size_t second =
          first == std::string::npos ? first : text.find(':', first + 1);
      std::optional<double> parts[3];
      if (second != std::string::npos) {
        parts[0] = parseNumber(text.substr(0, first));
        parts[1] = parseNumber(text.substr(first + 1, second - first - 1));
        parts[2] = parseNumber(text.substr(second + 1));
      }
      // LOW needs no isfinite check of its own: an infinite LOW would force HIGH to be infinite
      // too, which isfinite refuses, and a NaN fails every comparison.
      if (!parts[0] || !parts[1] || !parts[2] || !(*parts[0] > 0.0) ||
          !(*parts[1] >= *parts[0]) || !(*parts[2] > 0.0) ||
          !std::isfinite(*parts[1]) || !std::isfinite(*parts[2])) {
        throw UsageError{
            "--temperatures needs LOW:HIGH:STEP in kelvin, "
            "0 < LOW <= HIGH, STEP above zero, not \"" +
            text + "\""};
      }
      o.convert.temperatures = {*parts[0], *parts[1], *parts[2]};
      o.fromSweepsOnly = true;
    } else if (name == "--sweep-temperature") {
      const std::string& direction = given;
      if (direction != "up" && direction != "down") {
        throw UsageError{"--sweep-temperature takes up or down, not \"" +
                         direction + "\""};
      }
      o.convert.sweepTemperature = direction == "up"
                                       ? TemperatureDirection::kWarming
                                       : TemperatureDirection::kCooling;
      o.fromSweepsOnly = true;
    } else if (name == "--mass") {
      o.convert.massGrams = positiveNumber(name, given);
    } else if (name == "--mass-unit") {
      // The factor is the unit's size in grams, so "mg" stores 1.0e-3.
      const std::string& unit = given;
      if (unit == "g") {
        o.convert.massUnitGrams = 1.0;
      } else if (unit == "mg") {
        o.convert.massUnitGrams = 1.0e-3;
      } else if (unit == "ug") {
        o.convert.massUnitGrams = 1.0e-6;
      } else {
        throw UsageError{"--mass-unit takes g, mg or ug, not \"" + unit + "\""};
      }
    } else {
      // Listed in kOptions but not handled above: a slip in this file.
      throw UsageError{"option " + name + " is not handled"};
    }
  }
  if (o.command.empty()) {
    throw UsageError{"no command"};
  }
  if (o.exports.empty()) {
    throw UsageError{"no export named"};
  }
  // Each of these is set only by a convert option, so any one of them set means the command line
  // used one.
  const bool convertOnly = o.outGiven || o.convert.force || o.sweepGiven ||
                           !o.convert.fields.empty() || o.convert.branch ||
                           o.convert.massGrams || o.convert.massUnitGrams ||
                           o.convert.fromTemperatureSweeps || o.fromSweepsOnly;
  // This check comes before the sweep-only check below, so with check, --temperatures is refused
  // as a convert option.
  if (o.command == "check" && convertOnly) {
    throw UsageError{
        "--out, --force, --fields, --sweep, --branch, --mass and "
        "--from-temperature-sweeps belong to convert"};
  }
  if (o.command == "convert" &&
      (o.json || !o.control.empty() || o.analysis.roundStep)) {
    throw UsageError{"--json, --control and --round-step belong to check"};
  }
  if (o.command == "convert" && !o.outGiven) {
    throw UsageError{"convert needs --out DIR"};
  }
  // These rules are checked only after the whole line is read, because the options concerned may
  // come in any order.
  const DemagOptions& demag = o.analysis.demag;
  if (demag.factor && demag.prismMm) {
    throw UsageError{"give --demag-factor or --demag-prism, not both"};
  }
  if (demag.densityGramsPerCm3 && demag.volumeCm3) {
    throw UsageError{"give --density or --volume, not both"};
  }
  if ((demag.densityGramsPerCm3 || demag.volumeCm3) && !demag.requested()) {
    throw UsageError{
        "--density and --volume serve --demag-factor or "
        "--demag-prism"};
  }
  // Only the factor form needs a volume source. A prism alone passes, since its edges give the
  // volume.
  if (demag.factor && !demag.densityGramsPerCm3 && !demag.volumeCm3) {
    throw UsageError{
        "--demag-factor needs the sample's volume: give --volume "
        "CM3 or --density G_PER_CM3"};
  }
  // Copied only after the demagnetising checks pass, so convert works with the same settings as
  // the analysis.
  o.convert.demag = demag;
  if (o.fromSweepsOnly && !o.convert.fromTemperatureSweeps) {
    throw UsageError{
        "--temperatures and --sweep-temperature belong to "
        "--from-temperature-sweeps"};
  }
  // Field-sweep choices and temperature-sweep building exclude each other, so both together are
  // usage errors.
  if (o.convert.fromTemperatureSweeps && (o.sweepGiven || o.convert.branch)) {
    throw UsageError{
        "--sweep and --branch choose field sweeps; with "
        "--from-temperature-sweeps, --sweep-temperature chooses "
        "the temperature sweeps"};
  }
  return o;
}

// Builds "korvelin-prep: FILE:LINE: error: MESSAGE". A line of 0 leaves out ":LINE", and an empty
// file name leaves out the whole "FILE: " part.
void reportError(std::ostream& err, const PrepError& e) {
  err << "korvelin-prep: ";
  if (!e.file().empty()) {
    err << e.file();
    if (e.line() > 0) {
      err << ':' << e.line();
    }
    err << ": ";
  }
  err << "error: " << e.what() << '\n';
}

Analysis analyse(const std::string& path, const AnalysisOptions& options) {
  // The overload without an error code throws on names the system refuses
  // (too long, say); reading the file then says what is wrong with it.
  std::error_code error;
  // If the check itself fails, error is set and the result is false, so the export is simply read,
  // and reading reports the trouble.
  if (std::filesystem::is_directory(path, error)) {
    throw PrepError(path, 0, "is a folder, not an export");
  }
  // The same options steer both the reading and the analysis of the export.
  return analyseExport(readExportFor(path, options), options);
}

}  // namespace

// A view of kOptions, which has static storage, so the span stays valid for the whole run.
std::span<const OptionSpec> commandOptions() { return kOptions; }

// A linear search over the table; a null result means the name is no option of either command.
const OptionSpec* findCommandOption(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (option.name == name) {
      return &option;
    }
  }
  return nullptr;
}

int runPrep(const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err) {
  // Reads with a default ReadTuning.
  return runPrep(args, out, err, ReadTuning{});
}

int runPrep(const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err, const ReadTuning& reading) {
  // The scan runs before any parsing, so "--help" wins even on an otherwise wrong command line. It
  // stops at "--", so a file named "--help" after it is treated as an export.
  for (const std::string& arg : args) {
    if (arg == "--") {
      break;
    }
    if (arg == "--help" || arg == "-h") {
      out << kUsage << kHelp;
      return 0;
    }
    if (arg == "--version") {
      out << "korvelin-prep " << KORVELIN_PREP_VERSION << '\n';
      return 0;
    }
  }
  Options options;
  try {
    options = parseArgs(args);
  } catch (const UsageError& e) {
    err << "korvelin-prep: " << e.message << '\n' << kUsage;
    return 2;
  }
  // Set after parsing because no command-line option carries it; it reaches every export's
  // analysis.
  options.analysis.reading = reading;

  // The control file is read before any export because its temperatures go into each export's
  // analysis options. If it cannot be read, nothing else is done.
  if (!options.control.empty()) {
    try {
      options.analysis.wantedTemperatures =
          readControlTemperatures(options.control);
    } catch (const PrepError& e) {
      reportError(err, e);
      return 1;
    }
  }
  // unread keeps each refused export's error so that the reports can list it next to the analyses
  // that succeeded.
  std::vector<Analysis> analyses;
  std::vector<PrepError> unread;
  for (const std::string& path : options.exports) {
    try {
      analyses.push_back(analyse(path, options.analysis));
    } catch (const PrepError& e) {
      reportError(err, e);
      unread.push_back(e);
    } catch (const std::bad_alloc&) {
      // What this export needed is freed again on the way here, so the
      // other exports are still read and the refusal is told like any.
      const PrepError e(path, 0, "not enough memory to read it");
      reportError(err, e);
      unread.push_back(e);
    }
  }

  // Runs over the exports that were read only, since the findings compare files with one another.
  addControlFileFindings(analyses);
  addSweepFindings(analyses);
  if (options.command == "check") {
    if (options.json) {
      writeJsonReport(out, analyses, unread);
    } else {
      writeTextReport(out, analyses, unread);
    }
    int problems = 0;
    for (const Analysis& a : analyses) {
      problems += a.problemCount();
    }
    // Any unread export or any problem gives 1. For example, two exports with 0 and 2 problems
    // give a total of 2, so the result is 1.
    return !unread.empty() || problems > 0 ? 1 : 0;
  }

  // With any export unread, convert writes nothing, rather than working from only part of the
  // input.
  if (!unread.empty()) {
    err << "korvelin-prep: nothing written\n";
    return 1;
  }
  // Planning comes before writing, so an error in planning leaves the output folder untouched.
  ConversionPlan plan;
  try {
    plan = planConversion(analyses, options.convert);
  } catch (const PrepError& e) {
    reportError(err, e);
    err << "korvelin-prep: nothing written\n";
    return 1;
  }
  try {
    writeConversion(plan, options.convert, options.exports);
    // The lines describing what was written are printed only after writeConversion returns. If it
    // throws, they are skipped and the run exits 1.
    for (const std::string& note : plan.notes) {
      out << "wrote " << options.convert.outDir << '/' << note << '\n';
    }
    if (!plan.massNote.empty()) {
      out << "note: " << plan.massNote << '\n';
    }
    for (const std::string& remark : plan.remarks) {
      out << "note: " << remark << '\n';
    }
    out << "wrote " << options.convert.outDir << "/KORVELIN.inp: mass "
        << plan.massGrams << " g, " << plan.temperatures.size()
        << " temperatures, fields";
    for (double b : plan.fields) {
      out << ' ' << b;
    }
    out << " T, sweep "
        << (options.convert.sweep == Sweep::kUp ? "up (1)" : "down (-1)")
        << '\n';
    // Warnings go to err after the summary, and they do not change the exit status of 0.
    for (const std::string& warning : plan.warnings) {
      err << "korvelin-prep: warning: " << warning << '\n';
    }
  } catch (const PrepError& e) {
    reportError(err, e);
    return 1;
  }
  return 0;
}

}  // namespace prep
