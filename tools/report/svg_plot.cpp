/*
 * Builds each report plot as a complete SVG document held in a string. An Svg accumulates markup:
 * its constructor writes the header, title and white background, and finish() closes the root
 * element. Mapping turns data values into pixels over a range that niceScale chooses, and the draw
 * helpers use it to lay down grid, frame, ticks and axis labels. Every plot follows the same
 * order: title, data ranges, axes, then either a centred no-data message or the curves and legend.
 * Exponent and universal-curve plots go through drawLinePlot, which is driven by a LinePlot and
 * Series. The entropy and field-dependence plots lay out their own legends.
 */
#include "svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "axis_ticks.h"
#include "number_text.h"

namespace korvelin::report {
namespace {

// Colours that stay apart for the usual handful of fields; past ten the
// curves repeat them dashed.
constexpr std::array<const char*, 10> kPalette = {
    "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// Both units are placed into text without going through escaped(), so they must not hold &, < or
// >.
constexpr const char* kEntropyUnit = "J·kg⁻¹·K⁻¹";
constexpr const char* kEnergyUnit = "J·kg⁻¹";

// The plotting area inside the picture, in pixels.
constexpr double kLeft = 80.0;
constexpr double kTop = 48.0;
// The gap below the frame holds the tick labels at kBottom + 19 and the x-axis label at
// kPlotHeight - 18.
constexpr double kBottom = kPlotHeight - 62.0;

// Text for character data or an attribute value. The table's name comes
// from the command line as bytes, not text: a byte that is not UTF-8, or a
// character XML does not allow (control characters but tab, line feed and
// carriage return; U+FFFE and U+FFFF), would make the whole document
// unreadable, so each becomes the replacement character U+FFFD.
std::string escaped(const std::string& text) {
  // The apostrophe is left as it is because every attribute written in this file is double-quoted.
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    // A length of 0 marks bytes that are not a valid UTF-8 sequence; code is then unused.
    const std::size_t length = utf8SequenceAt(text, i, code);
    const bool allowed = length > 0 && (code >= 0x20 || code == '\t' ||
                                        code == '\n' || code == '\r') &&
                         code != 0xFFFE && code != 0xFFFF;
    if (!allowed) {
      out += "\uFFFD";
    } else {
      switch (code) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.append(text, i, length);
      }
    }
    // A bad byte advances by one, so the loop always moves forward and each bad byte becomes its
    // own U+FFFD. For example, "a<" followed by one invalid byte gives "a&lt;" plus one
    // replacement character.
    i += length > 0 ? length : 1;
  }
  return out;
}

// Coordinates with two decimals are far finer than a pixel and keep the
// file small.
std::string px(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string s = text;
  // %.2f always prints a decimal point for a finite value, so only fractional zeros are stripped.
  // "12.50" becomes "12.5", and "80.00" becomes "80." and then "80".
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') {
    s.pop_back();
  }
  // A small negative value such as -0.001 prints as "-0.00" and trims to "-0". It is written as
  // "0" so that it does not differ from a positive zero.
  return s == "-0" ? "0" : s;
}

// Maps data values onto one axis of the plotting area.
struct Mapping {
  AxisScale scale;
  double from = 0.0;  // pixel of scale.low
  double to = 1.0;    // pixel of scale.high
  // Linear interpolation. With low 0, high 10, from 80 and to 500, the value 5 maps to 290. The y
  // mappings pass kBottom as from and kTop as to, so larger values sit higher on the page.
  double operator()(double v) const {
    return from + (v - scale.low) / (scale.high - scale.low) * (to - from);
  }
};

class Svg {
 public:
  // Width, height and viewBox are equal, so one user unit is one pixel and all layout constants
  // are in pixels.
  Svg(const std::string& title) {
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           std::to_string(kPlotWidth) + "\" height=\"" +
           std::to_string(kPlotHeight) + "\" viewBox=\"0 0 " +
           std::to_string(kPlotWidth) + " " + std::to_string(kPlotHeight) +
           "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" "
           "font-size=\"12\">\n"
           "<title>" + escaped(title) + "</title>\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  }

  // Appended verbatim; the caller must supply well-formed, already escaped markup.
  void raw(const std::string& text) { out_ += text; }

  void line(double x1, double y1, double x2, double y2,
            const std::string& style) {
    out_ += "<line x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" +
            px(x2) + "\" y2=\"" + px(y2) + "\" " + style + "/>\n";
  }

  // text is already marked up (tspans) or escaped by the caller.
  void text(double x, double y, const std::string& anchor,
            const std::string& markup, const std::string& extra = "") {
    out_ += "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" +
            anchor + "\"" + (extra.empty() ? "" : " " + extra) + ">" + markup +
            "</text>\n";
  }

  void polyline(const std::vector<std::pair<double, double>>& points,
                const std::string& style) {
    out_ += "<polyline points=\"";
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (k > 0) {
        out_ += ' ';
      }
      out_ += px(points[k].first) + "," + px(points[k].second);
    }
    out_ += "\" fill=\"none\" " + style + "/>\n";
  }

  // Returns the finished document without changing out_.
  std::string finish() { return out_ + "</svg>\n"; }

 private:
  std::string out_;
};

// "-ΔS_M" with a lowered M, followed by `after` back on the baseline. dy
// rather than baseline-shift, which not every renderer honours; the text
// that restores the baseline is never empty, since an empty tspan's dy may
// be dropped; dx, as blanks at a tspan's start may be dropped too.
std::string entropyLabel(const std::string& after) {
  // The two dy shifts cancel, so whatever follows the label is back on the baseline.
  return "−ΔS<tspan dy=\"4\" font-size=\"10\">M</tspan><tspan dy=\"-4\" "
         "dx=\"4\">" + after + "</tspan>";
}

// Each tick gets a light grid line across the frame, a 5-pixel mark outside it and a label. The
// frame is drawn last so that its edges lie over the grid lines.
void drawGridAndFrame(Svg& svg, const Mapping& x, const Mapping& y,
                      double right) {
  for (double t : x.scale.ticks) {
    double at = x(t);
    svg.line(at, kTop, at, kBottom, "stroke=\"#e4e4e4\"");
    svg.line(at, kBottom, at, kBottom + 5, "stroke=\"black\"");
    svg.text(at, kBottom + 19, "middle", tickLabel(t, x.scale.decimals));
  }
  for (double v : y.scale.ticks) {
    double at = y(v);
    svg.line(kLeft, at, right, at, "stroke=\"#e4e4e4\"");
    svg.line(kLeft - 5, at, kLeft, at, "stroke=\"black\"");
    svg.text(kLeft - 8, at + 4, "end", tickLabel(v, y.scale.decimals));
  }
  svg.raw("<rect x=\"" + px(kLeft) + "\" y=\"" + px(kTop) + "\" width=\"" +
          px(right - kLeft) + "\" height=\"" + px(kBottom - kTop) +
          "\" fill=\"none\" stroke=\"black\"/>\n");
}

void drawTitle(Svg& svg, const std::string& title) {
  svg.text(kLeft, 28, "start", escaped(title),
           "font-size=\"15\" font-weight=\"bold\"");
}

void drawNoData(Svg& svg, double right, const std::string& why) {
  // The reason is escaped here, so callers pass plain text.
  svg.text((kLeft + right) / 2, (kTop + kBottom) / 2, "middle", escaped(why),
           "font-size=\"14\" fill=\"#555\"");
}

// The line of zero, darker than the grid, when it lies inside the frame: it
// divides a normal effect from an inverse one.
void drawZeroLine(Svg& svg, const Mapping& y, double right) {
  // When zero is exactly at an edge, the frame already marks it.
  if (y.scale.low < 0.0 && y.scale.high > 0.0) {
    svg.line(kLeft, y(0.0), right, y(0.0), "stroke=\"#555\"");
  }
}

// Grid, frame, zero line and the two axis labels (markup) of a plot whose
// legend sits right of `right`.
void drawAxes(Svg& svg, const Mapping& x, const Mapping& y, double right,
              const std::string& xLabel, const std::string& yLabel) {
  drawGridAndFrame(svg, x, y, right);
  drawZeroLine(svg, y, right);
  svg.text((kLeft + right) / 2, kPlotHeight - 18, "middle", xLabel);
  double yMiddle = (kTop + kBottom) / 2;
  // Rotated -90 degrees about its own anchor so that it reads from bottom to top beside the y
  // ticks.
  svg.text(24, yMiddle, "middle", yLabel,
           "transform=\"rotate(-90 24 " + px(yMiddle) + ")\"");
}

std::string dashFor(std::size_t k) {
  // Colours repeat every ten curves, and curves from the eleventh on are dashed. Curve 12 takes
  // palette entry 2, dashed, so it differs from curve 2. Curve 22 looks exactly like curve 12.
  return k < kPalette.size() ? "" : " stroke-dasharray=\"6 3\"";
}

// One curve of a line plot in data coordinates, broken into pieces where a
// value is missing, and its legend text (escaped).
struct Series {
  std::string label;
  // Each piece becomes its own polyline, so a missing value leaves a gap instead of a bridging
  // segment.
  std::vector<std::vector<std::pair<double, double>>> pieces;
};

// A dashed reference line across the plot at a value of x or y, labelled
// inside the frame.
struct Guide {
  bool vertical = false;
  // In x data units when vertical, in y data units otherwise.
  double at = 0.0;
  std::string label;  // markup
};

// What a line plot shows besides its curves.
struct LinePlot {
  std::string title;
  std::string xLabel;  // markup
  std::string yLabel;  // markup
  std::string legendHeading;
  std::vector<std::string> legendFooter;  // lines under the entries
  std::string noData;                     // shown when no curve has a point
  // A range the y axis always covers, so that its guides stay in view.
  double yLow = 0.0;
  double yHigh = 1.0;
  std::vector<Guide> guides;
};

std::string drawLinePlot(const LinePlot& plot,
                         const std::vector<Series>& series) {
  // 230 pixels are left for the legend, which starts 24 pixels right of the frame.
  const double right = kPlotWidth - 230.0;  // the legend takes the rest
  Svg svg(plot.title);
  drawTitle(svg, plot.title);

  // Starting from ±infinity means any single point sets the range, and having no point leaves xLow
  // > xHigh.
  double xLow = INFINITY, xHigh = -INFINITY;
  // y starts from the plot's own range, so horizontal guides never need to widen it.
  double yLow = plot.yLow, yHigh = plot.yHigh;
  for (const Series& s : series) {
    for (const auto& piece : s.pieces) {
      for (const auto& [px0, py0] : piece) {
        xLow = std::min(xLow, px0);
        xHigh = std::max(xHigh, px0);
        yLow = std::min(yLow, py0);
        yHigh = std::max(yHigh, py0);
      }
    }
  }
  bool empty = xLow > xHigh;
  for (const Guide& g : plot.guides) {
    // Vertical guides widen x only when there is data; otherwise they alone would make the range
    // and the plot would look populated.
    if (g.vertical && !empty) {
      xLow = std::min(xLow, g.at);
      xHigh = std::max(xHigh, g.at);
    }
  }
  if (empty) {
    // niceScale still needs a range, so an empty plot gets 0 to 1 with the no-data message on top.
    xLow = 0.0;
    xHigh = 1.0;
  }
  Mapping x{niceScale(xLow, xHigh), kLeft, right};
  Mapping y{niceScale(yLow, yHigh), kBottom, kTop};
  drawAxes(svg, x, y, right, plot.xLabel, plot.yLabel);
  // Axes are drawn first so that an empty plot still shows its frame and labels; guides and legend
  // are skipped.
  if (empty) {
    drawNoData(svg, right, plot.noData);
    return svg.finish();
  }
  const std::string guideStyle =
      "stroke=\"#555\" stroke-width=\"1\" stroke-dasharray=\"5 4\"";
  for (const Guide& g : plot.guides) {
    if (g.vertical) {
      svg.line(x(g.at), kTop, x(g.at), kBottom, guideStyle);
      svg.text(x(g.at) + 4, kTop + 14, "start", g.label, "fill=\"#555\"");
    } else {
      svg.line(kLeft, y(g.at), right, y(g.at), guideStyle);
      svg.text(right - 6, y(g.at) - 5, "end", g.label, "fill=\"#555\"");
    }
  }

  const double legendX = right + 24;
  svg.text(legendX, kTop + 4, "start", plot.legendHeading,
           "font-weight=\"bold\"");
  double rowY = kTop + 28;
  for (std::size_t k = 0; k < series.size(); ++k) {
    const std::string colour = kPalette[k % kPalette.size()];
    const std::string stroke = "stroke=\"" + colour + "\"" + dashFor(k);
    // Groups one series' pieces and dots together.
    svg.raw("<g>\n");
    for (const auto& piece : series[k].pieces) {
      // Series builders open a new piece after each gap and may leave the last one empty; those
      // are skipped here.
      if (piece.empty()) {
        continue;
      }
      std::vector<std::pair<double, double>> points;
      for (const auto& [px0, py0] : piece) {
        points.emplace_back(x(px0), y(py0));
      }
      svg.polyline(points, stroke + " stroke-width=\"1.8\"");
      for (const auto& [cx, cy] : points) {
        svg.raw("<circle cx=\"" + px(cx) + "\" cy=\"" + px(cy) +
                "\" r=\"2.2\" fill=\"" + colour + "\"/>\n");
      }
    }
    svg.raw("</g>\n");
    // Legend rows are 20 pixels apart, each with a 26-pixel stroke sample in the curve's style.
    svg.line(legendX, rowY - 4, legendX + 26, rowY - 4,
             stroke + " stroke-width=\"1.8\"");
    svg.text(legendX + 34, rowY, "start", series[k].label);
    rowY += 20;
  }
  // An 8-pixel gap sets the footer apart from the entries; its lines are 18 pixels apart.
  rowY += 8;
  for (const std::string& line : plot.legendFooter) {
    svg.text(legendX, rowY, "start", line);
    rowY += 18;
  }
  return svg.finish();
}

}  // namespace

std::string plotEntropyCurves(const ReportFigures& figures,
                              const std::string& tableName) {
  // Same layout as drawLinePlot, but the legend here has columns of numbers.
  const double right = kPlotWidth - 230.0;  // the legend takes the rest
  std::string title = "Magnetic entropy change, " + tableName;
  Svg svg(title);
  drawTitle(svg, title);

  // The value range starts at 0 at both ends, so the y axis always includes zero and the zero line
  // shows an inverse effect.
  double tLow = INFINITY, tHigh = -INFINITY, vLow = 0.0, vHigh = 0.0;
  for (const FieldFigures& f : figures.fields) {
    for (std::size_t k = 0; k < f.curve.size(); ++k) {
      tLow = std::min(tLow, f.curve.temperatures()[k]);
      tHigh = std::max(tHigh, f.curve.temperatures()[k]);
      vLow = std::min(vLow, f.curve.values()[k]);
      vHigh = std::max(vHigh, f.curve.values()[k]);
    }
  }
  // True only when no field has a single sample.
  bool empty = tLow > tHigh;
  if (empty) {
    tLow = 0.0;
    tHigh = 1.0;
    // vHigh is raised as well, because with no data the value range would otherwise be 0 to 0.
    vHigh = 1.0;
  }
  Mapping x{niceScale(tLow, tHigh), kLeft, right};
  Mapping y{niceScale(vLow, vHigh), kBottom, kTop};
  drawAxes(svg, x, y, right, "T (K)",
           entropyLabel(std::string("(") + kEntropyUnit + ")"));
  if (empty) {
    drawNoData(svg, right, "no values in the table");
    return svg.finish();
  }

  // The legend lists each field's peak in three right-aligned columns;
  // blanks inside a text would collapse, so each column is its own text.
  const double legendX = right + 24;
  // These are the right edges of the columns; each column's text is anchored "end" at its edge.
  const double fieldEdge = legendX + 78;
  const double peakEdge = legendX + 132;
  const double temperatureEdge = legendX + 196;
  const std::string bold = "font-weight=\"bold\"";
  svg.text(fieldEdge, kTop + 4, "end", "B (T)", bold);
  svg.text(peakEdge, kTop + 4, "end", "peak", bold);
  svg.text(temperatureEdge, kTop + 4, "end", "at T (K)", bold);
  // A smaller unit line under "peak", which is why the entries start lower than in drawLinePlot.
  svg.text(peakEdge, kTop + 17, "end", kEntropyUnit,
           "font-size=\"9\" fill=\"#555\"");
  std::size_t entry = 0;
  for (std::size_t k = 0; k < figures.fields.size(); ++k) {
    const FieldFigures& f = figures.fields[k];
    const std::string colour = kPalette[k % kPalette.size()];
    const std::string stroke = "stroke=\"" + colour + "\"" + dashFor(k);
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i < f.curve.size(); ++i) {
      points.emplace_back(x(f.curve.temperatures()[i]),
                          y(f.curve.values()[i]));
    }
    svg.raw("<g>\n");
    svg.polyline(points, stroke + " stroke-width=\"1.8\"");
    for (const auto& [px0, py0] : points) {
      svg.raw("<circle cx=\"" + px(px0) + "\" cy=\"" + px(py0) +
              "\" r=\"2.2\" fill=\"" + colour + "\"/>\n");
    }
    // The peak gets a dashed drop line in the curve's colour down to the x axis, and a larger
    // ringed dot.
    if (f.peak) {
      double peakX = x(f.peak->temperature);
      double peakY = y(f.peak->value);
      svg.line(peakX, peakY, peakX, kBottom,
               "stroke=\"" + colour +
                   "\" stroke-width=\"0.8\" stroke-dasharray=\"3 3\"");
      svg.raw("<circle cx=\"" + px(peakX) + "\" cy=\"" + px(peakY) +
              "\" r=\"5\" fill=\"" + colour +
              "\" stroke=\"black\" stroke-width=\"1.2\"/>\n");
    }
    svg.raw("</g>\n");

    // Rows start at kTop + 36 to clear the unit line at kTop + 17, and step by 20 pixels per
    // field.
    double rowY = kTop + 36 + 20.0 * static_cast<double>(entry++);
    svg.line(legendX, rowY - 4, legendX + 26, rowY - 4,
             stroke + " stroke-width=\"1.8\"");
    svg.raw("<circle cx=\"" + px(legendX + 13) + "\" cy=\"" + px(rowY - 4) +
            "\" r=\"2.2\" fill=\"" + colour + "\"/>\n");
    // A field with no peak still gets a row, but its peak columns are left blank.
    svg.text(fieldEdge, rowY, "end", escaped(fieldText(f.field)));
    if (f.peak) {
      svg.text(peakEdge, rowY, "end", fixed(f.peak->value, 3));
      svg.text(temperatureEdge, rowY, "end", fixed(f.peak->temperature, 2));
    }
  }
  // The explanatory row follows the last entry and shows the ringed marker used for peaks. It is
  // drawn whether or not any field has a peak.
  double noteY = kTop + 36 + 20.0 * static_cast<double>(entry) + 8;
  svg.raw("<circle cx=\"" + px(legendX + 13) + "\" cy=\"" + px(noteY - 4) +
          "\" r=\"5\" fill=\"#bbb\" stroke=\"black\" stroke-width=\"1.2\"/>\n");
  svg.text(legendX + 34, noteY, "start", "peak of each curve");
  return svg.finish();
}

std::string plotFieldDependence(const ReportFigures& figures,
                                const std::string& tableName) {
  // 90 pixels are left for the right-hand RCP ticks and the rotated label at kPlotWidth - 18.
  const double right = kPlotWidth - 90.0;  // the RCP axis takes the rest
  std::string title = "Peak and RCP against field, " + tableName;
  Svg svg(title);
  drawTitle(svg, title);

  struct Point {
    double field;
    double peak;
    bool hasRcp;
    double rcp;
    bool bound;
  };
  std::vector<Point> points;
  for (const FieldFigures& f : figures.fields) {
    // Only fields with both a known field value and a peak can be placed on this plot.
    if (f.field && f.peak) {
      bool hasRcp = f.halfMaximum.has_value();
      // bound marks an RCP whose half-maximum crossing is not exact; it is drawn as an open
      // square.
      points.push_back({*f.field, f.peak->value, hasRcp, f.rcp,
                        hasRcp && !f.halfMaximum->exact()});
    }
  }
  // Sorted by field so that both polylines run from left to right.
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.field < b.field; });

  // Every range starts as 0 to 1, so both axes show zero and at least 1 even for small or empty
  // data.
  double bHigh = 1.0, bLow = 0.0, peakHigh = 1.0, peakLow = 0.0,
         rcpHigh = 1.0;
  for (const Point& p : points) {
    bLow = std::min(bLow, p.field);
    bHigh = std::max(bHigh, p.field);
    peakLow = std::min(peakLow, p.peak);
    peakHigh = std::max(peakHigh, p.peak);
    if (p.hasRcp) {
      rcpHigh = std::max(rcpHigh, p.rcp);
    }
  }
  Mapping x{niceScale(bLow, bHigh), kLeft, right};
  Mapping y{niceScale(peakLow, peakHigh), kBottom, kTop};
  // The RCP axis shares the pixel span of the peak axis but has its own scale, always starting at
  // 0.
  Mapping y2{niceScale(0.0, rcpHigh), kBottom, kTop};
  drawGridAndFrame(svg, x, y, right);
  drawZeroLine(svg, y, right);
  // Only tick marks and labels on the right; the grid follows the left axis.
  for (double v : y2.scale.ticks) {
    double at = y2(v);
    svg.line(right, at, right + 5, at, "stroke=\"black\"");
    svg.text(right + 8, at + 4, "start", tickLabel(v, y2.scale.decimals));
  }

  const char* peakColour = kPalette[0];
  const char* rcpColour = kPalette[1];
  svg.text((kLeft + right) / 2, kPlotHeight - 18, "middle", "B (T)");
  double yMiddle = (kTop + kBottom) / 2;
  svg.text(24, yMiddle, "middle", "peak " + entropyLabel(std::string("(") + kEntropyUnit + ")"),
           "fill=\"" + std::string(peakColour) +
               "\" transform=\"rotate(-90 24 " + px(yMiddle) + ")\"");
  double rightLabelX = kPlotWidth - 18.0;
  svg.text(rightLabelX, yMiddle, "middle",
           std::string("RCP (") + kEnergyUnit + ")",
           "fill=\"" + std::string(rcpColour) + "\" transform=\"rotate(90 " +
               px(rightLabelX) + " " + px(yMiddle) + ")\"");
  // Both axes and labels are drawn before this check, so an empty plot still shows them.
  if (points.empty()) {
    drawNoData(svg, right, "no field with a known value and a peak");
    return svg.finish();
  }

  std::vector<std::pair<double, double>> peakLine, rcpLine;
  for (const Point& p : points) {
    peakLine.emplace_back(x(p.field), y(p.peak));
    if (p.hasRcp) {
      rcpLine.emplace_back(x(p.field), y2(p.rcp));
    }
  }
  svg.polyline(peakLine, "stroke=\"" + std::string(peakColour) +
                             "\" stroke-width=\"1.8\"");
  for (const auto& [cx, cy] : peakLine) {
    svg.raw("<circle cx=\"" + px(cx) + "\" cy=\"" + px(cy) + "\" r=\"4.5\" fill=\"" +
            peakColour + "\"/>\n");
  }
  bool anyBound = false;
  if (!rcpLine.empty()) {
    svg.polyline(rcpLine, "stroke=\"" + std::string(rcpColour) +
                              "\" stroke-width=\"1.8\"");
    // rcpLine holds only the points with an RCP, in the same order, so k advances only past those
    // points.
    std::size_t k = 0;
    for (const Point& p : points) {
      if (!p.hasRcp) {
        continue;
      }
      anyBound = anyBound || p.bound;
      auto [cx, cy] = rcpLine[k++];
      // A bound point is drawn as a white square with a coloured outline; an exact one is filled.
      svg.raw("<rect x=\"" + px(cx - 4.5) + "\" y=\"" + px(cy - 4.5) +
              "\" width=\"9\" height=\"9\" fill=\"" +
              (p.bound ? std::string("white") : std::string(rcpColour)) +
              "\" stroke=\"" + rcpColour + "\" stroke-width=\"1.5\"/>\n");
    }
  }

  // Legend in the top left corner, where both curves start low; it names
  // only the kinds of marker drawn.
  bool anyExact = false;
  for (const Point& p : points) {
    anyExact = anyExact || (p.hasRcp && !p.bound);
  }
  std::vector<std::pair<std::string, std::string>> entries;  // sample, text
  // Samples are drawn around the origin and then translated to the row. y = -4 centres them on the
  // text baseline.
  entries.emplace_back("<circle cx=\"6\" cy=\"-4\" r=\"4.5\" fill=\"" +
                           std::string(peakColour) + "\"/>",
                       "peak " + entropyLabel("(left axis)"));
  if (anyExact) {
    entries.emplace_back("<rect x=\"1.5\" y=\"-8.5\" width=\"9\" height=\"9\" "
                         "fill=\"" + std::string(rcpColour) + "\"/>",
                         "RCP (right axis)");
  }
  if (anyBound) {
    entries.emplace_back("<rect x=\"1.5\" y=\"-8.5\" width=\"9\" height=\"9\" "
                         "fill=\"white\" stroke=\"" + std::string(rcpColour) +
                             "\" stroke-width=\"1.5\"/>",
                         "RCP, lower bound: a half-maximum crossing");
    // An empty sample continues the text of the previous entry on a second line.
    entries.emplace_back("", "lies outside the data (right axis)");
  }
  double lx = kLeft + 14, ly = kTop + 20;
  // The box is wider when the long lower-bound text is shown, and its height is 10 pixels plus 18
  // per entry.
  svg.raw("<rect x=\"" + px(lx - 8) + "\" y=\"" + px(ly - 14) +
          "\" width=\"" + (anyBound ? "290" : "190") + "\" height=\"" +
          px(10.0 + 18.0 * static_cast<double>(entries.size())) +
          "\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#999\"/>\n");
  for (const auto& [sample, text] : entries) {
    if (!sample.empty()) {
      svg.raw("<g transform=\"translate(" + px(lx) + " " + px(ly) + ")\">" +
              sample + "</g>\n");
    }
    svg.text(lx + 18, ly, "start", text);
    ly += 18;
  }
  return svg.finish();
}

std::string plotExponents(const ReportFigures& figures,
                          const std::string& tableName) {
  LinePlot plot;
  plot.title = "Field exponent n(T), " + tableName;
  plot.xLabel = "T (K)";
  plot.yLabel = "n = d ln|ΔS<tspan dy=\"4\" font-size=\"10\">M</tspan>"
                "<tspan dy=\"-4\">| / d ln B</tspan>";
  plot.legendHeading = "B (T)";
  plot.noData = "n cannot be formed at any row";
  // n = 1 (far below the transition) and n = 2 (far above it, and the edge
  // of first order) are the marks a reader looks for; keep both in view.
  plot.yLow = 0.0;
  plot.yHigh = 2.5;
  // Horizontal guides; yLow and yHigh already keep both of them in range.
  plot.guides = {{false, 1.0, "n = 1"}, {false, 2.0, "n = 2"}};
  std::vector<Series> series;
  for (const FieldFigures& f : figures.fields) {
    if (!f.exponents) {
      continue;
    }
    const ExponentCurve& n = *f.exponents;
    Series s;
    // The label names the field and the lower field that n was formed against.
    s.label = escaped(fieldText(f.field) + " (vs " + fieldText(n.lowerField) +
                      ")");
    // A missing value starts a new piece only if the current one has points. Values [1.1, none,
    // none, 1.3] give pieces [[1.1], [1.3]], and a trailing gap leaves an empty piece for
    // drawLinePlot to skip.
    s.pieces.emplace_back();
    for (std::size_t k = 0; k < n.temperatures.size(); ++k) {
      if (n.values[k]) {
        s.pieces.back().emplace_back(n.temperatures[k], *n.values[k]);
      } else if (!s.pieces.back().empty()) {
        s.pieces.emplace_back();
      }
    }
    series.push_back(std::move(s));
  }
  return drawLinePlot(plot, series);
}

std::string plotUniversalCurve(const UniversalCollapse& collapse,
                               const ReportFigures& figures,
                               const std::string& tableName) {
  const std::string level = widthText(collapse.level);
  LinePlot plot;
  plot.title = "Universal curve at level " + level + ", " + tableName;
  plot.xLabel = "θ";
  plot.yLabel = entropyLabel(" / peak");
  plot.legendHeading = "B (T)";
  plot.noData = "no field with a peak";
  plot.yLow = 0.0;
  plot.yHigh = 1.0;
  // Vertical guides at θ = ±1 and a horizontal one at the collapse level; y already covers 0 to 1.
  plot.guides = {{true, -1.0, "θ = −1"},
                 {true, 1.0, "θ = 1"},
                 {false, collapse.level, "level " + level}};
  std::vector<Series> series;
  bool anyLeftOut = false;
  for (const UniversalCurve& u : collapse.curves) {
    // Curves with no ratios get no legend entry.
    if (u.ratios.empty()) {
      continue;
    }
    Series s;
    // u.column indexes figures.fields, which supplies the field for the label.
    s.label = escaped(fieldText(figures.fields[u.column].field));
    // Any gap marks the label with " *" and adds a footnote explaining the mark.
    if (u.gap != UniversalGap::kNone) {
      s.label += " *";
      anyLeftOut = true;
    }
    s.pieces.emplace_back();
    for (std::size_t k = 0; k < u.ratios.size(); ++k) {
      if (u.thetas[k]) {
        s.pieces.back().emplace_back(*u.thetas[k], u.ratios[k]);
      } else if (!s.pieces.back().empty()) {
        s.pieces.emplace_back();
      }
    }
    series.push_back(std::move(s));
  }
  // The footer's lines are split by hand because SVG text does not wrap. The no-spread message
  // continues over the next two pushes.
  plot.legendFooter.push_back(
      collapse.spread ? "spread " + fixed(*collapse.spread, 3) +
                            " (θ from −1 to 1)"
                      : "no spread: fewer than two");
  if (!collapse.spread) {
    plot.legendFooter.push_back("fields reach the level on");
    plot.legendFooter.push_back("both sides");
  }
  if (anyLeftOut) {
    plot.legendFooter.push_back("* not in the spread: stays");
    plot.legendFooter.push_back("above the level on a side");
  }
  return drawLinePlot(plot, series);
}

}  // namespace korvelin::report
