#pragma once

#include <string>

#include "figures.h"
#include "scaling.h"

namespace korvelin::report {

/// Size of every plot in CSS pixels; the SVG's width and height.
inline constexpr int kPlotWidth = 820;
inline constexpr int kPlotHeight = 500;

/// -ΔS_M against temperature, one curve per target field through the rows
/// that hold a value, each peak marked and dropped to the temperature axis,
/// the legend giving each field's peak. A standalone SVG document.
[[nodiscard]] std::string plotEntropyCurves(const ReportFigures& figures,
                                            const std::string& tableName);

/// The peak (left axis) and RCP (right axis) against the target field; an
/// RCP that is only a lower bound is drawn as an open marker. Fields the
/// heading hides are left out. A standalone SVG document.
[[nodiscard]] std::string plotFieldDependence(const ReportFigures& figures,
                                              const std::string& tableName);

/// n(T) of every field that has a lower one, one curve per field, broken
/// where n cannot be formed; n = 1 and n = 2 marked. A standalone SVG
/// document.
[[nodiscard]] std::string plotExponents(const ReportFigures& figures,
                                        const std::string& tableName);

/// The universal curve: -dS_M / peak against theta, every field on one
/// axis, theta = -1 and 1 and the level marked; fields left out of the
/// spread say so in the legend, which also gives the spread. A standalone
/// SVG document.
[[nodiscard]] std::string plotUniversalCurve(const UniversalCollapse& collapse,
                                             const ReportFigures& figures,
                                             const std::string& tableName);

}  // namespace korvelin::report
