/*
 * Builds exports of the mean-field model sample in the magnetometer's layout with CR LF line ends.
 * It writes one warming sweep per held field and plate isotherms in two versions, one with the
 * applied field and one with the internal field. It also computes the reference -dS_M the sweeps
 * should give. Both generators start from a fixed seed and clock, share the header and row
 * formatting, and state the mass as a SAMPLE_MASS entry in milligrams.
 */
#include "physics_exports.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "magnetometer.h"
#include "mean_field_sample.h"
#include "split_mix64.h"

namespace prep::physics {
namespace {

namespace sample = korvelin::sample;

constexpr double kPi = 3.14159265358979323846;

constexpr std::array<double, 20> kSweepFields = {
    2500,  5000,  7500,  10000, 12500, 15000, 17500, 20000, 22500, 25000,
    27500, 30000, 32500, 35000, 37500, 40000, 42500, 45000, 47500, 50000};

constexpr std::array<double, 6> kPlateTemperatures = {287.5, 290.0, 292.5,
                                                      295.0, 297.5, 300.0};

// Each format prints one double. 64 characters hold even %.17g of a large value, and snprintf
// truncates rather than writing past the buffer.
std::string cell(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// kSampleMass is in grams, so the header states it times 1e3 with no unit, the form findMass reads
// as an instrument's milligram entry.
std::string header(const std::string& what) {
  return "[Header]\r\n"
         "INFO," +
         cell("%.1f", sample::kSampleMass * 1.0e3) +
         ",SAMPLE_MASS\r\n"
         "INFO,Gadolinium plate,SAMPLE_MATERIAL\r\n"
         "INFO," +
         what +
         ",SAMPLE_COMMENT\r\n"
         "[Data]\r\n"
         "Comment,Time Stamp (sec),Magnetic Field (Oe),Temperature (K),"
         "Moment (emu),M. Std. Err. (emu)\r\n";
}

struct Row {
  std::string time;
  std::string field;
  std::string temperature;
  std::string moment;
  std::string stdErr;
};

Row rowOf(const sample::Reading& r) {
  return {cell("%.3f", r.time), cell("%.4f", r.field),
          cell("%.4f", r.temperature), cell("%.6E", r.moment),
          cell("%.6E", r.stdErr)};
}

// The leading comma leaves the Comment cell of every data row empty.
std::string line(const Row& row) {
  return "," + row.time + "," + row.field + "," + row.temperature + "," +
         row.moment + "," + row.stdErr + "\r\n";
}

}  // namespace

std::span<const double> sweepFields() { return kSweepFields; }

std::vector<ExportText> modelSweepExports() {
  sample::SplitMix64 rng(0x4D5453776565705FULL);
  double clock = 3.9e9;
  std::vector<ExportText> exports;
  for (double field : kSweepFields) {
    // 31 readings are held at this field, with temperatures set to 280 + k K for k = 0 to 30,
    // which is 280 to 310 K.
    const std::vector<double> setPoints(31, field);
    const std::vector<sample::Reading> readings = sample::measureIsotherm(
        setPoints, [](std::size_t k) { return 280.0 + static_cast<double>(k); },
        rng, clock);
    std::string text = header("field-cooled sweep, warming");
    for (const sample::Reading& r : readings) {
      text += line(rowOf(r));
    }
    // %05.0f pads to five digits, so 2500 gives fc_02500Oe.dat and the file names sort in field
    // order.
    exports.push_back({"fc_" + cell("%05.0f", field) + "Oe.dat", text});
  }
  return exports;
}

double sweepModelEntropyChange(double t1, double t2, double b,
                               std::span<const double> fieldsOe) {
  // b in tesla becomes oersted. The trapezoids start at the origin with zero moment, and 0.5e-4
  // folds the trapezoid's half together with the factor from Oe to T. Example: b = 0.3 with fields
  // 2500 and 5000 gives top 3000, a full trapezoid from 0 to 2500 Oe, then one cut at 3000 with
  // the moment interpolated 500/2500 of the way.
  const double top = b * 1.0e4;
  const auto area = [&](double t) {
    double sum = 0.0;
    double lastField = 0.0;
    double lastMoment = 0.0;
    for (double field : fieldsOe) {
      const double moment = sample::sampleMoment(field, t);
      if (field >= top) {
        const double cut = lastMoment + (moment - lastMoment) *
                                            (top - lastField) /
                                            (field - lastField);
        return sum + (cut + lastMoment) * (top - lastField) * 0.5e-4;
      }
      sum += (moment + lastMoment) * (field - lastField) * 0.5e-4;
      lastField = field;
      lastMoment = moment;
    }
    return sum;  // emu T
  };
  // emu·T is 1e-3 J and the mass is in grams, so emu·T/(K·g) already comes out in J/(kg K) with no
  // further factor.
  return -((area(t2) - area(t1)) / (t2 - t1)) / sample::kSampleMass;
}

PlateExports modelPlateExports() {
  sample::SplitMix64 rng(0x506C61746544656DULL);
  double clock = 3.9e9;
  // mu0 Ms of the model in tesla: 4 pi Ms in gauss is mu0 Ms in 1e-4 T.
  const double mu0Ms =
      4.0 * kPi * sample::kSaturationPerGram * sample::kDensity * 1.0e-4;
  const std::vector<double> cycle = sample::steppedCycle();
  PlateExports exports;
  for (double t : kPlateTemperatures) {
    const std::vector<sample::Reading> readings =
        sample::measureIsotherm(cycle, t, rng, clock);
    std::string applied = header("field as applied");
    std::string internal = header("field inside the plate");
    for (const sample::Reading& r : readings) {
      Row row = rowOf(r);
      applied += line(row);
      // From the cells as printed, so that both files hold one measurement.
      const double field = std::strtod(row.field.c_str(), nullptr);
      // Dividing by mass times saturation per gram gives the moment as a fraction of saturation,
      // the m of the internal-field formula.
      const double m = std::strtod(row.moment.c_str(), nullptr) /
                       (sample::kSampleMass * sample::kSaturationPerGram);
      const double inside =
          field * 1.0e-4 - sample::kDemagnetisingFactor * mu0Ms * m;
      // Every digit, so that the file gives back the same double.
      row.field = cell("%.17g", inside * 1.0e4);
      internal += line(row);
    }
    // Both versions take the same name, so 287.5 gives plate_287.5K.dat and the two lists pair
    // file by file.
    const std::string name = "plate_" + cell("%.1f", t) + "K.dat";
    exports.applied.push_back({name, applied});
    exports.internal.push_back({name, internal});
  }
  return exports;
}

}  // namespace prep::physics
