/*
 * Builds the study's single HTML page from what the other steps left behind, and parses the inputs
 * that page needs. parseCsv turns figures.csv into records, parseConsoleLog pulls one Isotherm per
 * file that korvelin read out of its console log, and renderPage strings the section writers
 * together in a fixed order into one string. Every piece of outside text passes through escapeHtml
 * and every linked file name through fileUrl, so the page carries its own style and refers only to
 * files beside it. The section writers share nothing but the StudyPage they read and the html
 * string they append to.
 */
#include "study_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace korvelin::study {

namespace {

// Inline, so that the page needs nothing beside it but the files it links.
constexpr std::string_view kStyle = R"(
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; margin: 1.5em auto; max-width: 1100px; padding: 0 1em; color: #1a1a1a; background: #fff; line-height: 1.4; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.25em; border-bottom: 2px solid #2c5d8f; padding-bottom: 0.15em; margin-top: 1.6em; color: #2c5d8f; }
h3 { font-size: 1.05em; margin-bottom: 0.3em; }
nav { background: #eef3f8; padding: 0.5em 0.8em; border-radius: 4px; }
nav a { margin-right: 1em; }
details { margin: 0.8em 0; }
summary { cursor: pointer; }
table { border-collapse: collapse; margin: 0.5em 0; font-size: 0.9em; }
th, td { border: 1px solid #c8d3de; padding: 0.2em 0.55em; text-align: left; vertical-align: top; }
th { background: #e3ebf3; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.peak { background: #ffe9b3; font-weight: bold; }
.scroll { overflow-x: auto; }
.problem { color: #a30000; font-weight: bold; }
.warning { color: #8a5a00; }
.note { color: #355e3b; }
.bound { color: #555; font-style: italic; }
pre { background: #f6f8fa; padding: 0.6em; overflow-x: auto; font-size: 0.85em; }
figure { margin: 1em 0; }
figure img { max-width: 100%; height: auto; border: 1px solid #c8d3de; }
figcaption { font-size: 0.9em; color: #333; }
.glance { background: #fff7e0; border-left: 4px solid #e0a800; padding: 0.5em 0.8em; }
footer { margin-top: 2em; font-size: 0.8em; color: #555; }
)";

std::string escape(std::string_view text) { return escapeHtml(text); }

// Parses a korvelin number and returns nullopt for anything that is not one complete finite value.
// Leading blanks are skipped, trailing text of any kind fails, and "inf" or "nan" parse but are
// rejected by the finiteness test. A lone "-" or a leading '+' also fails.
std::optional<double> number(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') {
    ++start;
  }
  text.remove_prefix(start);
  if (text.empty()) {
    return std::nullopt;
  }
  // from_chars takes no '+' and needs a digit before the point, which
  // korvelin leaves out (".899", "-.457").
  std::string normal(text);
  // Examples of the repair: ".899" becomes "0.899" and "-.457" becomes "-0.457"; "-" alone is left
  // as it is and fails in from_chars.
  if (normal[0] == '.') {
    normal.insert(0, "0");
  } else if (normal.size() > 1 && normal[0] == '-' && normal[1] == '.') {
    normal.insert(1, "0");
  }
  double value = 0.0;
  const auto [stop, error] =
      std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error != std::errc() || stop != normal.data() + normal.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Splits on runs of spaces and tabs, so leading, trailing and repeated blanks give no empty words;
// a blank line gives an empty vector.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
      ++at;
    }
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
      ++at;
    }
    if (at > start) {
      out.emplace_back(line.substr(start, at - start));
    }
  }
  return out;
}

// Splits on '\n' and drops one trailing '\r' from each line. A final newline adds no empty last
// line, but blank lines inside are kept: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// The target is percent-encoded for the href and the label HTML-escaped, so a name with spaces or
// '&' works in both places.
std::string link(const std::string& file, const std::string& label) {
  return "<a href=\"" + fileUrl(file) + "\">" + escape(label) + "</a>";
}

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Counts of a file's findings by severity: "1 problem, 2 warnings".
std::string findingCounts(const SourceFile& source) {
  std::map<std::string, int> counts;
  for (const Finding& f : source.findings) {
    ++counts[f.severity];
  }
  std::string out;
  for (const char* severity : {"problem", "warning", "note"}) {
    const int n = counts[severity];
    if (n == 0) {
      continue;
    }
    out += (out.empty() ? "" : ", ") + std::string("<span class=\"") +
           severity + "\">" + std::to_string(n) + " " + severity +
           (n == 1 ? "" : "s") + "</span>";
  }
  return out.empty() ? "none" : out;
}

// Only '/' separates; a path without one is returned whole.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void sampleSection(const StudyPage& page, std::string& html) {
  html += "<section id=\"sample\">\n<h2>Sample</h2>\n<table>\n";
  html += "<tr><th>mass</th><td>" + escape(page.mass) + " g</td></tr>\n";
  std::string fields;
  for (const std::string& b : page.fields) {
    fields += (fields.empty() ? "" : ", ") + escape(b);
  }
  html += "<tr><th>target fields</th><td>" + fields + " T</td></tr>\n";
  html += "<tr><th>isotherms</th><td>" + std::to_string(page.isotherms.size()) +
          "</td></tr>\n</table>\n";

  // A long list is folded away; details needs no script to open.
  html += std::string("<details") + (page.sources.size() <= 5 ? " open" : "") +
          "><summary><b>Source files</b> (" +
          std::to_string(page.sources.size()) +
          ")</summary>\n<div class=\"scroll\"><table>\n"
          "<tr><th>export</th><th class=\"num\">data rows</th>"
          "<th>findings of korvelin-prep check</th></tr>\n";
  for (std::size_t i = 0; i < page.sources.size(); ++i) {
    const SourceFile& s = page.sources[i];
    // The ids source-1, source-2 and so on count from one in the order of page.sources;
    // isothermSection links to the same ids, so both must keep this numbering.
    html += "<tr id=\"source-" + std::to_string(i + 1) + "\"><td>" +
            escape(s.path) + "</td><td class=\"num\">" +
            (s.unreadError.empty() ? std::to_string(s.rows) : "-") +
            "</td><td>" +
            (s.unreadError.empty()
                 ? findingCounts(s)
                 : "<span class=\"problem\">not read: " +
                       escape(s.unreadError) + "</span>") +
            "</td></tr>\n";
  }
  html += "</table></div>\n</details>\n";

  // The same finding on many exports (a mass missing from every one) is
  // listed once, with the exports it concerns.
  struct Group {
    const Finding* finding;
    std::vector<std::string> where;
  };
  std::vector<Group> groups;
  for (const SourceFile& s : page.sources) {
    for (const Finding& f : s.findings) {
      // The location names the export by its last path part, with the line number only when the
      // finding has a positive line.
      const std::string where =
          baseName(s.path) +
          (f.line > 0 ? " line " + std::to_string(f.line) : "");
      // Findings are the same when severity, code and message all match; the line is ignored, so
      // one finding on three lines of one export shows up as three locations of one entry.
      auto same = [&f](const Group& g) {
        return g.finding->severity == f.severity &&
               g.finding->code == f.code && g.finding->message == f.message;
      };
      // A linear search keeps the groups in the order their first finding appears.
      auto found = std::find_if(groups.begin(), groups.end(), same);
      if (found == groups.end()) {
        groups.push_back({&f, {where}});
      } else {
        found->where.push_back(where);
      }
    }
  }
  html += "<h3 id=\"findings\">Findings</h3>\n";
  if (groups.empty()) {
    html += "<p>korvelin-prep check found nothing to report.</p>\n";
  } else {
    html += "<ul>\n";
    for (const Group& g : groups) {
      std::string where;
      for (const std::string& w : g.where) {
        where += (where.empty() ? "" : ", ") + escape(w);
      }
      html += "<li><span class=\"" + escape(g.finding->severity) + "\">" +
              escape(g.finding->severity) + "</span>: " +
              escape(g.finding->message) + " [" + escape(g.finding->code) +
              "] <small>(" + where + ")</small></li>\n";
    }
    html += "</ul>\n";
  }
  if (!page.conversionNotes.empty()) {
    html += "<h3>Conversion</h3>\n<ul>\n";
    for (const std::string& note : page.conversionNotes) {
      html += "<li>" + escape(note) + "</li>\n";
    }
    html += "</ul>\n";
  }
  html += "</section>\n";
}

void isothermSection(const StudyPage& page, std::string& html) {
  html += "<section id=\"isotherms\">\n<h2>Isotherms</h2>\n"
          "<p>As korvelin read them (console.log): the points it accepted "
          "and the points of the branch it kept.</p>\n"
          "<div class=\"scroll\"><table>\n<tr><th class=\"num\">T (K)</th>"
          "<th>file</th><th class=\"num\">points</th>"
          "<th class=\"num\">branch</th><th>branch kept</th>"
          "<th>export</th><th>findings</th></tr>\n";
  for (const Isotherm& iso : page.isotherms) {
    std::string findings = "-";
    // Isotherms read off temperature sweeps come from every export.
    const std::string source =
        iso.source.empty() ? std::string("all")
                           : "<span title=\"" + escape(iso.source) + "\">" +
                                 escape(baseName(iso.source)) + "</span>";
    // The loop does not stop at a match, so if two sources share a path the link goes to the last
    // of them; without a match the cell stays "-".
    for (std::size_t i = 0; i < page.sources.size(); ++i) {
      if (page.sources[i].path == iso.source) {
        const std::string anchor = "#source-" + std::to_string(i + 1);
        findings = "<a href=\"" + anchor + "\">" +
                   findingCounts(page.sources[i]) + "</a>";
      }
    }
    html += "<tr><td class=\"num\">" + escape(iso.temperature) + "</td><td>" +
            link(iso.file, iso.file) + "</td><td class=\"num\">" +
            (iso.pointsRead >= 0 ? std::to_string(iso.pointsRead) : "-") +
            "</td><td class=\"num\">" +
            (iso.pointsKept >= 0 ? std::to_string(iso.pointsKept) : "-") +
            "</td><td>" + escape(iso.branch) + "</td><td>" + source +
            "</td><td>" + findings + "</td></tr>\n";
  }
  html += "</table></div>\n</section>\n";
}

void tableSection(const StudyPage& page, std::string& html) {
  html += "<section id=\"table\">\n<h2>Result table</h2>\n<p>" +
          link("KORVELIN.dat", "KORVELIN.dat") +
          ": &minus;&Delta;S<sub>M</sub> in J&middot;kg<sup>&minus;1</sup>"
          "&middot;K<sup>&minus;1</sup>, one row per pair of neighbouring "
          "temperatures (their mean, K), one column per target field (T); "
          "the largest magnitude of each column is marked.</p>\n";
  std::vector<std::vector<std::string>> rows;
  // The first non-blank line is the header; blank lines are dropped, so row indices below count
  // only lines with cells.
  for (std::string_view line : lines(page.table)) {
    std::vector<std::string> cells = words(line);
    if (!cells.empty()) {
      rows.push_back(std::move(cells));
    }
  }
  if (rows.empty()) {
    html += "<p>The table is empty.</p>\n</section>\n";
    return;
  }
  // The row of each column's extremum, by magnitude as the report takes it.
  std::vector<std::size_t> peakRow(rows[0].size(), 0);
  // Starting at -1 lets any parsed value, even 0, become the peak; strict '>' keeps the earliest
  // row on a tie. Example: a column holding -2.1, 3.0, -4.5 ends with peak 4.5 at row 3, which is
  // then marked.
  std::vector<double> peak(rows[0].size(), -1.0);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // Cells past the header's width take part in no peak and are never marked.
    for (std::size_t c = 1; c < rows[r].size() && c < peak.size(); ++c) {
      if (const std::optional<double> v = number(rows[r][c]);
          v && std::fabs(*v) > peak[c]) {
        peak[c] = std::fabs(*v);
        peakRow[c] = r;
      }
    }
  }
  html += "<div class=\"scroll\"><table>\n<tr>";
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    html += "<th class=\"num\">" +
            escape(c == 0 ? "T (K) / B (T)" : rows[0][c]) + "</th>";
  }
  html += "</tr>\n";
  for (std::size_t r = 1; r < rows.size(); ++r) {
    html += "<tr>";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // A column with no numeric cell keeps peakRow 0, the header row, so no data row is marked in
      // it.
      const bool marked = c > 0 && c < peakRow.size() && peakRow[c] == r;
      html += std::string("<td class=\"num") + (marked ? " peak" : "") +
              "\">" + escape(rows[r][c]) + "</td>";
    }
    html += "</tr>\n";
  }
  html += "</table></div>\n</section>\n";
}

// The columns of figures.csv the page shows, with their headings and
// decimals; the CSV (linked) has them all at full precision.
struct FigureColumn {
  const char* csvHeader;
  const char* heading;
  int decimals;
  bool bounded;   // a lower bound when the width column says so
  bool crossing;  // empty when the crossing lies outside the data
};

constexpr FigureColumn kFigureColumns[] = {
    {"B (T)", "B<br>T", 2, false, false},
    {"peak (J·kg⁻¹·K⁻¹)", "peak<br>J·kg⁻¹·K⁻¹", 3, false, false},
    {"T_peak (K)", "T<sub>peak</sub><br>K", 3, false, false},
    {"T_half_cold (K)", "T<sub>half</sub> cold<br>K", 3, false, true},
    {"T_half_hot (K)", "T<sub>half</sub> hot<br>K", 3, false, true},
    {"FWHM (K)", "FWHM<br>K", 3, true, false},
    {"RCP (J·kg⁻¹)", "RCP<br>J·kg⁻¹", 2, true, false},
    {"RC (J·kg⁻¹)", "RC<br>J·kg⁻¹", 2, true, false},
    {"TEC(3 K) (J·kg⁻¹·K⁻¹)", "TEC(3 K)<br>J·kg⁻¹·K⁻¹", 3, false, false},
    {"TEC(10 K) (J·kg⁻¹·K⁻¹)", "TEC(10 K)<br>J·kg⁻¹·K⁻¹", 3, false, false},
    {"n", "n<br>1", 3, false, false},
};

void figuresSection(const StudyPage& page, std::string& html) {
  html += "<section id=\"figures\">\n<h2>Figures of merit</h2>\n<p>From " +
          link("figures.csv", "figures.csv") + " (full precision there) and " +
          link("summary.txt", "summary.txt") +
          ", which explains each figure. A crossing outside the data is "
          "shown as &ldquo;outside&rdquo;; FWHM, RCP and RC are then lower "
          "bounds (&ge;).</p>\n";
  if (page.figures.empty()) {
    html += "</section>\n";
    return;
  }
  const std::vector<std::string>& header = page.figures[0];
  // Returns the index of an exact heading match in the CSV header, or -1 when the heading is
  // absent.
  auto columnOf = [&header](std::string_view name) -> int {
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  const int width = columnOf("width");
  html += "<div class=\"scroll\"><table>\n<tr>";
  for (const FigureColumn& column : kFigureColumns) {
    // The same test decides header cells and row cells, which keeps every row aligned with the
    // header when some columns are missing from the CSV.
    if (columnOf(column.csvHeader) >= 0) {
      html += std::string("<th class=\"num\">") + column.heading + "</th>";
    }
  }
  html += "</tr>\n";
  for (std::size_t r = 1; r < page.figures.size(); ++r) {
    const std::vector<std::string>& record = page.figures[r];
    // A record counts as a lower bound when its width cell begins with "lower bound"; a missing
    // width column or a short record gives false.
    const bool lowerBound =
        width >= 0 && static_cast<std::size_t>(width) < record.size() &&
        record[static_cast<std::size_t>(width)].rfind("lower bound", 0) == 0;
    html += "<tr>";
    for (const FigureColumn& column : kFigureColumns) {
      const int at = columnOf(column.csvHeader);
      if (at < 0) {
        continue;
      }
      // A record shorter than the header reads as empty cells.
      const std::string cell = static_cast<std::size_t>(at) < record.size()
                                   ? record[static_cast<std::size_t>(at)]
                                   : std::string();
      std::string shown;
      // A number is rounded to the column's decimals and, in a bounded column of a lower-bound
      // record, gets a "≥" prefix; an empty cell reads "outside" for a crossing column and a dash
      // otherwise; other text is shown escaped as it stands.
      if (const std::optional<double> v = number(cell)) {
        shown = (column.bounded && lowerBound ? "&ge;" : "") +
                fixed(*v, column.decimals);
      } else if (cell.empty()) {
        shown = column.crossing ? "<span class=\"bound\">outside</span>"
                                : "&ndash;";
      } else {
        shown = escape(cell);
      }
      html += "<td class=\"num\">" + shown + "</td>";
    }
    html += "</tr>\n";
  }
  html += "</table></div>\n</section>\n";
}

void orderSection(const StudyPage& page, std::string& html) {
  html += "<section id=\"order\">\n<h2>Transition order and spread</h2>\n";
  if (page.collective.empty()) {
    html += "<p>The report gave none.</p>\n";
  } else {
    // The report's lines are kept as written in a pre block, escaped one by one.
    html += "<pre>";
    for (const std::string& line : page.collective) {
      html += escape(line) + "\n";
    }
    html += "</pre>\n";
  }
  html += "<p>The field exponent and the universal curve are in " +
          link("exponent.csv", "exponent.csv") + " and " +
          link("universal.csv", "universal.csv") + "; " +
          link("summary.txt", "summary.txt") +
          " says how both are judged.</p>\n</section>\n";
}

void plotSection(const StudyPage& page, std::string& html) {
  html += "<section id=\"plots\">\n<h2>Plots</h2>\n";
  for (const StudyPage::Output& output : page.outputs) {
    // Only outputs flagged as plots become figures; every output, plot or not, is listed in
    // fileSection.
    if (!output.plot) {
      continue;
    }
    const std::string url = fileUrl(output.file);
    html += "<figure><a href=\"" + url + "\"><img src=\"" + url +
            "\" width=\"820\" height=\"500\" alt=\"" +
            escape(output.description) + "\"></a>\n<figcaption>" +
            escape(output.description) + ": " + link(output.file, output.file) +
            "</figcaption></figure>\n";
  }
  html += "</section>\n";
}

void fileSection(const StudyPage& page, std::string& html) {
  html += "<section id=\"files\">\n<h2>Files of the study</h2>\n<ul>\n";
  for (const StudyPage::Output& output : page.outputs) {
    html += "<li>" + link(output.file, output.file) + ": " +
            escape(output.description) + "</li>\n";
  }
  html += "<li>the isotherm files korvelin read, linked in "
          "<a href=\"#isotherms\">Isotherms</a></li>\n</ul>\n</section>\n";
}

// Whether the bytes from `at` start a UTF-8 sequence of the given length
// that is well formed (no overlong form, no surrogate, at most U+10FFFF).
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[at + k]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0, 0xC1, 0xF5 and above, and continuation bytes 0x80 to 0xBF are never lead bytes, so they
  // fall to the final else and give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed ranges of the second byte do the work: after 0xE0 it must be 0xA0 or more (no
    // overlong form), after 0xED at most 0x9F (no surrogate), after 0xF0 at least 0x90, after 0xF4
    // at most 0x8F (nothing past U+10FFFF).
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The bound is checked first so that byte(1) and the later bytes are only read when the whole
  // sequence lies inside text.
  if (at + length > text.size() || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// One line of the main results: the largest peak of the figures, the
// transition order and the universal curve's spread, each as the report
// gives it.
std::string glance(const StudyPage& page) {
  std::string out;
  if (page.figures.size() > 1) {
    const std::vector<std::string>& header = page.figures[0];
    // A heading that is not found gives header.size(), which fails every later "< size()" test.
    auto at = [&header](std::string_view name) {
      return static_cast<std::size_t>(
          std::find(header.begin(), header.end(), name) - header.begin());
    };
    const std::size_t b = at("B (T)");
    const std::size_t peak = at("peak (J·kg⁻¹·K⁻¹)");
    const std::size_t t = at("T_peak (K)");
    const std::vector<std::string>* best = nullptr;
    double largest = -1.0;
    // The row with the largest peak magnitude wins, the earliest on a tie.
    for (std::size_t r = 1; r < page.figures.size(); ++r) {
      const std::vector<std::string>& record = page.figures[r];
      if (peak < record.size()) {
        if (const std::optional<double> v = number(record[peak]);
            v && std::fabs(*v) > largest) {
          largest = std::fabs(*v);
          best = &record;
        }
      }
    }
    // The peak sentence is written only when that row also has numeric field and temperature
    // cells; otherwise it is left out without trying another row.
    if (best != nullptr && b < best->size() && t < best->size()) {
      const std::optional<double> vb = number((*best)[b]);
      const std::optional<double> vp = number((*best)[peak]);
      const std::optional<double> vt = number((*best)[t]);
      if (vb && vp && vt) {
        out += "<b>largest &minus;&Delta;S<sub>M</sub></b> " + fixed(*vp, 3) +
               " J&middot;kg<sup>&minus;1</sup>&middot;K<sup>&minus;1</sup> "
               "at " +
               fixed(*vt, 3) + " K and " + fixed(*vb, 2) + " T";
      }
    }
  }
  for (const std::string& line : page.collective) {
    for (std::string_view key : {"transition order: ", "universal curve: "}) {
      if (line.rfind(key, 0) != 0) {
        continue;
      }
      // The value is cut before " (" and the key loses its ": ", so a line "transition order:
      // second (n = 0.64)" gives "transition order" in bold followed by ": second".
      std::string value = line.substr(key.size());
      value = value.substr(0, value.find(" ("));
      key.remove_suffix(2);
      out += std::string(out.empty() ? "" : " &middot; ") + "<b>" +
             std::string(key) + "</b>: " + escape(value);
    }
  }
  // An empty result stays empty, so a page without figures or collective lines gets no empty
  // glance paragraph.
  return out.empty() ? out : "<p class=\"glance\">" + out + "</p>\n";
}

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // Valid multibyte sequences are copied whole; each byte that starts no valid sequence is
    // replaced on its own by one fixed three-byte sequence, so the output is always well-formed
    // UTF-8.
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text, at);
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++at;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    // Both quote characters are escaped, so the result can go inside attribute values quoted
    // either way.
    case '\'': out += "&#39;"; break;
    case '\t':
    case '\n': out += static_cast<char>(c); break;
    default:
      // Other ASCII control characters, carriage return and DEL are dropped rather than escaped.
      if (c >= 0x20 && c != 0x7F) {
        out += static_cast<char>(c);
      }
      break;
    }
    ++at;
  }
  return out;
}

// Every byte outside letters, digits and "-._~" is percent-encoded, '/' included, so a name with a
// folder becomes a single path segment. Example: "a b.png" gives "./a%20b.png", and each byte of a
// multibyte character is encoded on its own. An empty name gives "./".
std::string fileUrl(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // "./" keeps a name such as "c:x" from reading as a scheme.
  out += "./";
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::vector<std::vector<std::string>> parseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  // Needed so that a record whose only field is empty but was written ("" or a lone comma) is
  // still kept, while a truly blank line is skipped.
  bool any = false;  // the record has begun
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote, and commas and line ends are part of
      // the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    // A quote anywhere outside quotes opens a quoted stretch, even in the middle of a field; the
    // text before and after it joins the same field.
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      // "\r\n", "\n" and a lone "\r" all end a record.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
      if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
      }
      field.clear();
      record.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // The last record is kept even when the text does not end with a line break.
  if (any || !field.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<Isotherm> parseConsoleLog(std::string_view log) {
  std::vector<Isotherm> isotherms;
  auto after = [](std::string_view line, std::string_view prefix)
      -> std::optional<std::string_view> {
    if (line.substr(0, prefix.size()) != prefix) {
      return std::nullopt;
    }
    return line.substr(prefix.size());
  };
  // Takes the last word as an integer; -1 stays when the text has no words or the last word does
  // not start with a digit or '-', since from_chars leaves value untouched on failure.
  auto count = [](std::string_view text) {
    const std::vector<std::string> w = words(text);
    int value = -1;
    if (!w.empty()) {
      const std::string& last = w.back();
      std::from_chars(last.data(), last.data() + last.size(), value);
    }
    return value;
  };
  for (std::string_view line : lines(log)) {
    // A file line starts a new isotherm; the lines after it fill in that isotherm until the next
    // file line.
    if (auto name = after(line, "Leyendo fichero: ")) {
      // The name is padded with blanks to 50 characters.
      std::string_view trimmed = *name;
      while (!trimmed.empty() && trimmed.back() == ' ') {
        trimmed.remove_suffix(1);
      }
      Isotherm iso;
      iso.file = std::string(trimmed);
      isotherms.push_back(iso);
    } else if (isotherms.empty()) {
      continue;
    } else if (auto t = after(line, "Temperatura:")) {
      const std::vector<std::string> w = words(*t);
      // Only the first word after the prefix is kept, as text, so the temperature appears on the
      // page exactly as korvelin printed it.
      isotherms.back().temperature = w.empty() ? "" : w[0];
    } else if (auto total = after(line, "No puntos totales:")) {
      isotherms.back().pointsRead = count(*total);
    } else if (auto kept = after(line, "No de puntos para T =")) {
      isotherms.back().pointsKept = count(*kept);
    }
  }
  return isotherms;
}

// The title and the opening sentence take the isotherm count from the parsed console log and the
// export count from page.sources; the word "export" is singular only for exactly one.
std::string renderPage(const StudyPage& page) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<title>Magnetocaloric study: " +
      std::to_string(page.isotherms.size()) + " isotherms, " +
      escape(page.mass) + " g</title>\n<style>" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n<h1>Magnetocaloric study</h1>\n<p>"
      "&minus;&Delta;S<sub>M</sub>(T, B) of a sample of " +
      escape(page.mass) + " g from " + std::to_string(page.isotherms.size()) +
      " isotherms and " + std::to_string(page.sources.size()) +
      (page.sources.size() == 1 ? " export" : " exports") +
      ", converted by korvelin-prep, computed by korvelin and summed up by "
      "korvelin-report.</p>\n" +
      glance(page) +
      "<nav><a href=\"#sample\">Sample</a><a href=\"#figures\">Figures of "
      "merit</a><a href=\"#order\">Transition order</a><a href=\"#plots\">"
      "Plots</a><a href=\"#table\">Result table</a><a href=\"#isotherms\">"
      "Isotherms</a><a href=\"#files\">Files</a></nav>\n";
  // The results first; the long per-isotherm and per-file tables after.
  sampleSection(page, html);
  figuresSection(page, html);
  orderSection(page, html);
  plotSection(page, html);
  tableSection(page, html);
  isothermSection(page, html);
  fileSection(page, html);
  // The korvelin path is escaped like all other outside text.
  html += "<footer>korvelin run: " + escape(page.korvelinPath) +
          " (standard input from the null device; its console is in " +
          link("console.log", "console.log") + ").</footer>\n</body>\n</html>\n";
  return html;
}

}  // namespace korvelin::study
