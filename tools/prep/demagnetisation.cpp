#include "demagnetisation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "text.h"

namespace prep {
namespace {

constexpr double kPi = 3.14159265358979323846;

// ln((rho - x) / (rho + x)) where rho^2 = x^2 + q. Taken as written, rho - x
// loses every digit once x is much larger than the other edges (a needle,
// a thin plate seen edge on); rho - x = q / (rho + x) keeps them.
double logRatio(double rho, double x, double q) {
  return std::log(q) - 2.0 * std::log(rho + x);
}

// The algebraic terms times 3abc when c is the longest edge.
double algebraicAlongC(double a, double b, double c) {
  const double a2 = a * a;
  const double b2 = b * b;
  const double r = std::sqrt(a2 + b2 + c * c);
  const double rab = std::sqrt(a2 + b2);
  const double dr = (a2 + b2) / (r + c);
  const double da = a2 / (std::sqrt(a2 + c * c) + c);
  const double db = b2 / (std::sqrt(b2 + c * c) + c);
  return a2 * a + b2 * b - rab * rab * rab +
         (a2 + b2) * dr * (r + 2.0 * c) / (r + c) -
         3.0 * c * (da * da + db * db) - da * da * da - db * db * db;
}

// The algebraic terms times 3abc when b is the longest edge; with
// u = 1 / (r + b), e = r - b = (a^2 + c^2) u, and likewise ua, ea for r_ab
// and uc, ec for r_bc, the terms of order b (a^2 + c^2) cancel to
//   (b / 2) [a^2 (3 ea ua - e u) + c^2 (3 ec uc - e u)].
double algebraicAcross(double a, double b, double c) {
  const double a2 = a * a;
  const double c2 = c * c;
  const double r = std::sqrt(a2 + b * b + c2);
  const double rac = std::sqrt(a2 + c2);
  const double u = 1.0 / (r + b);
  const double ua = 1.0 / (std::sqrt(a2 + b * b) + b);
  const double uc = 1.0 / (std::sqrt(b * b + c2) + b);
  const double e = (a2 + c2) * u;
  const double ea = a2 * ua;
  const double ec = c2 * uc;
  return a2 * a - 2.0 * c2 * c + 3.0 * c2 * rac - rac * rac * rac +
         (a2 - 2.0 * c2) * e +
         0.5 * b *
             (a2 * (3.0 * ea * ua - e * u) + c2 * (3.0 * ec * uc - e * u)) +
         3.0 * c2 * ec - 3.0 * b * (ea * ea + ec * ec) - ea * ea * ea -
         ec * ec * ec;
}

}  // namespace

// Aharoni's expression for pi N_z of a prism 2a x 2b x 2c is a sum of six
// logarithms, an arctangent and five algebraic terms. N depends only on the
// ratios of the edges, so full edges serve as well as half edges; they are
// scaled to the largest first, and a and b, which play the same part, are
// swapped so that b is the larger. The logarithms go through logRatio. The
// algebraic terms, over 3abc,
//   a^3 + b^3 - 2c^3 + (a^2 + b^2 - 2c^2) r + 3c^2 (r_ac + r_bc)
//     - r_ab^3 - r_bc^3 - r_ac^3,
// grow with the cube of the longest edge L while their sum is of the order
// of the others: taken as written, a needle or a bar loses the result.
// Writing each root that contains L as L plus a small part computed as a
// quotient (r - c = (a^2 + b^2) / (r + c), ...) and cancelling the powers
// of L by hand gives exact identities whose terms stay of the order of the
// sum; algebraicAlongC and algebraicAcross above are those for L = c and
// L = b. Against a 90-digit evaluation of the expression as published, N
// came within 5e-8 for every arrangement of three edges 1, e and f with e
// from 1e-8 to 1e8 and f from 1e-6 to 1e6.
double prismDemagnetisingFactor(double a, double b, double c) {
  const double largest = std::max({a, b, c});
  a /= largest;
  b /= largest;
  c /= largest;
  if (a > b) {
    std::swap(a, b);
  }
  const double a2 = a * a;
  const double b2 = b * b;
  const double c2 = c * c;
  const double r = std::sqrt(a2 + b2 + c2);
  const double rab = std::sqrt(a2 + b2);
  const double rbc = std::sqrt(b2 + c2);
  const double rac = std::sqrt(a2 + c2);

  const double logs = (b2 - c2) / (2.0 * b * c) * logRatio(r, a, b2 + c2) +
                      (a2 - c2) / (2.0 * a * c) * logRatio(r, b, a2 + c2) -
                      b / (2.0 * c) * logRatio(rab, a, b2) -
                      a / (2.0 * c) * logRatio(rab, b, a2) +
                      c / (2.0 * a) * logRatio(rbc, b, c2) +
                      c / (2.0 * b) * logRatio(rac, a, c2);
  const double algebraic =
      (c >= b ? algebraicAlongC(a, b, c) : algebraicAcross(a, b, c)) /
      (3.0 * a * b * c);
  const double piN = logs + 2.0 * std::atan(a * b / (c * r)) + algebraic;
  return piN / kPi;
}

double internalField(double appliedOe, double momentEmu, double factor,
                     double volumeCm3) {
  return appliedOe - 4.0 * kPi * factor * momentEmu / volumeCm3;
}

std::optional<std::array<double, 3>> parseEdges(std::string_view text) {
  std::string inner = trim(text);
  if (inner.size() >= 2 && inner.front() == '(' && inner.back() == ')') {
    inner = inner.substr(1, inner.size() - 2);
  }
  std::array<double, 3> edges{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = inner.find(',', start);
    const std::string item = inner.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::optional<double> value = parseNumber(item);
    if (!value || !(*value > 0.0) || !std::isfinite(*value) || count == 3) {
      return std::nullopt;
    }
    edges[count++] = *value;
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  if (count != 3) {
    return std::nullopt;
  }
  return edges;
}

double prismVolume(const std::array<double, 3>& edgesMm) {
  return edgesMm[0] * edgesMm[1] * edgesMm[2] * 1.0e-3;
}

SampleSize findSampleSize(const ExportFile& file) {
  SampleSize size;
  const std::size_t headerLines =
      file.titleLine > 1 ? static_cast<std::size_t>(file.titleLine - 1) : 0;
  for (std::size_t i = 0; i < headerLines && i < file.headerLines.size();
       ++i) {
    const std::vector<std::string> cells = splitLine(file, file.headerLines[i]);
    const auto keyword =
        std::find_if(cells.begin(), cells.end(), [](const std::string& cell) {
          return lower(trim(cell)) == "sample_size";
        });
    if (keyword == cells.end()) {
      continue;
    }
    // Instruments write INFO,<value>,SAMPLE_SIZE; a comma-separated header
    // splits the edges "(1.98, 1.99, 2.70)" into three cells, which are
    // joined again.
    std::string text;
    for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
      const std::string t = trim(*cell);
      if (cell == keyword || (cell == cells.begin() && lower(t) == "info")) {
        continue;
      }
      if (!t.empty()) {
        text += (text.empty() ? "" : ", ") + t;
      }
    }
    size.line = static_cast<int>(i) + 1;
    size.text = text;
    size.edgesMm = parseEdges(text);
    return size;
  }
  return size;
}

double DemagCorrection::oerstedPerEmu() const {
  return 4.0 * kPi * factor / volumeCm3;
}

std::optional<DemagCorrection> resolveDemagnetisation(
    const DemagOptions& options, std::optional<double> massGrams) {
  if (!options.requested()) {
    return std::nullopt;
  }
  if (options.factor && options.prismMm) {
    throw PrepError("", 0, "give --demag-factor or --demag-prism, not both");
  }
  if (options.volumeCm3 && options.densityGramsPerCm3) {
    throw PrepError("", 0, "give --volume or --density, not both");
  }
  DemagCorrection correction;
  if (options.factor) {
    if (!(*options.factor >= 0.0 && *options.factor <= 1.0)) {
      throw PrepError("", 0,
                      "the demagnetising factor " +
                          format("%g", *options.factor) +
                          " lies outside 0 to 1");
    }
    correction.factor = *options.factor;
    correction.factorFrom = "--demag-factor";
  } else {
    const std::array<double, 3>& e = *options.prismMm;
    correction.factor = prismDemagnetisingFactor(e[0], e[1], e[2]);
    correction.factorFrom = "prism " + format("%g", e[0]) + " x " +
                            format("%g", e[1]) + " x " + format("%g", e[2]) +
                            " mm, field along the last edge";
    correction.volumeCm3 = prismVolume(e);
    correction.volumeFrom = "the prism's edges";
  }
  if (options.volumeCm3) {
    correction.volumeCm3 = *options.volumeCm3;
    correction.volumeFrom = "--volume";
  } else if (options.densityGramsPerCm3) {
    if (!massGrams) {
      throw PrepError("", 0, "--density needs the sample mass; give --mass");
    }
    correction.volumeCm3 = *massGrams / *options.densityGramsPerCm3;
    correction.volumeFrom = format("%g", *massGrams) + " g at " +
                            format("%g", *options.densityGramsPerCm3) +
                            " g/cm3";
  }
  if (!(correction.volumeCm3 > 0.0) || !std::isfinite(correction.volumeCm3)) {
    throw PrepError("", 0,
                    "--demag-factor needs the sample's volume: give --volume "
                    "CM3 or --density G_PER_CM3");
  }
  return correction;
}

}  // namespace prep
