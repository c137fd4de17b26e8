#include "export_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace prep {
namespace {

// Enough rows to see past a comment row or two at the start of the data,
// few enough that a large export is not split twice.
constexpr std::size_t kSampleRows = 50;

constexpr std::array<Separator, 4> kSeparators = {
    Separator::kTab, Separator::kSemicolon, Separator::kComma,
    Separator::kBlanks};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlankByte(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlankByte(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlankByte(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool isBlank(std::string_view line) { return trim(line).empty(); }

// "[Data]", also with the empty cells a spreadsheet writes after it.
bool isDataMarker(std::string_view line) {
  const std::size_t last = line.find_last_not_of(" \t,;");
  return last != std::string_view::npos &&
         lower(trim(line.substr(0, last + 1))) == "[data]";
}

// "12,5" is 12.5 in a file that writes decimal commas: a cell that is a
// number once its one comma is a point. "1,2,3" and "MvsH, 5" stay as
// they are.
std::optional<std::string> pointDecimal(std::string_view cell) {
  const std::size_t comma = cell.find(',');
  if (comma == std::string_view::npos ||
      cell.find(',', comma + 1) != std::string_view::npos ||
      cell.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string text(cell);
  text[comma] = '.';
  if (!parseNumber(text)) {
    return std::nullopt;
  }
  return text;
}

bool numberish(std::string_view cell) {
  return parseNumber(cell).has_value() || pointDecimal(cell).has_value();
}

// Cells apart by runs of blanks and tabs; with minRun 2 a single blank
// stays inside a cell ("Magnetic Field (Oe)"), but a tab always separates.
// Quoted cells may hold blanks.
std::vector<std::string> splitBlanks(std::string_view line, int minRun) {
  std::vector<std::string> cells;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && isBlankByte(line[i])) {
      ++i;
    }
    if (i == n) {
      break;
    }
    std::string cell;
    if (line[i] == '"') {
      ++i;
      while (i < n) {
        if (line[i] == '"' && i + 1 < n && line[i + 1] == '"') {
          cell.push_back('"');
          i += 2;
        } else if (line[i] == '"') {
          ++i;
          break;
        } else {
          cell.push_back(line[i++]);
        }
      }
    }
    while (i < n) {
      if (!isBlankByte(line[i])) {
        cell.push_back(line[i++]);
        continue;
      }
      std::size_t j = i;
      bool tab = false;
      while (j < n && isBlankByte(line[j])) {
        tab = tab || line[j] == '\t';
        ++j;
      }
      if (tab || j - i >= static_cast<std::size_t>(minRun) || j == n) {
        break;
      }
      cell.append(line.substr(i, j - i));  // a blank inside a title
      i = j;
    }
    cells.push_back(std::move(cell));
  }
  return cells;
}

char delimiterOf(Separator separator) {
  switch (separator) {
  case Separator::kComma: return ',';
  case Separator::kTab: return '\t';
  case Separator::kSemicolon: return ';';
  case Separator::kBlanks: return ' ';
  }
  return ',';
}

std::vector<std::string> split(std::string_view line, Separator separator,
                               int minRun = 1) {
  return separator == Separator::kBlanks
             ? splitBlanks(line, minRun)
             : splitCells(line, delimiterOf(separator));
}

// A line of numbers: at least three cells and numbers in most of the
// non-empty ones. Title lines and "INFO,1.2,SAMPLE_MASS" fail the test.
bool looksLikeData(const std::vector<std::string>& cells) {
  int numbers = 0;
  int filled = 0;
  for (const std::string& cell : cells) {
    if (trim(cell).empty()) {
      continue;
    }
    ++filled;
    numbers += numberish(trim(cell)) ? 1 : 0;
  }
  return numbers >= 3 && 2 * numbers > filled;
}

bool anySeparatorLooksLikeData(std::string_view line) {
  return std::any_of(kSeparators.begin(), kSeparators.end(),
                     [&](Separator s) { return looksLikeData(split(line, s)); });
}

// Blank-separated titles often hold blanks themselves: they are split at
// single blanks when that gives as many titles as the rows have cells, else
// at runs of two or more.
std::vector<std::string> splitTitles(
    std::string_view line, Separator separator,
    const std::vector<std::string_view>& sample) {
  std::vector<std::string> titles = split(line, separator);
  if (separator != Separator::kBlanks) {
    return titles;
  }
  std::map<std::size_t, int> counts;
  for (std::string_view row : sample) {
    ++counts[splitBlanks(row, 1).size()];
  }
  const auto typical = std::max_element(
      counts.begin(), counts.end(),
      [](const auto& x, const auto& y) { return x.second < y.second; });
  if (typical == counts.end() || titles.size() == typical->first) {
    return titles;
  }
  std::vector<std::string> wide = splitBlanks(line, 2);
  return wide.size() == typical->first ? wide : titles;
}

// Whether the rows split at `separator` line up under the titles: the
// rows that hold numbers mostly have as many cells as there are titles (a
// delimited row may leave trailing cells out; a blank-separated one
// cannot show an empty cell at all).
bool rowsFit(Separator separator, std::size_t titleCount,
             const std::vector<std::string_view>& sample) {
  if (titleCount < 2) {
    return false;
  }
  int numeric = 0;
  int fitting = 0;
  for (std::string_view row : sample) {
    const std::vector<std::string> cells = split(row, separator);
    if (std::none_of(cells.begin(), cells.end(), [](const std::string& c) {
          return numberish(trim(c));
        })) {
      continue;
    }
    ++numeric;
    const bool fits =
        cells.size() == titleCount ||
        (separator != Separator::kBlanks && cells.size() >= 2 &&
         cells.size() < titleCount);
    fitting += fits ? 1 : 0;
  }
  return numeric > 0 && 2 * fitting >= numeric;
}

// The separator under which titles and rows agree; tab, semicolon and
// comma are tried before blanks, since their cells may hold blanks. When
// none agrees, the delimiter the title line holds most of.
Separator findSeparator(std::string_view title,
                        const std::vector<std::string_view>& sample) {
  for (Separator s : kSeparators) {
    if (rowsFit(s, splitTitles(title, s, sample).size(), sample)) {
      return s;
    }
  }
  const auto count = [&](char c) { return std::count(title.begin(), title.end(), c); };
  const auto tabs = count('\t');
  const auto semicolons = count(';');
  const auto commas = count(',');
  if (tabs == 0 && semicolons == 0 && commas == 0) {
    return Separator::kBlanks;
  }
  if (tabs >= semicolons && tabs >= commas) {
    return Separator::kTab;
  }
  return semicolons > commas ? Separator::kSemicolon : Separator::kComma;
}

// A comma can be the decimal mark only where it does not separate cells:
// it is when more number cells need it than hold a decimal point.
char findDecimalMark(Separator separator,
                     const std::vector<std::string_view>& sample) {
  if (separator == Separator::kComma) {
    return '.';
  }
  int points = 0;
  int commas = 0;
  for (std::string_view row : sample) {
    for (const std::string& cell : split(row, separator)) {
      const std::string_view text = trim(cell);
      if (text.find('.') != std::string_view::npos && parseNumber(text)) {
        ++points;
      } else if (pointDecimal(text)) {
        ++commas;
      }
    }
  }
  return commas > points ? ',' : '.';
}

std::vector<std::string> cellsWithMark(std::vector<std::string> cells,
                                       char decimalMark) {
  if (decimalMark == ',') {
    for (std::string& cell : cells) {
      if (auto text = pointDecimal(trim(cell))) {
        cell = std::move(*text);
      }
    }
  }
  return cells;
}

bool validUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t more = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
    } else {
      return false;
    }
    if (i + more >= bytes.size()) {
      return false;
    }
    for (std::size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += more + 1;
  }
  return true;
}

// Each byte of a Latin-1 text is the code point of the same number.
std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

}  // namespace

const char* separatorName(Separator separator) {
  switch (separator) {
  case Separator::kComma: return "comma";
  case Separator::kTab: return "tab";
  case Separator::kSemicolon: return "semicolon";
  case Separator::kBlanks: return "blanks";
  }
  return "?";
}

const char* lineEndsName(LineEnds ends) {
  switch (ends) {
  case LineEnds::kLf: return "LF";
  case LineEnds::kCrLf: return "CR LF";
  case LineEnds::kCr: return "CR";
  case LineEnds::kMixed: return "mixed";
  }
  return "?";
}

std::optional<double> parseNumber(std::string_view text) {
  text = trim(text);
  std::string normal;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    normal.push_back(text[i++]);
  }
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) {
    normal.push_back(text[i++]);
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    normal.push_back(text[i++]);
    while (i < text.size() && isDigit(text[i])) {
      normal.push_back(text[i++]);
      ++digits;
    }
  }
  if (digits == 0) {
    return std::nullopt;
  }
  if (i < text.size()) {
    const char c = text[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
    } else if (c != '+' && c != '-') {
      return std::nullopt;
    }
    // "1.5+3" is an exponent too: the letter may be left out before a sign.
    normal.push_back('e');
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      normal.push_back(text[i++]);
    }
    std::size_t exponentDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
      normal.push_back(text[i++]);
      ++exponentDigits;
    }
    if (exponentDigits == 0) {
      return std::nullopt;
    }
  }
  if (i != text.size()) {
    return std::nullopt;
  }
  return std::strtod(normal.c_str(), nullptr);
}

std::optional<std::string> textOf(const DataRow& row) {
  for (const std::string& cell : row.cells) {
    const std::string_view text = trim(cell);
    if (!text.empty() && !parseNumber(text)) {
      return std::string(text);
    }
  }
  return std::nullopt;
}

std::vector<std::string> splitCells(std::string_view line, char delimiter) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back().push_back(c);
      }
    } else if (c == '"' && trim(cells.back()).empty()) {
      quoted = true;
      cells.back().clear();
    } else if (c == delimiter) {
      cells.emplace_back();
    } else {
      cells.back().push_back(c);
    }
  }
  return cells;
}

std::vector<std::string> splitLine(const ExportFile& file,
                                   std::string_view line) {
  Separator separator = file.separator;
  if (separator != Separator::kBlanks &&
      line.find(delimiterOf(separator)) == std::string_view::npos) {
    separator = file.decimalMark == '.' &&
                        line.find(',') != std::string_view::npos
                    ? Separator::kComma
                    : Separator::kBlanks;
  }
  return cellsWithMark(split(line, separator), file.decimalMark);
}

std::vector<std::size_t> lineStarts(std::string_view bytes) {
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' ||
        (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
      starts.push_back(i + 1);
    }
  }
  return starts;
}

ExportFile parseExport(std::string path, std::string content) {
  ExportFile file;
  file.path = std::move(path);
  file.content = std::move(content);
  const std::string_view bytes = file.content;
  if (bytes.find('\0') != std::string_view::npos) {
    throw PrepError(file.path, 0,
                    "holds NUL bytes: no text export (UTF-16 text must be "
                    "saved as UTF-8 or Latin-1 first)");
  }

  std::size_t lf = 0;
  std::size_t crlf = 0;
  std::size_t cr = 0;
  const std::vector<std::size_t> starts = lineStarts(bytes);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
    std::string_view line = bytes.substr(starts[k], end - starts[k]);
    if (k + 1 == starts.size() && line.empty()) {
      break;  // the file's last line end starts no line
    }
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
        ++crlf;
      } else {
        ++lf;
      }
    } else if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      ++cr;
    }
    file.lines.emplace_back(line);
  }
  const int kinds = (lf > 0 ? 1 : 0) + (crlf > 0 ? 1 : 0) + (cr > 0 ? 1 : 0);
  file.lineEnds = kinds > 1    ? LineEnds::kMixed
                  : crlf > 0   ? LineEnds::kCrLf
                  : cr > 0     ? LineEnds::kCr
                               : LineEnds::kLf;
  if (!file.lines.empty() && file.lines.front().rfind("\xEF\xBB\xBF", 0) == 0) {
    file.lines.front().erase(0, 3);
  }
  // Titles reach the reports, and JSON is UTF-8: an export in another
  // encoding is taken as Latin-1, the one older instrument software writes.
  if (!validUtf8(bytes)) {
    file.latin1 = true;
    for (std::string& line : file.lines) {
      line = latin1ToUtf8(line);
    }
  }

  std::size_t title = file.lines.size();
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    if (isDataMarker(file.lines[i])) {
      for (std::size_t k = i + 1; k < file.lines.size(); ++k) {
        if (!isBlank(file.lines[k])) {
          title = k;
          break;
        }
      }
      break;
    }
  }
  if (title == file.lines.size()) {
    // No section marker: the titles are the last non-blank line in front of
    // the first line of numbers.
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
      if (!anySeparatorLooksLikeData(file.lines[i])) {
        continue;
      }
      for (std::size_t k = i; k-- > 0;) {
        if (!isBlank(file.lines[k])) {
          title = k;
          break;
        }
      }
      if (title == file.lines.size()) {
        throw PrepError(file.path, static_cast<int>(i + 1),
                        "data without a line of column titles in front");
      }
      break;
    }
  }
  if (title == file.lines.size()) {
    throw PrepError(file.path, 0,
                    "no data section: neither a [Data] line nor a line of "
                    "numbers");
  }
  file.titleLine = static_cast<int>(title + 1);

  std::vector<std::string_view> sample;
  for (std::size_t k = title + 1;
       k < file.lines.size() && sample.size() < kSampleRows; ++k) {
    if (!isBlank(file.lines[k])) {
      sample.push_back(file.lines[k]);
    }
  }
  file.separator = findSeparator(file.lines[title], sample);
  file.decimalMark = findDecimalMark(file.separator, sample);
  for (const std::string& cell :
       splitTitles(file.lines[title], file.separator, sample)) {
    file.titles.emplace_back(trim(cell));
  }
  for (std::size_t k = title + 1; k < file.lines.size(); ++k) {
    if (!isBlank(file.lines[k])) {
      file.rows.push_back(
          {static_cast<int>(k + 1),
           cellsWithMark(split(file.lines[k], file.separator),
                         file.decimalMark)});
    }
  }
  return file;
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw PrepError(path, 0, "cannot open the file");
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    throw PrepError(path, 0, "cannot read the file");
  }
  return bytes.str();
}

}  // namespace prep
