#include "study.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "command_line.h"
#include "file_io.h"
#include "json.h"
#include "korvelin_process.h"
#include "program.h"
#include "study_page.h"

#ifndef KORVELIN_VERSION
#  define KORVELIN_VERSION "unknown"
#endif

namespace korvelin::study {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: korvelin-study [CONVERT OPTIONS] [--universal-level H] [--force]\n"
    "                      --out DIR EXPORT...\n"
    "       korvelin-study --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "From magnetometer exports to a finished study: korvelin-prep's check\n"
    "and convert on the exports, korvelin on the converted folder (standard\n"
    "input from the null device, its console in DIR/console.log), then\n"
    "korvelin-report with every figure and plot, and DIR/index.html, one\n"
    "page with all of it that works offline from the folder.\n"
    "\n"
    "  --out DIR             the study's folder; must be new or empty\n"
    "  --force               use a folder that holds files (exports are never\n"
    "                        written over)\n"
    "  --universal-level H   the report's universal-curve level (0 < H < 1;\n"
    "                        0.5)\n"
    "\n"
    "korvelin-prep's options, with its meaning (korvelin-prep --help):\n";

// Between the two: the prep options the study passes on, from prep's own
// table (prepOptionsHelp), so that an option prep gains is listed here too.

constexpr const char* kHelpEnd =
    "\n"
    "korvelin is the one beside korvelin-study, else the first on PATH.\n"
    "\n"
    "exit status: 0 done; 1 convert refused the exports, korvelin ended with\n"
    "a run-time error, a file could not be written, or DIR holds files\n"
    "without --force; 2 wrong usage.\n";

// The options of one scope that the study passes on to prep, as
// "  LABEL: --a, --b," lines of at most 72 columns, continued indented.
// --out and --force are the study's own (listed above).
std::string prepOptionsLine(std::string_view label, prep::OptionScope scope) {
  constexpr std::size_t kWidth = 72;
  std::vector<std::string_view> names;
  for (const prep::OptionSpec& option : prep::commandOptions()) {
    if (option.scope == scope && option.name != "--out" &&
        option.name != "--force") {
      names.push_back(option.name);
    }
  }
  std::string text;
  std::string line = "  " + std::string(label) + ":";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string word =
        std::string(names[i]) + (i + 1 < names.size() ? "," : "");
    if (line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line = "   ";
    }
    line += " " + word;
  }
  return text + line + "\n";
}

std::string prepOptionsHelp() {
  return prepOptionsLine("check and convert", prep::OptionScope::kBoth) +
         prepOptionsLine("convert", prep::OptionScope::kConvert);
}

// What the report writes beside the table, as a user in the folder would
// ask for it, and what the page says of each.
struct ReportOutput {
  const char* option;
  const char* file;
  const char* description;
  bool plot;
};

constexpr ReportOutput kReportOutputs[] = {
    {"--csv", "figures.csv", "the figures of merit per target field", false},
    {"--svg", "curves.svg", "-ΔS_M against temperature, one curve per field",
     true},
    {"--svg-fields", "fields.svg", "the peak and RCP against the field", true},
    {"--exponent-csv", "exponent.csv",
     "the field exponent n(T, B) at every row", false},
    {"--svg-exponent", "exponent.svg", "the field exponent n(T)", true},
    {"--universal-csv", "universal.csv", "the universal curve (theta, ratio)",
     false},
    {"--svg-universal", "universal.svg", "the universal curve", true},
};

struct UsageError {
  std::string message;
};

struct Options {
  std::vector<std::string> shared;   // for check and convert
  std::vector<std::string> convert;  // for convert only
  std::vector<std::string> exports;
  std::string out;
  bool force = false;
  std::string universalLevel;
};

Options parseArgs(const std::vector<std::string>& args) {
  Options o;
  bool operandsOnly = false;
  bool outGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
      o.exports.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const auto value = [&]() -> std::string {
      if (inlineValue) {
        return *inlineValue;
      }
      if (i + 1 >= args.size()) {
        throw UsageError{name + " needs a value"};
      }
      return args[++i];
    };
    const auto flag = [&] {
      if (inlineValue) {
        throw UsageError{name + " takes no value"};
      }
    };
    if (name == "--out") {
      o.out = value();
      outGiven = true;
      if (o.out.empty()) {
        throw UsageError{"--out needs a folder"};
      }
    } else if (name == "--force") {
      flag();
      o.force = true;
    } else if (name == "--universal-level") {
      o.universalLevel = value();
      // Judged by the report's own rule now, before any work is done.
      try {
        (void)report::parseCommandLine({name, o.universalLevel});
      } catch (const report::UsageError& e) {
        throw UsageError{e.what()};
      }
    } else if (const prep::OptionSpec* option = prep::findCommandOption(name);
               option != nullptr &&
               option->scope != prep::OptionScope::kCheck) {
      // Passed on as given, so that prep judges it. check's own options
      // are not the user's: the study runs check with --json itself.
      std::vector<std::string>& into =
          option->scope == prep::OptionScope::kBoth ? o.shared : o.convert;
      if (option->takesValue) {
        into.push_back(name);
        into.push_back(value());
      } else {
        flag();
        into.push_back(name);
      }
    } else {
      throw UsageError{"unknown option " + name};
    }
  }
  if (!outGiven) {
    throw UsageError{"--out DIR is needed"};
  }
  if (o.exports.empty()) {
    throw UsageError{"no export named"};
  }
  return o;
}

std::optional<std::string> readFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::string(std::strerror(errno));
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    return std::string("read error");
  }
  bytes = buffer.str();
  return std::nullopt;
}

// The report's files, seen from the study's folder: the report runs with
// the names a user in that folder would type, so that its summary and plot
// titles read "KORVELIN.dat" as they would by hand.
class FolderProgramIo final : public report::ProgramIo {
 public:
  FolderProgramIo(fs::path folder, std::ostream& err)
      : folder_(std::move(folder)), err_(err) {}

  std::optional<std::string> readFile(const std::string& path,
                                      std::string& bytes) override {
    return study::readFile(place(path), bytes);
  }

  std::optional<std::string> writeFile(const std::string& path,
                                       const std::string& bytes) override {
    return report::writeFileBytes(place(path).string(), bytes);
  }

  bool sameFile(const std::string& a, const std::string& b) override {
    std::error_code error;
    if (fs::equivalent(place(a), place(b), error)) {
      return true;
    }
    // Files not made yet: the same place once links and ".." are resolved.
    std::error_code errorA;
    std::error_code errorB;
    const fs::path placeA = fs::weakly_canonical(place(a), errorA);
    const fs::path placeB = fs::weakly_canonical(place(b), errorB);
    return !errorA && !errorB && placeA == placeB;
  }

  void standardOutput(std::string_view text) override { summary_ += text; }

  void standardError(std::string_view text) override { err_ << text; }

  std::optional<std::string> flushStandardOutput() override {
    return std::nullopt;
  }

  [[nodiscard]] const std::string& summary() const { return summary_; }

 private:
  fs::path place(const std::string& path) const {
    const fs::path p(path);
    return p.is_absolute() ? p : folder_ / p;
  }

  fs::path folder_;
  std::ostream& err_;
  std::string summary_;
};

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  std::string word;
  while (in >> word) {
    out.push_back(word);
  }
  return out;
}

// The findings of prep's check, from its JSON report, one source per
// export in the order given.
std::vector<SourceFile> sourcesFromCheck(const Json& report,
                                         const std::vector<std::string>& exports) {
  std::vector<SourceFile> sources;
  for (const std::string& path : exports) {
    SourceFile source;
    source.path = path;
    for (const Json& file : report["files"].items()) {
      if (file["path"].text() != path) {
        continue;
      }
      source.rows = static_cast<int>(file["rows"].number());
      for (const Json& f : file["findings"].items()) {
        source.findings.push_back({f["severity"].text(), f["code"].text(),
                                   static_cast<int>(f["line"].number()),
                                   f["message"].text()});
      }
    }
    for (const Json& unread : report["unread"].items()) {
      if (unread["path"].text() == path) {
        source.unreadError = unread["error"].text("cannot be read");
      }
    }
    sources.push_back(std::move(source));
  }
  return sources;
}

// The findings as prep's text report gives them: FILE:LINE: severity: ...
void printFindings(std::ostream& err, const std::vector<SourceFile>& sources) {
  for (const SourceFile& s : sources) {
    for (const Finding& f : s.findings) {
      err << s.path;
      if (f.line > 0) {
        err << ':' << f.line;
      }
      err << ": " << f.severity << ": " << f.message << " [" << f.code
          << "]\n";
    }
  }
}

// The run-time error korvelin reported: from the last "run-time error"
// line of its console to the end.
std::string runTimeErrorReport(const std::string& console) {
  const std::size_t at = console.rfind("run-time error");
  if (at == std::string::npos) {
    return std::string();
  }
  const std::size_t lineStart = console.rfind('\n', at);
  std::string report =
      console.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
  std::string clean;
  for (const char c : report) {
    if (c != '\r') {
      clean += c;
    }
  }
  while (!clean.empty() && clean.back() == '\n') {
    clean.pop_back();
  }
  return clean;
}

// An isotherm file convert wrote: the export it came from ("" on the
// sweep route, where every export gives to every isotherm) and the branch.
struct WrittenFile {
  std::string name;
  std::string source;
  std::string branch;
};

struct ConvertAccount {
  std::vector<std::string> notes;  // on the conversion as a whole
  std::vector<WrittenFile> files;
};

// convert's own account of what it wrote: "wrote DIR/NAME: EXPORT,
// BRANCH" per isotherm, "note: ..." lines, and its warnings.
ConvertAccount readConvertAccount(const std::string& out,
                                  const std::string& err,
                                  const std::string& outDir,
                                  const std::vector<std::string>& exports) {
  ConvertAccount account;
  const std::string wrote = "wrote " + outDir + "/";
  for (const std::string& line : splitLines(out)) {
    if (line.rfind("note: ", 0) == 0) {
      account.notes.push_back(line.substr(6));
      continue;
    }
    if (line.rfind(wrote, 0) != 0) {
      continue;
    }
    const std::string rest = line.substr(wrote.size());
    const std::size_t colon = rest.find(": ");
    if (colon == std::string::npos) {
      continue;
    }
    const std::string name = rest.substr(0, colon);
    std::string detail = rest.substr(colon + 2);
    std::string source;
    for (const std::string& path : exports) {
      if (detail.rfind(path + ", ", 0) == 0 && path.size() > source.size()) {
        source = path;
      }
    }
    if (!source.empty()) {
      detail = detail.substr(source.size() + 2);
    }
    if (name == "KORVELIN.inp") {
      account.notes.push_back(name + ": " + detail);
    } else {
      account.files.push_back({name, source, detail});
    }
  }
  const std::string warning = "korvelin-prep: warning: ";
  for (const std::string& line : splitLines(err)) {
    if (line.rfind(warning, 0) == 0) {
      account.notes.push_back("warning: " + line.substr(warning.size()));
    }
  }
  return account;
}

// The report's lines on all fields together: from "transition order:" to
// the blank line after "universal curve:" and what is indented under it.
std::vector<std::string> collectiveLines(const std::string& summary) {
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : splitLines(summary)) {
    if (line.rfind("transition order:", 0) == 0 ||
        line.rfind("universal curve:", 0) == 0) {
      inside = true;
      out.push_back(line);
    } else if (inside && line.rfind("  ", 0) == 0) {
      out.push_back(line);
    } else {
      inside = false;
    }
  }
  return out;
}

bool folderHoldsFiles(const fs::path& dir, std::error_code& error) {
  return !fs::is_empty(dir, error) && !error;
}

}  // namespace

int runStudy(const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const std::string& programPath,
             const std::string& korvelinSearchPath) {
  for (const std::string& arg : args) {
    if (arg == "--") {
      break;
    }
    if (arg == "--help" || arg == "-h") {
      out << kUsage << kHelp << prepOptionsHelp() << kHelpEnd;
      return 0;
    }
    if (arg == "--version") {
      out << "korvelin-study " << KORVELIN_VERSION << '\n';
      return 0;
    }
  }
  Options options;
  try {
    options = parseArgs(args);
  } catch (const UsageError& e) {
    err << "korvelin-study: " << e.message << '\n' << kUsage;
    return 2;
  }
  const auto fail = [&err](const std::string& message) {
    err << "korvelin-study: " << message << '\n';
    return 1;
  };
  const fs::path dir(options.out);

  // The folder first: a study must not mix with what a folder holds
  // unless asked to.
  std::error_code error;
  if (fs::exists(dir, error)) {
    if (!fs::is_directory(dir, error)) {
      return fail(options.out + " is not a folder");
    }
    if (!options.force && folderHoldsFiles(dir, error)) {
      return fail(options.out +
                  " holds files; name a new or empty folder, or give --force");
    }
    // A page left from an earlier study would claim results this run may
    // not reach.
    const fs::path oldPage = dir / "index.html";
    if (fs::is_regular_file(oldPage, error)) {
      for (const std::string& path : options.exports) {
        if (fs::equivalent(path, oldPage, error)) {
          return fail(path + " is an export: it cannot become the page");
        }
      }
      if (!fs::remove(oldPage, error)) {
        return fail("cannot remove the earlier " + oldPage.string() + ": " +
                    error.message());
      }
    }
  }

  const std::optional<std::string> korvelin =
      findKorvelin(programPath, korvelinSearchPath);
  if (!korvelin) {
    return fail("korvelin not found beside korvelin-study nor on PATH");
  }

  // prep's check, for the findings the page shows per export; it may find
  // problems with the exports as korvelin would read them, which convert
  // is there to put right, so only a wrong command line stops here.
  std::vector<std::string> checkArgs = {"check", "--json"};
  checkArgs.insert(checkArgs.end(), options.shared.begin(),
                   options.shared.end());
  checkArgs.push_back("--");
  checkArgs.insert(checkArgs.end(), options.exports.begin(),
                   options.exports.end());
  std::ostringstream checkOut;
  std::ostringstream checkErr;
  const int checkStatus = prep::runPrep(checkArgs, checkOut, checkErr);
  if (checkStatus == 2) {
    err << checkErr.str();
    return 2;
  }
  Json checkReport;
  try {
    checkReport = Json::parse(checkOut.str());
  } catch (const std::exception& e) {
    err << checkErr.str();
    return fail(std::string("cannot read korvelin-prep check's report: ") +
                e.what());
  }
  std::vector<SourceFile> sources =
      sourcesFromCheck(checkReport, options.exports);
  // check takes no --mass; where the exports lack the mass and it was
  // given, the page says so beside check's warning.
  for (std::size_t i = 0; i + 1 < options.convert.size(); ++i) {
    if (options.convert[i] != "--mass") {
      continue;
    }
    for (SourceFile& source : sources) {
      for (Finding& f : source.findings) {
        if (f.code == "mass-missing") {
          f.message += " (given: --mass " + options.convert[i + 1] + ")";
        }
      }
    }
  }
  const auto counted = [](std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  out << "korvelin-prep check: "
      << counted(options.exports.size(), "export") << ", "
      << counted(static_cast<std::size_t>(checkReport["problems"].number()),
                 "problem")
      << ", "
      << counted(static_cast<std::size_t>(checkReport["warnings"].number()),
                 "warning")
      << '\n';

  std::vector<std::string> convertArgs = {"convert"};
  convertArgs.insert(convertArgs.end(), options.shared.begin(),
                     options.shared.end());
  convertArgs.insert(convertArgs.end(), options.convert.begin(),
                     options.convert.end());
  convertArgs.insert(convertArgs.end(), {"--out", options.out});
  if (options.force) {
    convertArgs.push_back("--force");
  }
  convertArgs.push_back("--");
  convertArgs.insert(convertArgs.end(), options.exports.begin(),
                     options.exports.end());
  std::ostringstream convertOut;
  std::ostringstream convertErr;
  const int convertStatus = prep::runPrep(convertArgs, convertOut, convertErr);
  out << convertOut.str();
  if (convertStatus != 0) {
    printFindings(err, sources);
    err << checkErr.str() << convertErr.str();
    if (convertStatus == 2) {
      return 2;
    }
    return fail("convert refused the exports: no study made");
  }
  err << convertErr.str();

  // korvelin as a user runs it in the converted folder, every pause
  // answered with an empty line.
  const fs::path console = dir / "console.log";
  out << "korvelin: running " << *korvelin << " in " << options.out
      << ", console in " << console.string() << '\n';
  const auto started = std::chrono::steady_clock::now();
  const ProcessEnd end = runInFolder(*korvelin, options.out, console.string());
  const double seconds = std::chrono::duration<double>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  if (!end.startFailure.empty()) {
    return fail(end.startFailure);
  }
  std::string consoleText;
  if (std::optional<std::string> why = readFile(console, consoleText)) {
    return fail("cannot read " + console.string() + ": " + *why);
  }
  if (end.exitStatus != 0) {
    const std::string report = runTimeErrorReport(consoleText);
    if (!report.empty()) {
      err << report << '\n';
    }
    if (end.signal != 0) {
      return fail("korvelin was ended by signal " + std::to_string(end.signal) +
                  "; no page written (its console is in " + console.string() +
                  ")");
    }
    return fail("korvelin ended with status " + std::to_string(end.exitStatus) +
                "; no page written (its console is in " + console.string() +
                ")");
  }
  const std::vector<Isotherm> read = parseConsoleLog(consoleText);
  char took[32];
  std::snprintf(took, sizeof took, "%.2f", seconds);
  out << "korvelin: " << read.size() << " isotherms read, KORVELIN.dat written ("
      << took << " s)\n";

  // The report, with every figure, plot and CSV it offers.
  std::vector<std::string> reportArgs = {"--inp", "KORVELIN.inp"};
  for (const ReportOutput& output : kReportOutputs) {
    reportArgs.insert(reportArgs.end(), {output.option, output.file});
  }
  if (!options.universalLevel.empty()) {
    reportArgs.insert(reportArgs.end(),
                      {"--universal-level", options.universalLevel});
  }
  reportArgs.push_back("KORVELIN.dat");
  FolderProgramIo io(dir, err);
  const int reportStatus =
      report::runReportProgram(reportArgs, KORVELIN_VERSION, io);
  if (reportStatus != 0) {
    return reportStatus == 2 ? 2 : fail("korvelin-report failed: no page written");
  }
  if (std::optional<std::string> why = report::writeFileBytes(
          (dir / "summary.txt").string(), io.summary())) {
    return fail("cannot write " + (dir / "summary.txt").string() + ": " + *why);
  }
  out << io.summary();

  StudyPage page;
  std::string control;
  std::string table;
  std::string figures;
  for (auto [name, bytes] : {std::pair{"KORVELIN.inp", &control},
                             std::pair{"KORVELIN.dat", &table},
                             std::pair{"figures.csv", &figures}}) {
    if (std::optional<std::string> why = readFile(dir / name, *bytes)) {
      return fail("cannot read " + (dir / name).string() + ": " + *why);
    }
  }
  // convert writes the control file one item a line: the mass, the field
  // count and direction, the fields, then temperature and file pairs.
  const std::vector<std::string> controlLines = splitLines(control);
  if (!controlLines.empty()) {
    const std::vector<std::string> first = splitWords(controlLines[0]);
    page.mass = first.empty() ? "" : first[0];
  }
  if (controlLines.size() > 2) {
    page.fields = splitWords(controlLines[2]);
  }
  page.sources = sources;
  const ConvertAccount account = readConvertAccount(
      convertOut.str(), convertErr.str(), options.out, options.exports);
  page.conversionNotes = account.notes;
  page.isotherms = read;
  for (Isotherm& iso : page.isotherms) {
    for (const WrittenFile& written : account.files) {
      if (written.name == iso.file) {
        iso.source = written.source;
        iso.branch = written.branch;
      }
    }
  }
  page.table = table;
  page.figures = parseCsv(figures);
  page.collective = collectiveLines(io.summary());
  page.korvelinPath = *korvelin;
  page.outputs = {
      {"KORVELIN.inp", "the control file convert wrote", false},
      {"KORVELIN.dat", "korvelin's result table", false},
      {"console.log", "korvelin's console", false},
      {"summary.txt", "korvelin-report's summary", false},
  };
  for (const ReportOutput& output : kReportOutputs) {
    page.outputs.push_back({output.file, output.description, output.plot});
  }

  // Written under another name and renamed, so that a page exists only
  // whole.
  const fs::path pagePath = dir / "index.html";
  const fs::path partial = dir / "index.html.part";
  if (std::optional<std::string> why =
          report::writeFileBytes(partial.string(), renderPage(page))) {
    return fail("cannot write " + partial.string() + ": " + *why);
  }
  fs::rename(partial, pagePath, error);
  if (error) {
    return fail("cannot write " + pagePath.string() + ": " + error.message());
  }
  out << "wrote " << pagePath.string() << '\n';
  return 0;
}

}  // namespace korvelin::study
