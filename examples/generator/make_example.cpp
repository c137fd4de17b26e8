// make_example: writes the example data set shipped in examples/gd.
//
// Usage:
//   make_example <output-folder>   writes KORVELIN.inp and one magnetometer
//                                  export per temperature into the folder
//                                  (created when missing; files replaced)
//   make_example --check           prints -dS_M(T, B) of the model and of the
//                                  generated data, and the peak per field
//
// Regenerate the shipped set from the repository root with
//   cmake --build <build-dir> --target make_example
//   <build-dir>/examples/make_example examples/gd
//
// The sample is the gadolinium-like mean-field ferromagnet of
// tools/sample_model (Curie point 294 K, mass 0.0123 g), measured by its
// magnetometer.  Isotherms from 270 K to 320 K every 2.5 K (21 files).  Each
// file is one full field cycle: from the magnet's remanent field near 0 Oe
// up to 50 kOe in 500 Oe steps to 5 kOe and 1 kOe steps above, then down
// again in 2.5 kOe steps to near zero: 56 rising and 20 falling rows, 76
// data rows per file.  Target fields 1, 2, 3, 4 and 5 T, rising sweeps.
//
// Measurement imperfections come from a fixed-seed PRNG: temperature within
// +-0.05 K of the set point (the moment is computed at the actual
// temperature), field readings within +-0.8 Oe of the set point, a remanent
// field of a few oersted at the ends of the cycle, and a relative moment
// noise of about 1e-4 plus a small absolute floor.
//
// The output is byte-for-byte reproducible: the PRNG and the model's
// arithmetic are our own and give the same bits with any conforming
// compiler, and every number is printed with a fixed snprintf format.
//
// Header and title lines hold words only: the reader takes any number it
// meets as data and stops a read at a slash, so no digit, slash, asterisk or
// quotation mark may appear in them, and parentheses must open a word and be
// closed on the same line.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "magnetometer.h"
#include "mean_field_sample.h"

namespace {

namespace sample = korvelin::sample;

// ---------------------------------------------------------------- data set

constexpr std::uint64_t kSeed = 0x6B6F7276656C696EULL;
constexpr double kFirstTemperature = 270.0;
constexpr double kTemperatureStep = 2.5;
constexpr int kTemperatureCount = 21;
constexpr double kTargetFields[] = {1.0, 2.0, 3.0, 4.0, 5.0};

double nominalTemperature(int index) {
  return kFirstTemperature + kTemperatureStep * static_cast<double>(index);
}

struct Isotherm {
  double nominal;
  std::string fileName;
  std::vector<sample::Reading> rows;
};

std::string formatFixed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::vector<Isotherm> makeIsotherms() {
  sample::SplitMix64 rng(kSeed);
  const std::vector<double> setPoints = sample::steppedCycle();
  std::vector<Isotherm> isotherms;
  double clock = 3786912000.0; // s; the instrument counts from its own epoch
  for (int i = 0; i < kTemperatureCount; ++i) {
    Isotherm iso;
    iso.nominal = nominalTemperature(i);
    iso.fileName = "gd_" + formatFixed("%.1f", iso.nominal) + "K.dat";
    iso.rows = sample::measureIsotherm(setPoints, iso.nominal, rng, clock);
    isotherms.push_back(iso);
  }
  return isotherms;
}

// ---------------------------------------------------------------- writing

const char* const kHeader[] = {
    "[Header]",
    "TITLE,Gadolinium like sample",
    "BYAPP,Magnetometer export",
    "INFO,Sample material,Gadolinium",
    "INFO,Sample shape,Thin plate with the field in its plane",
    "INFO,Sample mass is kept in the control file in grams",
    "INFO,Measurement,Isothermal field cycle up and down",
    "INFO,Field unit,Oersted",
    "INFO,Moment unit,Electromagnetic units",
    "[Data]",
};

bool writeText(const std::filesystem::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_example: cannot create %s\n", path.string().c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

int writeDataSet(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "make_example: cannot create folder %s\n", folder.string().c_str());
    return 1;
  }
  const std::vector<Isotherm> isotherms = makeIsotherms();
  // The spare columns use their own stream so that the measured values do
  // not change when a spare column is added or removed.
  sample::SplitMix64 spare(kSeed ^ 0x5A5A5A5A5A5A5A5AULL);

  // Files are written as the instrument's computer writes them: CR LF.
  std::string control;
  control += formatFixed("%.4f", sample::kSampleMass) + "\r\n";
  control += std::to_string(sizeof kTargetFields / sizeof kTargetFields[0]) + " 1\r\n";
  for (std::size_t j = 0; j < sizeof kTargetFields / sizeof kTargetFields[0]; ++j) {
    if (j != 0) {
      control.push_back(' ');
    }
    control.append(formatFixed("%.1f", kTargetFields[j]));
  }
  control.append("\r\n");
  for (const Isotherm& iso : isotherms) {
    control += formatFixed("%.1f", iso.nominal) + "\r\n" + iso.fileName + "\r\n";
    std::string text;
    for (const char* line : kHeader) {
      text += std::string(line) + "\r\n";
    }
    std::string titles;
    for (const char* title : sample::instrumentTitles()) {
      titles += (titles.empty() ? "" : ",") + std::string(title);
    }
    text.append(titles).append("\r\n");
    // Every cell of the instrument's row; the comment cell stays empty.
    for (const sample::Reading& row : iso.rows) {
      text += "," + sample::timeCell(row.time);
      sample::appendInstrumentCells(text, row, spare);
      text += "\r\n";
    }
    if (!writeText(folder / iso.fileName, text)) {
      return 1;
    }
  }
  if (!writeText(folder / "KORVELIN.inp", control)) {
    return 1;
  }
  std::printf("wrote KORVELIN.inp and %zu isotherm files to %s\n", isotherms.size(),
              folder.string().c_str());
  return 0;
}

// ---------------------------------------------------------------- check

struct Point {
  double field; // T
  double moment;
};

// The trapezoid area from the first point up to b, with the same 0.01 T
// slack and the same interpolated last piece as the analysis uses.
double branchArea(const std::vector<Point>& branch, double b) {
  double sum = 0.0;
  for (std::size_t l = 0; l + 1 < branch.size(); ++l) {
    const Point& p = branch[l];
    const Point& q = branch[l + 1];
    if (b + 0.01 >= q.field) {
      sum += (q.moment + p.moment) * (q.field - p.field) * 0.5;
    } else {
      const double mb = ((q.field - b) * p.moment + (b - p.field) * q.moment) / (q.field - p.field);
      sum += (b - p.field) * (p.moment + mb) * 0.5;
      break;
    }
  }
  return sum;
}

// The rising branch as the analysis keeps it: fields below 100 Oe count as
// zero, the first point with zero moment, then every point reached by a
// rising step.
std::vector<Point> risingBranch(const std::vector<sample::Reading>& rows) {
  std::vector<Point> accepted;
  for (const sample::Reading& row : rows) {
    const bool low = std::fabs(row.field) < 100.0;
    accepted.push_back({low ? 0.0 : row.field * 1.0e-4, low ? 0.0 : row.moment});
  }
  std::vector<Point> branch;
  for (std::size_t k = 1; k < accepted.size(); ++k) {
    if (accepted[k].field - accepted[k - 1].field > 0.0) {
      if (branch.empty()) {
        branch.push_back({accepted[0].field, 0.0});
      }
      branch.push_back(accepted[k]);
    }
  }
  return branch;
}

// The model's own rising branch at the nominal temperature and set points.
std::vector<Point> modelBranch(double t) {
  std::vector<Point> branch;
  const std::vector<double> setPoints = sample::steppedCycle();
  for (std::size_t k = 0; k < setPoints.size(); ++k) {
    if (k > 0 && setPoints[k] <= setPoints[k - 1]) {
      break;
    }
    branch.push_back({setPoints[k] * 1.0e-4,
                      k == 0 ? 0.0 : sample::sampleMoment(setPoints[k], t)});
  }
  return branch;
}

double entropyChange(const std::vector<Point>& lower, double tLower, const std::vector<Point>& upper,
                     double tUpper, double b) {
  const double s1 = branchArea(lower, b);
  const double s2 = branchArea(upper, b);
  return -((s2 - s1) / (tUpper - tLower)) / sample::kSampleMass;
}

int check() {
  constexpr std::size_t fieldCount = sizeof kTargetFields / sizeof kTargetFields[0];
  const std::vector<Isotherm> isotherms = makeIsotherms();

  std::printf("Mean-field gadolinium-like sample, mass %.4f g\n",
              sample::kSampleMass);
  std::printf("Magnetisation per gram at 2 T:");
  for (double t : {270.0, 290.0, 294.0, 300.0, 320.0}) {
    std::printf(
        "  %.0f K %.1f", t,
        sample::kSaturationPerGram * sample::reducedMagnetisation(2.0, t));
  }
  std::printf(" emu/g\n\n");

  std::printf("-dS_M in J/(kg K): model (nominal temperatures, no noise) | generated data\n");
  std::printf("  T mid ");
  for (double b : kTargetFields) {
    std::printf("  %4.1f T ", b);
  }
  std::printf("|");
  for (double b : kTargetFields) {
    std::printf("  %4.1f T ", b);
  }
  std::printf("\n");

  double peak[fieldCount] = {};
  double peakAt[fieldCount] = {};
  for (std::size_t i = 0; i + 1 < isotherms.size(); ++i) {
    const double t1 = isotherms[i].nominal;
    const double t2 = isotherms[i + 1].nominal;
    const std::vector<Point> model1 = modelBranch(t1);
    const std::vector<Point> model2 = modelBranch(t2);
    const std::vector<Point> data1 = risingBranch(isotherms[i].rows);
    const std::vector<Point> data2 = risingBranch(isotherms[i + 1].rows);
    std::printf("%7.2f ", 0.5 * (t1 + t2));
    for (std::size_t j = 0; j < fieldCount; ++j) {
      const double value = entropyChange(model1, t1, model2, t2, kTargetFields[j]);
      if (value > peak[j]) {
        peak[j] = value;
        peakAt[j] = 0.5 * (t1 + t2);
      }
      std::printf(" %8.4f", value);
    }
    std::printf(" |");
    for (std::size_t j = 0; j < fieldCount; ++j) {
      std::printf(" %8.4f", entropyChange(data1, t1, data2, t2, kTargetFields[j]));
    }
    std::printf("\n");
  }
  std::printf("\nModel peak of -dS_M:\n");
  for (std::size_t j = 0; j < fieldCount; ++j) {
    std::printf("  %.1f T: %.3f J/(kg K) at %.2f K\n", kTargetFields[j], peak[j], peakAt[j]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
    return check();
  }
  if (argc == 2 && argv[1][0] != '-') {
    return writeDataSet(argv[1]);
  }
  std::fprintf(stderr, "usage: make_example <output-folder> | make_example --check\n");
  return 2;
}
