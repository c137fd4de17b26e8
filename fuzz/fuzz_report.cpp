// Fuzz target: a whole run of korvelin-report, in-process, on files held in
// memory.
//
// The input is split into parts at every line that starts with "--- ". The
// first part is the command line, one argument per line (an argument ends
// at a NUL byte, as it would in argv). Each later part starts with a header
// line, "--- NAME" and optionally a tab and flags, and its bytes are the
// file NAME of the folder the program runs in. Flags: "d" a folder, "r" a
// file that may only be read, "w" one that may only be written. The part
// "<faults>" holds letters: "o" standard output cannot be flushed, "f" the
// disk is full (every write fails after emptying its file). Names are taken
// as a file system takes them: "./a", "a" and "b/../a" are one file; a name
// above the folder cannot be read or written.
//
// Checked after every run: the exit status is 2 exactly when the command
// line is refused (also when an output is, by the folder's reading of the
// names, the table, the control file or another output), with the usage
// message and nothing else, and 0 or 1 otherwise; standard error holds
// whole lines only, each a warning or an error that names the file
// (TABLE:LINE:COLUMN, CONTROL, or "cannot read 'NAME'" / "cannot write
// 'NAME'"), and what it says besides the names is valid UTF-8 without
// control characters; status 1 has an error and status 0 none. The summary
// on standard output is valid UTF-8 (when the names are), lines ended by
// LF, its figure lines all of one width, and no NaN or infinity where a
// number is printed. Each CSV is RFC 4180 with CR LF record ends, the
// documented header, one column count throughout and numbers that parse as
// finite values where numbers belong. Each SVG is a well-formed XML
// document with an <svg> root, its numeric attributes finite numbers. Only
// the outputs asked for are written, each with its own kind of content or
// its failure reported, and no file that was there before changes unless
// it is one of them: above all never the table or the control file. A run
// that read a control file is made again and must give the same bytes,
// since the reading of it goes through korvelin's own code and its shared
// state.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "input_parts.h"
#include "program.h"

namespace {

using korvelin::fuzzing::check;
using korvelin::fuzzing::finding;
using korvelin::fuzzing::startsWith;
using korvelin::report::Options;
using korvelin::report::ProgramIo;

constexpr std::string_view kProgram = "korvelin-report";
constexpr std::string_view kVersion = "0.0.0-fuzz";

bool verbose = false;

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

// ---- The folder in memory -------------------------------------------------

// "./a//b/../c" -> "a/c"; empty for the folder itself, nullopt for a name
// above it or an absolute one, which the program may not reach.
std::optional<std::string> normalise(std::string_view name) {
  if (name.empty() || name.front() == '/') {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    std::size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (parts.empty()) {
        return std::nullopt;
      }
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string path;
  for (std::string_view part : parts) {
    path += path.empty() ? "" : "/";
    path += part;
  }
  return path;
}

struct Entry {
  std::string bytes;
  bool directory = false;
  bool readable = true;
  bool writable = true;
  int writes = 0;
};

class MemoryIo final : public ProgramIo {
 public:
  std::map<std::string, Entry> entries;
  std::string output;
  std::string errors;
  bool flushFails = false;
  bool diskFull = false;

  std::optional<std::string> readFile(const std::string& path,
                                      std::string& bytes) override {
    std::optional<std::string> key = normalise(path);
    if (!key || key->empty()) {
      return key ? "Is a directory" : "No such file or directory";
    }
    auto found = entries.find(*key);
    if (found == entries.end()) {
      return "No such file or directory";
    }
    if (!found->second.readable) {
      return "Permission denied";
    }
    if (found->second.directory) {
      return "Is a directory";
    }
    bytes += found->second.bytes;
    return std::nullopt;
  }

  bool sameFile(const std::string& a, const std::string& b) override {
    std::optional<std::string> keyA = normalise(a);
    return keyA && keyA == normalise(b);
  }

  std::optional<std::string> writeFile(const std::string& path,
                                       const std::string& bytes) override {
    std::optional<std::string> key = normalise(path);
    if (!key) {
      return "Permission denied";
    }
    if (key->empty()) {
      return "Is a directory";
    }
    std::size_t slash = key->rfind('/');
    if (slash != std::string::npos) {
      auto folder = entries.find(key->substr(0, slash));
      if (folder == entries.end() || !folder->second.directory) {
        return "No such file or directory";
      }
    }
    auto found = entries.find(*key);
    if (found != entries.end()) {
      if (found->second.directory) {
        return "Is a directory";
      }
      if (!found->second.writable) {
        return "Permission denied";
      }
    }
    Entry& entry = entries[*key];
    ++entry.writes;
    if (diskFull) {
      entry.bytes.clear();
      return "No space left on device";
    }
    entry.bytes = bytes;
    return std::nullopt;
  }

  void standardOutput(std::string_view text) override { output += text; }
  void standardError(std::string_view text) override { errors += text; }

  std::optional<std::string> flushStandardOutput() override {
    if (flushFails) {
      return "No space left on device";
    }
    return std::nullopt;
  }
};

// ---- The input -------------------------------------------------------------

struct Setup {
  std::vector<std::string> arguments;
  MemoryIo io;
};

Setup parse(std::string_view bytes) {
  const korvelin::fuzzing::Parts parts = korvelin::fuzzing::splitParts(bytes);
  Setup setup;
  for (std::string_view line : korvelin::fuzzing::splitLines(parts.head)) {
    setup.arguments.emplace_back(line.substr(0, line.find('\0')));
  }
  for (const auto& [header, content] : parts.parts) {
    std::string_view name = korvelin::fuzzing::headerName(header);
    std::string_view flags = korvelin::fuzzing::headerFlags(header);
    if (name == "<faults>") {
      setup.io.flushFails = content.find('o') != std::string_view::npos;
      setup.io.diskFull = content.find('f') != std::string_view::npos;
      continue;
    }
    std::optional<std::string> key = normalise(name);
    if (!key || key->empty()) {
      continue;
    }
    Entry& entry = setup.io.entries[*key];
    entry.directory = flags.find('d') != std::string_view::npos;
    entry.writable = flags.find('r') == std::string_view::npos;
    entry.readable = flags.find('w') == std::string_view::npos;
    entry.bytes = entry.directory ? std::string() : std::string(content);
  }
  return setup;
}

// ---- Text ------------------------------------------------------------------

// Valid UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2
                                      : b >= 0xE0 && b <= 0xEF ? 3
                                      : b >= 0xF0 && b <= 0xF4 ? 4
                                                               : 0;
    if (length == 0 || i + length > text.size()) {
      return false;
    }
    std::uint32_t code = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) {
        return false;
      }
      code = code << 6 | (c & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// A control character: C0, DEL or C1 (U+0080 to U+009F, C2 80 to C2 9F in
// UTF-8), which a terminal may act on.
bool hasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (b < 0x20 || b == 0x7F || (b == 0xC2 && next >= 0x80 && next <= 0x9F)) {
      return true;
    }
  }
  return false;
}

// The words "nan", "inf" and "infinity", in any case, as printf writes a
// value that is not finite; a word is a run of ASCII letters.
bool hasNonFiniteWord(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto letter = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (!letter(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::string word;
    while (end < text.size() && letter(text[end])) {
      word += static_cast<char>(text[end] | 0x20);
      ++end;
    }
    if (word == "nan" || word == "inf" || word == "infinity") {
      return true;
    }
    i = end;
  }
  return false;
}

// The text with every occurrence of the names taken out: what is left is
// what the program wrote itself.
std::string withoutNames(std::string text, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.empty()) {
      continue;
    }
    // One pass, not an erase per occurrence: a summary of many fields has
    // many lines and many names.
    std::string kept;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(name, from)) != std::string::npos;
         from = at + name.size()) {
      kept.append(text, from, at - from);
    }
    kept.append(text, from);
    text = std::move(kept);
  }
  return text;
}

std::size_t displayWidth(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool finiteNumber(std::string_view text) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         std::isfinite(value);
}

// ---- Standard error ----------------------------------------------------------

struct Names {
  std::string table = "KORVELIN.dat";
  std::string control;
  std::vector<std::string> outputs;
};

// Every line of standard error: a warning or error about the table, an
// error about the control file, or the program's own message about a file
// it cannot read or write or about a table without rows. What the program
// says besides the names it was given must be printable UTF-8. Returns the
// number of errors.
int checkMessages(std::string_view errors, const Names& names) {
  check(errors.empty() || errors.back() == '\n',
        "standard error does not end with a line end", errors);
  const std::string own = std::string(kProgram) + ": ";
  int count = 0;
  for (std::string_view line : korvelin::fuzzing::splitLines(errors)) {
    std::optional<std::string_view> message;
    bool error = true;
    auto located = [&](const std::string& file, bool withPosition) {
      if (!startsWith(line, file + ":")) {
        return;
      }
      std::string_view rest = line.substr(file.size() + 1);
      if (withPosition) {
        for (int k = 0; k < 2; ++k) {
          std::size_t digits = rest.find_first_not_of("0123456789");
          if (digits == 0 || digits == std::string_view::npos || rest[digits] != ':' ||
              rest[0] == '0') {
            return;
          }
          rest.remove_prefix(digits + 1);
        }
      }
      for (std::string_view kind : {" error: ", " warning: "}) {
        if (startsWith(rest, kind) && (withPosition || kind == " error: ")) {
          error = kind == " error: ";
          message = rest.substr(kind.size());
        }
      }
    };
    auto about = [&](std::string_view what, const std::string& file) {
      const std::string head = own + std::string(what) + file + "': ";
      if (!message && startsWith(line, head)) {
        message = line.substr(head.size());
      }
    };
    located(names.table, true);
    if (!message && !names.control.empty()) {
      located(names.control, false);
    }
    about("cannot read '", names.table);
    about("cannot read '", names.control);
    for (const std::string& output : names.outputs) {
      about("cannot write '", output);
    }
    if (!message && startsWith(line, own + "cannot write the summary: ")) {
      message = line.substr(own.size() + 26);
    }
    // A table without rows; the reason may name the control file.
    std::string text;
    const std::string empty = own + names.table + ": error: ";
    if (!message && startsWith(line, empty)) {
      message = line.substr(empty.size());
      text = withoutNames(std::string(*message), {names.control});
    }
    check(message.has_value(), "a line on standard error that names no file", line);
    check(!message->empty(), "a message without its text", line);
    if (text.empty()) {
      text = *message;
    }
    check(validUtf8(text) && !hasControl(text),
          "a message with bytes that are not printable UTF-8", line);
    count += error ? 1 : 0;
  }
  return count;
}

// ---- The summary ---------------------------------------------------------------

void checkSummary(std::string_view text, const Names& names) {
  check(!text.empty() && text.back() == '\n', "the summary does not end with LF", text);
  check(startsWith(text, "Figures of merit from " + names.table + "\n"),
        "the summary does not start with the table's name", text);
  // The names stand as they were given; with names that are text, all of
  // the summary is.
  if (validUtf8(names.table) && validUtf8(names.control)) {
    check(validUtf8(text), "the summary is not valid UTF-8", text);
  }
  const std::string own = withoutNames(
      std::string(text), names.table.size() > names.control.size()
                             ? std::vector<std::string>{names.table, names.control}
                             : std::vector<std::string>{names.control, names.table});
  check(!hasControl(withoutNames(own, {"\n"})), "a control character in the summary",
        text);
  check(!hasNonFiniteWord(own), "NaN or infinity in the summary", text);

  // The figures: after the first blank line, up to the next, every line of
  // one width (right-aligned columns, the last never empty).
  std::vector<std::string_view> lines = korvelin::fuzzing::splitLines(text);
  auto blank = std::find(lines.begin(), lines.end(), std::string_view());
  check(blank != lines.end(), "the summary has no blank line after its head", text);
  auto end = std::find(blank + 1, lines.end(), std::string_view());
  check(end != lines.end(), "the summary has nothing after its figures", text);
  if (end - blank == 2 && blank[1] == "  the table has no target fields") {
    return;
  }
  check(end - blank >= 4, "figures without a heading or a field", text);
  const std::size_t width = displayWidth(blank[1]);
  for (auto line = blank + 1; line != end; ++line) {
    check(displayWidth(*line) == width, "figure lines of different widths", text);
  }
}

// ---- CSV -----------------------------------------------------------------------

using Record = std::vector<std::string>;

// RFC 4180: fields quoted when they hold a comma, a quote or a line end,
// quotes doubled inside, every record ended by CR LF.
std::vector<Record> parseCsv(std::string_view text) {
  std::vector<Record> records;
  std::size_t i = 0;
  while (i < text.size()) {
    Record record;
    while (true) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        ++i;
        while (true) {
          check(i < text.size(), "an unclosed quote in a CSV", text);
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field += text[i++];
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          check(text[i] != '"', "a quote inside an unquoted CSV field", text);
          field += text[i++];
        }
      }
      record.push_back(field);
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      check(text.substr(i, 2) == "\r\n", "a CSV record not ended by CR LF", text);
      i += 2;
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

enum class Cell { kNumber, kNumberOrEmpty, kCount, kWidth };

void checkCsv(std::string_view text, const std::vector<std::string>& header,
              const std::vector<Cell>& cells, const char* what) {
  check(validUtf8(text), "a CSV that is not valid UTF-8", text);
  std::vector<Record> records = parseCsv(text);
  check(!records.empty() && records.front() == header,
        "a CSV without its documented header", text);
  for (const Record& record : records) {
    check(record.size() == header.size(), "CSV records of different lengths", text);
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    for (std::size_t c = 0; c < header.size(); ++c) {
      const std::string& cell = records[r][c];
      bool ok = true;
      switch (cells[c]) {
      case Cell::kNumber: ok = finiteNumber(cell); break;
      case Cell::kNumberOrEmpty: ok = cell.empty() || finiteNumber(cell); break;
      case Cell::kCount:
        ok = !cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos;
        break;
      case Cell::kWidth:
        ok = cell.empty() || cell == "exact" ||
             cell == "lower bound: both crossings outside the data" ||
             cell == "lower bound: hot crossing above the data" ||
             cell == "lower bound: cold crossing below the data";
        break;
      }
      if (!ok) {  // the detail only on failure: a CSV has many cells
        finding(what, records[r][c] + "\n--- in\n" + std::string(text));
      }
    }
  }
}

void checkFiguresCsv(std::string_view text) {
  const std::string entropy = "J·kg⁻¹·K⁻¹";
  const std::string energy = "J·kg⁻¹";
  std::vector<std::string> header = {
      "B (T)", "peak (" + entropy + ")", "T_peak (K)", "T_half_cold (K)",
      "T_half_hot (K)", "FWHM (K)", "RCP (" + energy + ")", "RC (" + energy + ")",
      "width"};
  for (const char* width : {"3", "10"}) {
    header.push_back(std::string("TEC(") + width + " K) (" + entropy + ")");
    header.push_back(std::string("TEC(") + width + " K) centre (K)");
  }
  for (const char* name : {"n", "n lower field (T)", "n temperature (K)",
                           "cells used", "cells missing"}) {
    header.push_back(name);
  }
  std::vector<Cell> cells(header.size(), Cell::kNumberOrEmpty);
  cells[8] = Cell::kWidth;
  cells[cells.size() - 2] = cells.back() = Cell::kCount;
  checkCsv(text, header, cells, "a figures CSV cell of the wrong form");
  // A width, RCP and RC come together, and say whether they are exact.
  for (const Record& record : parseCsv(text)) {
    check(record[5].empty() == record[8].empty() && record[6].empty() == record[8].empty(),
          "FWHM, RCP and their kind disagree in a figures CSV", text);
  }
}

void checkExponentCsv(std::string_view text) {
  checkCsv(text, {"T (K)", "B (T)", "n"},
           {Cell::kNumber, Cell::kNumber, Cell::kNumberOrEmpty},
           "an exponent CSV cell of the wrong form");
}

void checkUniversalCsv(std::string_view text) {
  checkCsv(text, {"B (T)", "theta", "ratio"},
           {Cell::kNumberOrEmpty, Cell::kNumberOrEmpty, Cell::kNumber},
           "a universal-curve CSV cell of the wrong form");
  // The peak is the extremum of largest magnitude: no ratio beyond 1.
  std::vector<Record> records = parseCsv(text);
  for (std::size_t r = 1; r < records.size(); ++r) {
    check(std::fabs(std::strtod(records[r][2].c_str(), nullptr)) <= 1.0,
          "a universal-curve ratio beyond the peak", text);
  }
}

// ---- SVG: a small XML well-formedness check ----------------------------------------

bool nameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool nameChar(char c) {
  return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool xmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Character data or an attribute value: "&" only as a reference to one of
// the five entities or to a character, never "<", never "]]>".
bool wellFormedText(std::string_view text) {
  if (text.find('<') != std::string_view::npos ||
      text.find("]]>") != std::string_view::npos) {
    return false;
  }
  for (std::size_t at = text.find('&'); at != std::string_view::npos;
       at = text.find('&', at + 1)) {
    std::size_t end = text.find(';', at);
    if (end == std::string_view::npos) {
      return false;
    }
    std::string_view ref = text.substr(at + 1, end - at - 1);
    if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") {
      continue;
    }
    if (ref.size() < 2 || ref[0] != '#') {
      return false;
    }
    const bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                         code, hex ? 16 : 10);
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
        !(code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
          (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF))) {
      return false;
    }
  }
  return true;
}

// Numbers in an attribute value: "12.5", "12.5,3 14,4", "100%" where a
// percentage may stand.
bool finiteNumbersIn(std::string_view value, bool allowPercent) {
  std::size_t numbers = 0;
  while (!value.empty()) {
    std::size_t end = value.find_first_of(" ,");
    std::string_view token = value.substr(0, end);
    value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
    if (token.empty()) {
      continue;
    }
    if (allowPercent && endsWith(token, "%")) {
      token.remove_suffix(1);
    }
    if (!finiteNumber(token)) {
      return false;
    }
    ++numbers;
  }
  return numbers > 0;
}

void checkAttribute(std::string_view name, std::string_view value, std::string_view svg) {
  static const std::set<std::string_view> kNumeric = {
      "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "dx", "dy",
      "font-size", "stroke-width", "fill-opacity", "viewBox", "points",
      "stroke-dasharray"};
  if (kNumeric.count(name) > 0 || name == "width" || name == "height") {
    // An empty list of points is allowed: the curve of a field without a
    // value is simply not drawn.
    const bool finite = (name == "points" && value.empty()) ||
                        finiteNumbersIn(value, name == "width" || name == "height");
    if (!finite) {  // the detail only on failure: an SVG has many attributes
      finding("an SVG attribute that is not a finite number",
              std::string(name) + "=\"" + std::string(value) + "\"\n" + std::string(svg));
    }
  } else if (name == "transform") {
    std::size_t open = value.find('(');
    check(open != std::string_view::npos && endsWith(value, ")") &&
              (value.substr(0, open) == "rotate" || value.substr(0, open) == "translate") &&
              finiteNumbersIn(value.substr(open + 1, value.size() - open - 2), false),
          "an SVG transform that is not finite", svg);
  }
}

void checkSvg(std::string_view svg, const Names& names) {
  check(validUtf8(svg), "an SVG that is not valid UTF-8", svg);
  for (char c : svg) {
    const auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 || c == '\n' || c == '\t' || c == '\r',
          "a character XML does not allow in an SVG", svg);
  }
  // U+FFFE and U+FFFF are no XML characters either.
  check(svg.find("\xEF\xBF\xBE") == std::string_view::npos &&
            svg.find("\xEF\xBF\xBF") == std::string_view::npos,
        "a non-character in an SVG", svg);
  constexpr std::string_view kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  check(startsWith(svg, kProlog), "an SVG without its XML declaration", svg);
  const bool nameHasNonFinite = hasNonFiniteWord(names.table);

  std::vector<std::string_view> open;
  bool rootSeen = false;
  std::size_t i = kProlog.size();
  while (i < svg.size()) {
    std::size_t lt = svg.find('<', i);
    std::string_view text = svg.substr(i, lt == std::string_view::npos ? lt : lt - i);
    check(wellFormedText(text), "ill-formed character data in an SVG", svg);
    if (open.empty()) {
      check(text.find_first_not_of(" \t\r\n") == std::string_view::npos,
            "text outside the root element of an SVG", svg);
    } else if (!nameHasNonFinite) {
      check(!hasNonFiniteWord(text), "NaN or infinity in an SVG text", svg);
    }
    if (lt == std::string_view::npos) {
      break;
    }
    i = lt + 1;
    if (startsWith(svg.substr(i), "!--")) {
      std::size_t end = svg.find("-->", i + 3);
      check(end != std::string_view::npos &&
                svg.substr(i + 3, end - i - 3).find("--") == std::string_view::npos,
            "an ill-formed comment in an SVG", svg);
      i = end + 3;
      continue;
    }
    const bool closing = i < svg.size() && svg[i] == '/';
    i += closing ? 1 : 0;
    std::size_t nameEnd = i;
    check(nameEnd < svg.size() && nameStart(svg[nameEnd]), "a tag without a name in an SVG",
          svg);
    while (nameEnd < svg.size() && nameChar(svg[nameEnd])) {
      ++nameEnd;
    }
    std::string_view name = svg.substr(i, nameEnd - i);
    i = nameEnd;
    if (closing) {
      while (i < svg.size() && xmlSpace(svg[i])) {
        ++i;
      }
      check(i < svg.size() && svg[i] == '>', "an ill-formed end tag in an SVG", svg);
      check(!open.empty() && open.back() == name, "unbalanced tags in an SVG", svg);
      open.pop_back();
      ++i;
      continue;
    }
    check(!rootSeen || !open.empty(), "a second root element in an SVG", svg);
    if (open.empty()) {
      check(name == "svg", "an SVG whose root is not <svg>", svg);
      rootSeen = true;
    }
    std::set<std::string_view> attributes;
    bool empty = false;
    while (true) {
      const std::size_t before = i;
      while (i < svg.size() && xmlSpace(svg[i])) {
        ++i;
      }
      check(i < svg.size(), "an unclosed tag in an SVG", svg);
      if (svg[i] == '>') {
        ++i;
        break;
      }
      if (svg.substr(i, 2) == "/>") {
        i += 2;
        empty = true;
        break;
      }
      check(i > before && nameStart(svg[i]), "attributes not apart in an SVG tag", svg);
      std::size_t attributeEnd = i;
      while (attributeEnd < svg.size() && nameChar(svg[attributeEnd])) {
        ++attributeEnd;
      }
      std::string_view attribute = svg.substr(i, attributeEnd - i);
      check(attributes.insert(attribute).second, "a repeated attribute in an SVG tag", svg);
      i = attributeEnd;
      check(i + 1 < svg.size() && svg[i] == '=' && (svg[i + 1] == '"' || svg[i + 1] == '\''),
            "an attribute without a quoted value in an SVG", svg);
      const char quote = svg[i + 1];
      std::size_t valueEnd = svg.find(quote, i + 2);
      check(valueEnd != std::string_view::npos, "an unclosed attribute value in an SVG", svg);
      std::string_view value = svg.substr(i + 2, valueEnd - i - 2);
      check(wellFormedText(value), "an ill-formed attribute value in an SVG", svg);
      checkAttribute(attribute, value, svg);
      i = valueEnd + 1;
    }
    if (!empty) {
      open.push_back(name);
    }
  }
  check(rootSeen && open.empty(), "an SVG whose elements are not all closed", svg);
}

// ---- The run ----------------------------------------------------------------------

enum class Kind { kFiguresCsv, kExponentCsv, kUniversalCsv, kSvg };

void checkOutput(Kind kind, std::string_view bytes, const Names& names) {
  switch (kind) {
  case Kind::kFiguresCsv: checkFiguresCsv(bytes); break;
  case Kind::kExponentCsv: checkExponentCsv(bytes); break;
  case Kind::kUniversalCsv: checkUniversalCsv(bytes); break;
  case Kind::kSvg: checkSvg(bytes, names); break;
  }
}

struct Outcome {
  int status = 0;
  std::string output;
  std::string errors;
  std::map<std::string, Entry> entries;
};

Outcome runOnce(const Setup& setup) {
  MemoryIo io = setup.io;
  Outcome outcome;
  outcome.status = korvelin::report::runReportProgram(setup.arguments, kVersion, io);
  outcome.output = std::move(io.output);
  outcome.errors = std::move(io.errors);
  outcome.entries = std::move(io.entries);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  verbose = std::getenv("KORVELIN_FUZZ_VERBOSE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup setup = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const Outcome run = runOnce(setup);
  if (verbose) {
    std::fprintf(stderr, "status %d\n--- standard output\n%s--- standard error\n%s",
                 run.status, run.output.c_str(), run.errors.c_str());
    for (const auto& [name, entry] : run.entries) {
      if (entry.writes > 0) {
        std::fprintf(stderr, "--- %s\n%s\n", name.c_str(), entry.bytes.c_str());
      }
    }
  }

  // What the command line asks for, by the program's own reading of it;
  // the program must have kept to it.
  Options options;
  bool refused = false;
  try {
    options = korvelin::report::parseCommandLine(setup.arguments);
  } catch (const korvelin::report::UsageError&) {
    refused = true;
  }
  Names names;
  names.table = options.table;
  names.control = options.control;
  for (const std::string* name :
       {&options.csv, &options.svg, &options.svgFields, &options.exponentCsv,
        &options.svgExponent, &options.universalCsv, &options.svgUniversal}) {
    names.outputs.push_back(*name);
  }
  // Outputs the program must refuse though their names differ: one file
  // by the folder's own reading of the names.
  if (!refused && !options.help && !options.version) {
    for (std::size_t i = 0; i < names.outputs.size(); ++i) {
      std::optional<std::string> key = normalise(names.outputs[i]);
      if (names.outputs[i].empty() || !key) {
        continue;
      }
      refused = refused || key == normalise(options.table) ||
                (!options.control.empty() && key == normalise(options.control));
      for (std::size_t j = i + 1; j < names.outputs.size(); ++j) {
        refused = refused || (!names.outputs[j].empty() && key == normalise(names.outputs[j]));
      }
    }
  }

  auto nothingWritten = [&] {
    for (const auto& [name, entry] : run.entries) {
      check(entry.writes == 0, "a file written when none should be", name);
    }
  };
  if (refused) {
    check(run.status == 2, "a refused command line without status 2", run.errors);
    const std::string own = std::string(kProgram) + ": ";
    const std::string tail = "\nTry '" + std::string(kProgram) +
                             " --help' for more information.\n";
    check(startsWith(run.errors, own) && endsWith(run.errors, tail) &&
              run.errors.find('\n') == run.errors.size() - tail.size(),
          "a usage error that is not one message and the hint", run.errors);
    check(run.output.empty(), "standard output written on a usage error", run.output);
    nothingWritten();
    return 0;
  }
  check(run.status != 2, "status 2 for a command line the program accepts", run.errors);
  if (options.help || options.version) {
    check(run.status == 0 && run.errors.empty(), "help or version did not end well",
          run.errors);
    check(startsWith(run.output, options.help ? std::string("Usage: korvelin-report ")
                                              : std::string(kProgram) + " " +
                                                    std::string(kVersion) + "\n"),
          "help or version that says something else", run.output);
    nothingWritten();
    return 0;
  }
  check(run.status == 0 || run.status == 1, "an exit status other than 0, 1 and 2");

  const int errors = checkMessages(run.errors, names);
  check((run.status == 1) == (errors > 0),
        "the exit status and the errors reported disagree", run.errors);
  if (!run.output.empty()) {
    checkSummary(run.output, names);
  } else {
    check(run.status == 1, "status 0 without a summary");
  }

  // Only the outputs asked for are written, once each, with their own kind
  // of content; the inputs are never among them.
  const std::pair<const std::string*, Kind> requested[] = {
      {&options.csv, Kind::kFiguresCsv},       {&options.svg, Kind::kSvg},
      {&options.svgFields, Kind::kSvg},        {&options.exponentCsv, Kind::kExponentCsv},
      {&options.svgExponent, Kind::kSvg},      {&options.universalCsv, Kind::kUniversalCsv},
      {&options.svgUniversal, Kind::kSvg}};
  std::map<std::string, std::pair<Kind, std::string>> outputs;  // key -> kind, path
  for (const auto& [path, kind] : requested) {
    if (path->empty()) {
      continue;
    }
    std::optional<std::string> key = normalise(*path);
    if (key && !key->empty()) {
      check(outputs.emplace(*key, std::make_pair(kind, *path)).second,
            "two outputs that are one file", *key);
    }
  }
  std::set<std::string> inputs;
  for (const std::string* path : {&options.table, &options.control}) {
    if (std::optional<std::string> key = normalise(*path); key && !path->empty()) {
      inputs.insert(*key);
    }
  }
  for (const auto& [name, entry] : run.entries) {
    auto before = setup.io.entries.find(name);
    auto output = outputs.find(name);
    if (output == outputs.end()) {
      check(before != setup.io.entries.end() && entry.writes == 0,
            "a file written that was not asked for", name);
      continue;
    }
    check(entry.writes == 0 || inputs.count(name) == 0, "an input file written over",
          name);
    check(entry.writes <= 1, "an output written twice", name);
    const std::string& path = output->second.second;
    const bool reported =
        run.errors.find(std::string(kProgram) + ": cannot write '" + path + "': ") !=
        std::string::npos;
    if (entry.writes == 1 && !reported) {
      checkOutput(output->second.first, entry.bytes, names);
    }
  }
  if (run.status == 0) {
    for (const auto& [key, output] : outputs) {
      auto written = run.entries.find(key);
      check(written != run.entries.end() && written->second.writes == 1,
            "an output asked for was not written", output.second);
    }
  }

  // The control file is read through korvelin's own code, which keeps state
  // of its own between reads: a second run must not notice the first.
  if (!options.control.empty()) {
    const Outcome again = runOnce(setup);
    check(again.status == run.status && again.output == run.output &&
              again.errors == run.errors,
          "a second run said something else", again.output + again.errors);
    for (const auto& [name, entry] : run.entries) {
      auto other = again.entries.find(name);
      check(other != again.entries.end() && other->second.bytes == entry.bytes,
            "a second run wrote something else", name);
    }
  }
  return 0;
}
