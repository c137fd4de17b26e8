/*
 * Turns the program's arguments into Options and refuses command lines that cannot be carried out.
 * parseCommandLine reads the arguments once, left to right: a word that is not an option becomes
 * the table, help and version set flags, and every other option is either found in kFileOptions or
 * is the level, which parseLevel converts. After the loop, unless help or version was asked for,
 * checkOutputsApart compares each output name with the inputs and with every later output. The
 * first entry of kFileOptions must stay the control input, because checkOutputsApart skips index 0
 * as an output.
 */
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace korvelin::report {
namespace {

// A pointer to an Options member lets one table map each option name to the string it fills, both
// in parseCommandLine and in checkOutputsApart.
struct FileOption {
  const char* name;
  std::string Options::*member;
};

// Every option that names a file; all but the first are written.
constexpr FileOption kFileOptions[] = {
    {"--inp", &Options::control},
    {"--csv", &Options::csv},
    {"--svg", &Options::svg},
    {"--svg-fields", &Options::svgFields},
    {"--exponent-csv", &Options::exponentCsv},
    {"--svg-exponent", &Options::svgExponent},
    {"--universal-csv", &Options::universalCsv},
    {"--svg-universal", &Options::svgUniversal},
};

// "0.5" -> 0.5. from_chars, not strtod: the level must not depend on the
// locale's decimal separator. "0.5x", "", "nan", "1" and "0" are refused.
double parseLevel(const std::string& text) {
  double level = 0.0;
  const char* end = text.data() + text.size();
  // from_chars reports where it stopped, so for "0.5x" stop points at 'x', not at end, and the
  // value is refused.
  auto [stop, error] = std::from_chars(text.data(), end, level);
  // The range test is written as a negation so that NaN, for which every comparison is false,
  // fails it.
  if (error != std::errc() || stop != end || !(level > 0.0 && level < 1.0)) {
    throw UsageError("option '--universal-level' needs a number between 0 "
                     "and 1, not '" + text + "'");
  }
  return level;
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& args) {
  Options options;
  bool tableGiven = false;
  bool optionsEnded = false;
  // k can also advance inside the loop when an option takes its value from the next argument.
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // A lone "-" (size 1) and an empty argument also land here as a table name; the empty one is
    // refused below.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (tableGiven) {
        throw UsageError("more than one table given ('" + options.table +
                         "' and '" + arg + "')");
      }
      if (arg.empty()) {
        throw UsageError("the table name is empty");
      }
      options.table = arg;
      tableGiven = true;
      continue;
    }
    // Because optionsEnded is tested first, a second "--" becomes the table.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "-V" || arg == "--version") {
      options.version = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    std::size_t equals = arg.find('=');
    // Only long options are split at '='; "--csv=f.csv" gives name "--csv" and value "f.csv",
    // while "-x=1" stays whole and is reported as unknown.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    }
    if (hasValue && (name == "--help" || name == "--version")) {
      throw UsageError("option '" + name + "' takes no value");
    }
    std::string* target = nullptr;
    // Option names are distinct, so at most one entry matches.
    for (const FileOption& option : kFileOptions) {
      if (name == option.name) {
        target = &(options.*option.member);
      }
    }
    bool isLevel = name == "--universal-level";
    if (target == nullptr && !isLevel) {
      throw UsageError("unknown option '" + name + "'");
    }
    const char* what = isLevel ? "a number" : "a file name";
    // The next argument is taken as the value whatever it looks like, so "--csv --svg" sets csv to
    // "--svg".
    if (!hasValue) {
      if (k + 1 == args.size()) {
        throw UsageError("option '" + name + "' needs " + what);
      }
      value = args[++k];
    }
    // Catches both "--svg=" and an empty next argument.
    if (value.empty()) {
      throw UsageError("option '" + name + "' needs " + what);
    }
    if (isLevel) {
      options.universalLevel = parseLevel(value);
    } else {
      *target = value;
    }
  }
  // Help and version skip the overlap check, so a command line with clashing outputs still shows
  // the help.
  if (options.help || options.version) {
    return options;
  }

  // equal_to compares the names as written, so "./KORVELIN.dat" and "KORVELIN.dat" pass here.
  checkOutputsApart(options, std::equal_to<std::string>());
  return options;
}

void checkOutputsApart(const Options& options, const SameFile& same) {
  // Writing over the data the report comes from would lose it.
  const std::size_t count = std::size(kFileOptions);
  // Index 0 is the control input; it is compared as an input at the next check instead.
  for (std::size_t i = 1; i < count; ++i) {
    const std::string& path = options.*kFileOptions[i].member;
    if (path.empty()) {
      continue;
    }
    // An empty control means no control file is read, so it is not compared.
    if (same(path, options.table) ||
        (!options.control.empty() && same(path, options.control))) {
      throw UsageError(std::string(kFileOptions[i].name) + " '" + path +
                       "' would overwrite an input file");
    }
    // Starting at i + 1 checks each pair once and names the earlier option in table order first in
    // the message.
    for (std::size_t j = i + 1; j < count; ++j) {
      const std::string& other = options.*kFileOptions[j].member;
      if (other.empty() || !same(path, other)) {
        continue;
      }
      // Identical spellings need one path in the message; otherwise `same` matched two spellings
      // of one file and both are shown.
      if (path == other) {
        throw UsageError(std::string(kFileOptions[i].name) + " and " +
                         kFileOptions[j].name + " name the same file '" +
                         path + "'");
      }
      throw UsageError(std::string(kFileOptions[i].name) + " '" + path +
                       "' and " + kFileOptions[j].name + " '" + other +
                       "' name the same file");
    }
  }
}

std::string helpText() {
  return R"(Usage: korvelin-report [OPTION]... [TABLE]
Figures of merit and plots from a korvelin result table (TABLE, by default
KORVELIN.dat in the working folder). The summary goes to standard output.

  --inp FILE            take the sample mass and the exact target fields from
                        the control file FILE (usually KORVELIN.inp), read as
                        korvelin reads it; its fields must match the heading
  --csv FILE            write the figures to FILE as CSV
  --svg FILE            plot -ΔS_M against temperature, one curve per field,
                        peaks marked, to FILE as SVG
  --svg-fields FILE     plot the peak and RCP against the field to FILE as SVG
  --exponent-csv FILE   write n(T, B) at every row to FILE as CSV
  --svg-exponent FILE   plot n(T), one curve per field, to FILE as SVG
  --universal-csv FILE  write the universal curve (theta, ratio) to FILE as CSV
  --svg-universal FILE  plot the universal curve to FILE as SVG
  --universal-level H   the fraction of the peak that fixes the universal
                        curve's reference temperatures (0 < H < 1; 0.5)
  -h, --help            show this help and exit
  -V, --version         show the version and exit

Per target field: the peak of -ΔS_M (J·kg⁻¹·K⁻¹), the extremum of largest
magnitude with its sign (below zero for an inverse effect), and its
temperature (K); FWHM (K), the width at half the peak's magnitude with both
crossings interpolated linearly between rows; RCP = |peak| × FWHM (J·kg⁻¹);
RC (J·kg⁻¹), the integral of |ΔS_M| between the half-maximum temperatures;
TEC(3 K) and TEC(10 K) (J·kg⁻¹·K⁻¹), the largest mean of |ΔS_M| over a window
of that width lying inside the data; n = ln(|ΔS_M(B)| / |ΔS_M(B')|) /
ln(B / B') against the next lower field B' at the field's peak temperature.
Where the curve does not fall to half its peak within the data, the summary
says so and FWHM, RCP and RC are lower bounds.

Then the transition order: first when n exceeds 2.05 at a row inside that
field's half-maximum range, else second; and the universal curve: theta = -1
and 1 where each field's curve falls to H × peak below and above it, ratio =
ΔS_M / peak, and its spread, the largest difference of ratio between two
fields at one theta from -1 to 1.

Exit status: 0 done, 1 an input that cannot be read or is malformed (reported
as TABLE:LINE:COLUMN or CONTROL-FILE) or an output that cannot be written,
2 a usage error.
)";
}

}  // namespace korvelin::report
