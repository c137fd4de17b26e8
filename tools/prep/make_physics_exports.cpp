// make_physics_exports: writes the model's sweep and plate exports and
// compares a table made from the sweeps with the noiseless model.
//
//   make_physics_exports write DIR
//       DIR/sweeps: field-held warming sweeps, one export per field;
//       DIR/plate-applied and DIR/plate-internal: the plate's isotherms
//       with the applied field and with the field inside it
//   make_physics_exports compare-sweeps RUN_DIR ABS REL
//       reads RUN_DIR/KORVELIN.inp and RUN_DIR/KORVELIN.dat and computes
//       every cell from the model on the sweeps' fields; prints both and
//       exits 0 when each cell is within ABS + REL * |model| (J/(kg K)), 1
//       when one is not, 2 when a file cannot be read.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "physics_exports.h"

namespace {

namespace fs = std::filesystem;
using prep::physics::ExportText;

bool writeSet(const fs::path& folder, const std::vector<ExportText>& files) {
  std::error_code error;
  fs::create_directories(folder, error);
  for (const ExportText& file : files) {
    std::ofstream out(folder / file.name, std::ios::binary);
    out << file.content;
    out.close();
    if (error || !out) {
      std::fprintf(stderr, "make_physics_exports: cannot write %s\n",
                   (folder / file.name).string().c_str());
      return false;
    }
  }
  return true;
}

int writeAll(const fs::path& root) {
  const prep::physics::PlateExports plate = prep::physics::modelPlateExports();
  const bool ok =
      writeSet(root / "sweeps", prep::physics::modelSweepExports()) &&
      writeSet(root / "plate-applied", plate.applied) &&
      writeSet(root / "plate-internal", plate.internal);
  return ok ? 0 : 2;
}

std::vector<std::string> readLines(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// Only the control files convert writes: one item list per line, the
// temperature and the file name on lines of their own.
bool readControl(const fs::path& path, std::vector<double>& fields,
                 std::vector<double>& temperatures) {
  bool ok = false;
  const std::vector<std::string> lines = readLines(path, ok);
  if (!ok || lines.size() < 3) {
    return false;
  }
  int count = 0;
  std::istringstream(lines[1]) >> count;
  std::istringstream list(lines[2]);
  double b = 0.0;
  while (static_cast<int>(fields.size()) < count && list >> b) {
    fields.push_back(b);
  }
  for (std::size_t k = 3; k + 1 < lines.size(); k += 2) {
    double t = 0.0;
    if (!(std::istringstream(lines[k]) >> t)) {
      break;
    }
    temperatures.push_back(t);
  }
  return static_cast<int>(fields.size()) == count;
}

int compareSweeps(const fs::path& run, double absTolerance,
                  double relTolerance) {
  std::vector<double> fields;
  std::vector<double> temperatures;
  bool ok = false;
  const std::vector<std::string> table = readLines(run / "KORVELIN.dat", ok);
  if (!readControl(run / "KORVELIN.inp", fields, temperatures) || !ok) {
    std::fprintf(stderr, "make_physics_exports: cannot read the run in %s\n",
                 run.string().c_str());
    return 2;
  }
  const std::size_t rows =
      temperatures.size() < 2 ? 0 : temperatures.size() - 1;
  int bad = 0;
  std::printf("  T mid    B/T   korvelin     model    diff\n");
  for (std::size_t i = 0; i < rows; ++i) {
    std::istringstream row(i + 1 < table.size() ? table[i + 1] : "");
    double mean = 0.0;
    const bool haveRow = static_cast<bool>(row >> mean);
    const double t1 = temperatures[i];
    const double t2 = temperatures[i + 1];
    for (double b : fields) {
      double value = NAN;
      std::string text;
      if (haveRow && row >> text) {
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0') {
          value = NAN;  // asterisks: the cell overflowed
        }
      }
      const double expected = prep::physics::sweepModelEntropyChange(
          t1, t2, b, prep::physics::sweepFields());
      const bool within = std::fabs(value - expected) <=
                          absTolerance + relTolerance * std::fabs(expected);
      bad += within ? 0 : 1;
      std::printf("%7.2f %6.2f %10.3f %9.3f %7.3f%s\n", 0.5 * (t1 + t2), b,
                  value, expected, value - expected, within ? "" : "  <-- off");
    }
  }
  std::printf("%d of %zu cells outside %.3g + %.3g * |model| J/(kg K)\n", bad,
              rows * fields.size(), absTolerance, relTolerance);
  return bad == 0 && rows > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "write") {
    return writeAll(args[1]);
  }
  if (args.size() == 4 && args[0] == "compare-sweeps") {
    return compareSweeps(args[1], std::strtod(args[2].c_str(), nullptr),
                         std::strtod(args[3].c_str(), nullptr));
  }
  std::fprintf(stderr,
               "usage: make_physics_exports write DIR\n"
               "       make_physics_exports compare-sweeps RUN_DIR ABS REL\n");
  return 2;
}
