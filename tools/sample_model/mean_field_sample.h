// The sample behind all synthetic data of the project: a gadolinium-like
// ferromagnetic plate near its Curie point, in the Weiss mean-field model
// with a Brillouin function,
//   m = B_J(x),  x = g J muB B_int / (kB T) + 3 J / (J + 1) (T_C / T) m,
//   B_int = B_applied - N mu0 Ms m,
// where m = M / Ms is the reduced magnetisation. Below T_C the demagnetising
// term gives the linear initial rise of a multi-domain plate: while the
// applied field is smaller than N mu0 Ms m_s, the domains arrange for
// B_int = 0 and m = B_applied / (N mu0 Ms).
//
// The results are the same bits with every conforming compiler and library:
// see mean_field_sample.cpp.
#pragma once

namespace korvelin::sample {

inline constexpr double kSpinJ = 3.5;
inline constexpr double kLandeG = 2.0;
inline constexpr double kCurieTemperature = 294.0;   // K
inline constexpr double kSaturationPerGram = 268.0;  // emu/g at 0 K
inline constexpr double kDensity = 7.90;             // g/cm3
/// SI demagnetising factor of a thin plate with the field in its plane.
inline constexpr double kDemagnetisingFactor = 0.1;
/// Mass in grams of the plate every data set measures.
inline constexpr double kSampleMass = 0.0123;

/// Reduced spontaneous magnetisation M_s(T) / M_s(0) of one domain at t
/// kelvin (t > 0): 0 at and above the Curie point.
double spontaneousMagnetisation(double t);

/// Reduced net magnetisation M / Ms of the plate at an applied field of b
/// tesla (either sign; odd in b) and t kelvin (t > 0).
double reducedMagnetisation(double b, double t);

/// Moment in emu of the sample at an applied field in oersted and a
/// temperature in kelvin.
double sampleMoment(double fieldOe, double t);

}  // namespace korvelin::sample
