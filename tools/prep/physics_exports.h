// Exports of the mean-field sample for the demagnetising correction and for
// isotherms built from M(T) sweeps, as the magnetometer measures them. Used
// by the end-to-end tests (written to disk by make_physics_exports).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace prep::physics {

struct ExportText {
  std::string name;
  std::string content;
};

/// The fields of the model's sweeps: 0.25 T to 5 T in 0.25 T steps (Oe).
std::span<const double> sweepFields();

/// Field-held warming sweeps of the model sample, one export per field of
/// sweepFields(), 280 to 310 K in 1 K steps; readings stray 0.05 K and
/// 0.8 Oe from their set points and the moment carries its noise. The
/// mass is in the header (SAMPLE_MASS, mg).
std::vector<ExportText> modelSweepExports();

/// -dS_M in J/(kg K) between t1 and t2 at b tesla from the noiseless model,
/// by trapezoids from the origin over `fieldsOe` (rising) up to b, the last
/// interval cut at b: what korvelin computes from exact isotherms on the
/// sweeps' fields, so that what is left is interpolation and noise.
double sweepModelEntropyChange(double t1, double t2, double b,
                               std::span<const double> fieldsOe);

/// The model plate (N = 0.1 along the field) measured on the stepped cycle
/// at 287.5 to 300 K: `applied` holds the field the magnetometer set;
/// `internal` the same rows with the field inside the plate,
/// B - N mu0 Ms m in the model's own units, m from each row's moment as
/// printed.
struct PlateExports {
  std::vector<ExportText> applied;
  std::vector<ExportText> internal;
};

PlateExports modelPlateExports();

}  // namespace prep::physics
