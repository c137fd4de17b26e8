/*
 * Runs the report tool from already split arguments, with every file and stream access going
 * through ProgramIo. runReportProgram handles usage, help and version first, and only then calls
 * report. report reads the table, and the control file when one is named. It then refuses an empty
 * table, prints the text summary, and writes each requested output file. Exit status is 2 for a
 * usage fault, 1 for any input or output failure, and 0 otherwise.
 */
#include "program.h"

#include "command_line.h"
#include "control_file.h"
#include "csv_summary.h"
#include "figures.h"
#include "input_error.h"
#include "result_table.h"
#include "scaling.h"
#include "svg_plot.h"
#include "text_summary.h"

namespace korvelin::report {
namespace {

constexpr std::string_view kProgram = "korvelin-report";

std::string programMessage(const std::string& message) {
  return std::string(kProgram) + ": " + message + "\n";
}

std::string located(const std::string& path, const InputError& error,
                    const char* kind) {
  std::string text = path;
  if (error.line() > 0) {
    text += ":" + std::to_string(error.line()) + ":" +
            std::to_string(error.column());
  }
  return text + ": " + kind + ": " + error.what() + "\n";
}

// Reports the failure itself, so each caller only has to return status 1.
std::optional<std::string> readInput(const std::string& path, ProgramIo& io) {
  std::string bytes;
  if (std::optional<std::string> why = io.readFile(path, bytes)) {
    io.standardError(programMessage("cannot read '" + path + "': " + *why));
    return std::nullopt;
  }
  return bytes;
}

// Any fault in the input stops the run before anything is printed to standard output or written to
// a file.
int report(const Options& options, ProgramIo& io) {
  std::optional<std::string> tableBytes = readInput(options.table, io);
  if (!tableBytes) {
    return 1;
  }
  ResultTable table;
  try {
    table = parseResultTable(*tableBytes);
  } catch (const InputError& error) {
    io.standardError(located(options.table, error, "error"));
    return 1;
  }
  // Notes do not stop the run; they are printed as warnings, in the table's own order, before the
  // control file is read.
  for (const InputNote& note : table.notes) {
    io.standardError(located(
        options.table, InputError(note.line, note.column, note.message),
        "warning"));
  }

  SummarySource source;
  source.tableName = options.table;
  std::vector<double> fields;
  int temperatureCount = 0;
  // Without a control file, fields stays empty and controlName stays unset, which picks the second
  // wording for an empty table below.
  if (!options.control.empty()) {
    std::optional<std::string> controlBytes = readInput(options.control, io);
    if (!controlBytes) {
      return 1;
    }
    try {
      ControlFile control = parseControlFile(*controlBytes);
      fields = reconcileFields(control, table);
      // These are set only after parsing and reconcileFields both succeed, because a throw returns
      // at once.
      source.controlName = options.control;
      source.mass = control.mass;
      temperatureCount = control.temperatureCount;
    } catch (const InputError& error) {
      io.standardError(located(options.control, error, "error"));
      return 1;
    }
  }

  // korvelin writes the heading alone for fewer than two temperatures and
  // ends with status 0; figures of an empty table would pass that on as a
  // report of nothing.
  if (table.rows.empty()) {
    std::string why = "korvelin writes one row for each pair of neighbouring "
                      "temperatures";
    if (!source.controlName.empty()) {
      why += ", and " + source.controlName + " names " +
             std::to_string(temperatureCount) +
             (temperatureCount == 1 ? " temperature" : " temperatures");
    } else {
      why += ", so its control file named fewer than two";
    }
    io.standardError(programMessage(options.table +
                                    ": error: the table has no rows: " + why +
                                    "; there is nothing to report"));
    return 1;
  }

  ReportFigures figures = computeFigures(table, {3.0, 10.0}, fields);
  OrderFinding order = findTransitionOrder(figures);
  UniversalCollapse universal =
      findUniversalCurve(figures, options.universalLevel);
  // The summary source points at locals of this call, so it is only valid until report returns.
  source.table = &table;
  source.figures = &figures;
  source.order = &order;
  source.universal = &universal;
  io.standardOutput(formatTextSummary(source));

  // Every output is formatted before any is written; path refers to a string in options, which
  // outlives the vector.
  struct Output {
    const std::string& path;
    std::string bytes;
  };
  std::vector<Output> outputs;
  if (!options.csv.empty()) {
    outputs.push_back({options.csv, formatCsvSummary(source)});
  }
  if (!options.svg.empty()) {
    outputs.push_back({options.svg, plotEntropyCurves(figures, options.table)});
  }
  if (!options.svgFields.empty()) {
    outputs.push_back(
        {options.svgFields, plotFieldDependence(figures, options.table)});
  }
  if (!options.exponentCsv.empty()) {
    outputs.push_back({options.exponentCsv, formatExponentCsv(figures)});
  }
  if (!options.svgExponent.empty()) {
    outputs.push_back({options.svgExponent, plotExponents(figures, options.table)});
  }
  if (!options.universalCsv.empty()) {
    outputs.push_back(
        {options.universalCsv, formatUniversalCsv(universal, figures)});
  }
  if (!options.svgUniversal.empty()) {
    outputs.push_back({options.svgUniversal,
                       plotUniversalCurve(universal, figures, options.table)});
  }
  int status = 0;
  // A failed write does not stop the remaining outputs; it only makes the final status 1.
  for (const Output& output : outputs) {
    if (std::optional<std::string> why = io.writeFile(output.path, output.bytes)) {
      io.standardError(
          programMessage("cannot write '" + output.path + "': " + *why));
      status = 1;
    }
  }
  // The summary is only buffered by standardOutput, so a failure to deliver it shows here, after
  // the files are written.
  if (std::optional<std::string> why = io.flushStandardOutput()) {
    io.standardError(programMessage("cannot write the summary: " + *why));
    status = 1;
  }
  return status;
}

}  // namespace

int runReportProgram(const std::vector<std::string>& args,
                     std::string_view version, ProgramIo& io) {
  Options options;
  try {
    options = parseCommandLine(args);
    // The names differ, but "./KORVELIN.dat" or a link to the table is the
    // table all the same.
    if (!options.help && !options.version) {
      // This check is inside the same try, so a UsageError it raises ends with status 2 like a bad
      // option. Help and version write no files and skip it.
      checkOutputsApart(options, [&io](const std::string& a, const std::string& b) {
        return io.sameFile(a, b);
      });
    }
  } catch (const UsageError& error) {
    // The reason comes first, then a second line pointing to --help.
    io.standardError(programMessage(error.what()) + "Try '" +
                     std::string(kProgram) +
                     " --help' for more information.\n");
    return 2;
  }
  if (options.help) {
    io.standardOutput(helpText());
    return 0;
  }
  if (options.version) {
    io.standardOutput(std::string(kProgram) + " " + std::string(version) + "\n");
    return 0;
  }
  return report(options, io);
}

}  // namespace korvelin::report
