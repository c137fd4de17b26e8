// Fuzz target: a whole run of korvelin-prep (check or convert), in-process,
// on files in a folder of its own.
//
// The input is split into parts at every line that starts with "--- ". What
// stands before the first part is the command line, one argument per line.
// Each part starts with a header line, "--- NAME" (optionally a tab and the
// flag "d" for a folder), and its bytes are the file NAME of the folder the
// program runs in. The folder is real (prep reads and writes files through
// the host's file system, in blocks, as a user's run does) but lies in
// memory where the host offers it (/dev/shm), and is emptied before every
// run. Names and arguments that would reach outside it (absolute, or with a
// ".." part) are dropped, so that a run can never touch the host.
//
// Checked after every run:
// - the exit status is 0, 1 or 2; 2 comes with one usage message on
//   standard error and nothing on standard output; 0 and 1 with something
//   said (a report, a "wrote" line or an error); standard error holds whole
//   lines only;
// - no file outside convert's output folder is created, changed or removed,
//   and none of the exports named on the command line in any case; a run
//   that is not a successful convert writes nothing at all (the empty output
//   folder it made, and the folders above it, are allowed);
// - a check says the same, to the byte, when the exports are read in
//   blocks of a few bytes and in two halves at once (as large ones are)
//   from their first byte past the titles;
// - after a successful convert, korvelin's own reader (through the probe)
//   reads the written control file without an error and takes from each
//   written isotherm file, at the control file's temperature, exactly the
//   points the file holds, and check, given the control file and the written
//   files, finds no problem: what convert writes is what korvelin reads.
//
// KORVELIN_FUZZ_VERBOSE=1 shows each run's status, outputs and written
// files.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli.h"
#include "entropy/reading_probe.h"
#include "input_parts.h"

namespace {

namespace fs = std::filesystem;
using korvelin::fuzzing::check;
using korvelin::fuzzing::finding;
using korvelin::fuzzing::headerFlags;
using korvelin::fuzzing::headerName;
using korvelin::fuzzing::splitLines;
using korvelin::fuzzing::splitParts;
using korvelin::fuzzing::startsWith;

bool verbose = false;

// A name or argument that stays inside the folder: not absolute, no ".."
// part, no NUL, and not empty. Arguments of the form "--x=VALUE" are judged
// by their value.
bool staysInside(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return false;
  }
  if (startsWith(text, "--")) {
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
      text = text.substr(equals + 1);
    }
  }
  if (!text.empty() && (text.front() == '/' || text.front() == '~')) {
    return false;
  }
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t slash = text.find('/', at);
    if (slash == std::string_view::npos) {
      slash = text.size();
    }
    if (text.substr(at, slash - at) == "..") {
      return false;
    }
    at = slash + 1;
  }
  return true;
}

// The folder every run works in; created once per process.
const fs::path& sandbox() {
  static const fs::path folder = [] {
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    const fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
    const fs::path made = root / ("korvelin-fuzz-prep-" + std::to_string(getpid()));
    fs::remove_all(made);
    fs::create_directories(made);
    return fs::canonical(made);
  }();
  return folder;
}

void emptyFolder(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(entry.path(), error);
  }
}

// Every file and folder under the sandbox, by its name relative to it; a
// folder's content is marked "<folder>".
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(sandbox(), error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) {
      break;
    }
    const std::string name = fs::relative(it->path(), sandbox()).generic_string();
    if (it->is_directory(error)) {
      files[name] = "<folder>";
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[name] = bytes.str();
  }
  return files;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Setup {
  std::vector<std::string> arguments;
};

Setup prepare(std::string_view input) {
  const korvelin::fuzzing::Parts parts = splitParts(input);
  Setup setup;
  for (std::string_view line : splitLines(parts.head)) {
    if (staysInside(line)) {
      setup.arguments.emplace_back(line);
    }
  }
  emptyFolder(sandbox());
  std::error_code error;
  for (const korvelin::fuzzing::Part& part : parts.parts) {
    const std::string_view name = headerName(part.header);
    if (name.empty() || !staysInside(name)) {
      continue;
    }
    const fs::path path = sandbox() / fs::path(std::string(name));
    if (headerFlags(part.header).find('d') != std::string_view::npos) {
      fs::create_directories(path, error);
      continue;
    }
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(part.content.data(), static_cast<std::streamsize>(part.content.size()));
  }
  return setup;
}

// What the command line names, read the way prep takes it: the command,
// the output folder and the exports (every argument that is no option and
// no option's value). Only used to judge the run, so a rough reading that
// errs towards "an export" is safe: exports must never change.
struct Named {
  std::string command;
  bool information = false;  // --help, -h or --version: nothing else is done
  std::optional<std::string> outDir;
  std::vector<std::string> operands;
};

Named readCommandLine(const std::vector<std::string>& args) {
  Named named;
  // prep looks for these before it reads the line, up to a "--": also
  // where they stand as another option's value.
  for (const std::string& arg : args) {
    if (arg == "--") {
      break;
    }
    named.information = named.information || arg == "--help" ||
                        arg == "-h" || arg == "--version";
  }
  bool operandsOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!operandsOnly && arg == "--") {
      operandsOnly = true;
      continue;
    }
    if (!operandsOnly && startsWith(arg, "--")) {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      std::optional<std::string> value;
      // prep's own table says which options take the next argument.
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (const prep::OptionSpec* option = prep::findCommandOption(name);
                 option != nullptr && option->takesValue &&
                 i + 1 < args.size()) {
        value = args[++i];
      }
      if (name == "--out" && value) {
        named.outDir = *value;
      }
      continue;
    }
    if (named.command.empty() && !operandsOnly) {
      named.command = arg;
      continue;
    }
    named.operands.push_back(arg);
  }
  return named;
}

// The sandbox-relative name of `path` as the file system resolves it
// (lexically: the fuzzer makes no links), or nothing when it lies outside.
std::optional<std::string> inside(const std::string& path) {
  const fs::path resolved = (sandbox() / path).lexically_normal();
  const std::string relative = resolved.lexically_relative(sandbox()).generic_string();
  // ".." or a path under it lies outside; a name such as "..out" does not.
  if (relative.empty() || relative == ".." || startsWith(relative, "../")) {
    return std::nullopt;
  }
  return relative == "." ? std::string() : relative;
}

bool under(const std::string& name, const std::string& folder) {
  return folder.empty() || name == folder ||
         (startsWith(name, folder) && name.size() > folder.size() &&
          name[folder.size()] == '/');
}

void checkConvertedFolder(const std::string& outName) {
  const fs::path out = sandbox() / outName;
  const std::string control = readFile(out / "KORVELIN.inp");
  check(!control.empty(), "convert succeeded without a control file");
  const korvelin::entropy::ControlReading reading =
      korvelin::entropy::probeControlFile(control);
  check(!reading.error, "korvelin cannot read the written control file", control);
  const int count = reading.parameters.temperatureCount;
  check(count >= 2 && static_cast<std::size_t>(count) == reading.fileNames.size(),
        "the written control file names fewer than two isotherms", control);
  std::vector<std::string> args = {"check", "--control", (out / "KORVELIN.inp").string()};
  for (int k = 0; k < count; ++k) {
    const std::string& name = reading.fileNames[static_cast<std::size_t>(k)];
    const std::string bytes = readFile(out / name);
    check(!bytes.empty(), "the control file names a file convert did not write", name);
    // The data lines follow the title line that starts with "Point".
    const std::size_t titles = bytes.find("\nPoint");
    check(titles != std::string::npos, "a written isotherm without its titles", bytes);
    std::size_t points = 0;
    for (std::size_t at = bytes.find('\n', titles + 1); at != std::string::npos &&
                                                         at + 1 < bytes.size();
         at = bytes.find('\n', at + 1)) {
      ++points;
    }
    const korvelin::entropy::IsothermReading read = korvelin::entropy::probeIsotherm(
        bytes, reading.parameters.temperatures[static_cast<std::size_t>(k)]);
    check(!read.error, "korvelin's reading of a written isotherm fails", bytes);
    check(static_cast<std::size_t>(read.measurements.pointCount) == points,
          "korvelin takes another number of points than convert wrote", bytes);
    args.push_back((out / name).string());
  }
  std::ostringstream said;
  std::ostringstream errors;
  const int status = prep::runPrep(args, said, errors);
  check(status == 0, "check finds a problem in what convert wrote",
        said.str() + errors.str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  verbose = std::getenv("KORVELIN_FUZZ_VERBOSE") != nullptr;
  // Relative names in the input are names in the sandbox.
  std::error_code error;
  fs::current_path(sandbox(), error);
  if (error) {
    std::fprintf(stderr, "fuzz_prep: cannot enter %s\n", sandbox().c_str());
    std::abort();
  }
  std::atexit([] {
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(sandbox(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup setup = prepare(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::map<std::string, std::string> before = snapshot();

  std::ostringstream said;
  std::ostringstream errors;
  const int status = prep::runPrep(setup.arguments, said, errors);
  const std::string out = said.str();
  const std::string err = errors.str();
  const std::map<std::string, std::string> after = snapshot();
  if (verbose) {
    std::fprintf(stderr, "status %d\n--- standard output\n%s--- standard error\n%s",
                 status, out.c_str(), err.c_str());
    for (const auto& [name, bytes] : after) {
      auto was = before.find(name);
      if (was == before.end() || was->second != bytes) {
        std::fprintf(stderr, "--- written: %s\n%s\n", name.c_str(), bytes.c_str());
      }
    }
  }

  check(status == 0 || status == 1 || status == 2, "an exit status besides 0, 1 and 2",
        std::to_string(status));
  check(err.empty() || err.back() == '\n', "standard error ends inside a line", err);
  if (status == 2) {
    check(startsWith(err, "korvelin-prep: ") && out.empty(),
          "a refused command line without its usage message", out + err);
  } else {
    check(!out.empty() || !err.empty(), "a run that says nothing");
  }
  if (status == 1) {
    check(!err.empty() || out.find("problem") != std::string::npos,
          "status 1 without an error or a problem said", out + err);
  }

  const Named named = readCommandLine(setup.arguments);
  const bool converted =
      status == 0 && named.command == "convert" && !named.information;
  std::optional<std::string> outName =
      named.outDir ? inside(*named.outDir) : std::nullopt;
  for (const auto& [name, bytes] : before) {
    auto now = after.find(name);
    const bool mayChange = converted && outName && under(name, *outName);
    if (!mayChange) {
      check(now != after.end() && now->second == bytes,
            "a file outside the output folder changed or went", name);
    }
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name) != 0) {
      continue;
    }
    // convert makes its output folder and the folders above it.
    const bool madeFolder = outName && bytes == "<folder>" && under(*outName, name);
    const bool written = converted && outName && under(name, *outName);
    check(written || (madeFolder && named.command == "convert"),
          "a file written where none should be", name);
  }
  for (const std::string& operand : named.operands) {
    const std::optional<std::string> name = inside(operand);
    if (!name) {
      continue;
    }
    auto was = before.find(*name);
    auto now = after.find(*name);
    if (was != before.end()) {
      check(now != after.end() && now->second == was->second,
            "an export was written over", *name);
    }
  }
  if (converted) {
    check(outName.has_value(), "convert succeeded without an output folder");
    checkConvertedFolder(*outName);
  }
  // A large export is read in blocks, and in two halves at once; a check of
  // the same files read so (blocks of a few bytes, from which the input's
  // size picks one, and two halves from the first byte past the titles on)
  // says the same, to the byte. check writes nothing, so it runs again on
  // the same folder.
  if (named.command == "check" && !named.information && status != 2) {
    const prep::ReadTuning reading{.twoHalvesFrom = 1, .block = 1 + size % 61};
    std::ostringstream saidInBlocks;
    std::ostringstream errorsInBlocks;
    const int statusInBlocks =
        prep::runPrep(setup.arguments, saidInBlocks, errorsInBlocks, reading);
    check(statusInBlocks == status && saidInBlocks.str() == out &&
              errorsInBlocks.str() == err,
          "check says otherwise when the exports are read in small blocks and "
          "two halves",
          "read whole:\n" + out + err + "in blocks of " +
              std::to_string(reading.block) + " and two halves:\n" +
              saidInBlocks.str() + errorsInBlocks.str());
  }
  return 0;
}
