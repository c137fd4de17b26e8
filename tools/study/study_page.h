// The page of a finished study, index.html: one self-contained HTML file
// (inline CSS, no script, nothing from the network) that lies beside the
// files it links, so that it works from the folder, also over file://.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvelin::study {

/// One finding of prep's check on an export.
struct Finding {
  std::string severity;  ///< "problem", "warning" or "note"
  std::string code;      ///< e.g. "mass-missing"
  int line = 0;          ///< 1-based; 0: the file as a whole
  std::string message;
};

/// An export the study was made from, as prep's check saw it.
struct SourceFile {
  std::string path;  ///< as given on the command line
  int rows = 0;      ///< data rows
  std::string unreadError;  ///< why check could not read it, else ""
  std::vector<Finding> findings;
};

/// One isotherm as korvelin read it, with what convert wrote into it.
struct Isotherm {
  std::string file;         ///< the converted file korvelin read
  std::string temperature;  ///< K, as korvelin's console shows it
  int pointsRead = -1;      ///< points korvelin accepted (-1: not shown)
  int pointsKept = -1;      ///< points of the branch it kept
  std::string source;       ///< the export it came from ("" when many)
  std::string branch;       ///< convert's account of the branch kept
};

/// Everything the page shows. Texts are as read from files and programs;
/// the page escapes them.
struct StudyPage {
  std::string mass;                 ///< g, as in KORVELIN.inp
  std::vector<std::string> fields;  ///< T, as in KORVELIN.inp
  std::vector<SourceFile> sources;
  std::vector<Isotherm> isotherms;
  /// What convert said about the conversion as a whole (its notes) and
  /// what korvelin will still do oddly (its warnings), one line each.
  std::vector<std::string> conversionNotes;
  std::string table;  ///< KORVELIN.dat, as korvelin wrote it
  /// figures.csv, header record first.
  std::vector<std::vector<std::string>> figures;
  /// The report's lines on the fields together: the transition order, the
  /// universal curve and its spread, with their continuation lines.
  std::vector<std::string> collective;
  std::string korvelinPath;  ///< the korvelin that ran
  /// Every file of the study the page links to, in the folder of the page.
  struct Output {
    std::string file;
    std::string description;
    bool plot = false;  ///< an SVG shown on the page as well
  };
  std::vector<Output> outputs;
};

/// The page's HTML.
[[nodiscard]] std::string renderPage(const StudyPage& page);

/// `text` as HTML character data or attribute value: & < > " ' escaped,
/// bytes that are not UTF-8 replaced by U+FFFD, control characters other
/// than tab and line end dropped.
[[nodiscard]] std::string escapeHtml(std::string_view text);

/// `name` as a relative URL of a file in the page's folder: every byte
/// outside the unreserved set percent-encoded, so that "#", "?", "%" and
/// ":" in a name do not change what the link means.
[[nodiscard]] std::string fileUrl(std::string_view name);

/// The records of a CSV text (RFC 4180: quoted fields may hold commas,
/// quotes doubled and line ends; records end with LF or CR LF).
[[nodiscard]] std::vector<std::vector<std::string>> parseCsv(
    std::string_view text);

/// The isotherms korvelin's console log shows: file, temperature and point
/// counts per "Leyendo fichero" block, in the order read.
[[nodiscard]] std::vector<Isotherm> parseConsoleLog(std::string_view log);

}  // namespace korvelin::study
