#include "export_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "both_at_once.h"
#include "entropy/reading_probe.h"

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

// A row's delimiters are looked for eight bytes at a time, as one 64-bit
// word: with a few instructions a word tells which of its bytes hold a
// given value. The wide rows of an export have dozens of cells in front of
// the last one kept, and a search per cell cost more than the cells
// themselves.
constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr bool kWordsByByte = std::endian::native == std::endian::little;

std::uint64_t wordAt(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The high bit of each byte of `word` that is zero, and no other bit.
std::uint64_t zeroBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The places of one byte value in a text, from the front.
class BytePlaces {
 public:
  BytePlaces(std::string_view text, char value)
      : text_(text), value_(value),
        pattern_(kEachByte * static_cast<unsigned char>(value)) {}

  // The place of the next one, or the text's size when none is left.
  std::size_t next() {
    while (found_ == 0) {
      if (kWordsByByte && word_ + 8 <= text_.size()) {
        found_ = zeroBytes(wordAt(text_.data() + word_) ^ pattern_);
        at_ = word_;
        word_ += 8;
        continue;
      }
      for (; word_ < text_.size(); ++word_) {
        if (text_[word_] == value_) {
          return word_++;
        }
      }
      return text_.size();
    }
    const int bit = std::countr_zero(found_);
    found_ &= found_ - 1;
    return at_ + static_cast<std::size_t>(bit / 8);
  }

 private:
  std::string_view text_;
  char value_;
  std::uint64_t pattern_;
  std::size_t word_ = 0;   // the next byte not yet looked at
  std::size_t at_ = 0;     // the first byte of the word `found_` is of
  std::uint64_t found_ = 0;
};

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

namespace {

// What numberEnd saw of a number's spelling.
struct NumberShape {
  // Spelled as from_chars reads it: no exponent, or one with the letter E
  // or e.
  bool usual = false;
  std::size_t integerDigits = 0;  // in front of the point, zeros included
  std::size_t digits = 0;         // of the mantissa
  std::size_t exponentDigits = 0;
  int exponent = 0;  // as written, held at +-9999
};

// Where the number that `text` starts with ends, as parseNumber has
// numbers: a sign, digits with a point among or after them, and an
// exponent whose letter (E, e, D or d) may be left out before its sign
// ("1.5+3"); npos when `text` starts with none, or with a mantissa whose
// exponent lacks its digits. The one reader of a number's shape: a text is
// a number, a row holds only numbers, a number takes the quick conversion,
// and a counted column's cell needs none, all by it.
std::size_t numberEnd(std::string_view text, NumberShape* shape = nullptr) {
  NumberShape seen;
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  while (i < n && isDigit(text[i])) {
    ++i;
    ++seen.integerDigits;
  }
  seen.digits = seen.integerDigits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && isDigit(text[i])) {
      ++i;
      ++seen.digits;
    }
  }
  if (seen.digits == 0) {
    return std::string_view::npos;
  }
  seen.usual = true;
  if (i == n) {
    if (shape != nullptr) {
      *shape = seen;
    }
    return i;
  }
  const char c = text[i];
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++i;
  } else if (c != '+' && c != '-') {
    if (shape != nullptr) {
      *shape = seen;
    }
    return i;
  }
  seen.usual = c == 'E' || c == 'e';
  const bool negative = i < n && text[i] == '-';
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  while (i < n && isDigit(text[i])) {
    seen.exponent = std::min(seen.exponent * 10 + (text[i] - '0'), 9999);
    ++i;
    ++seen.exponentDigits;
  }
  seen.exponent = negative ? -seen.exponent : seen.exponent;
  if (shape != nullptr) {
    *shape = seen;
  }
  return seen.exponentDigits > 0 ? i : std::string_view::npos;
}

// Whether trimmed text is a number as parseNumber has it, without
// converting it.
bool isNumber(std::string_view text) { return numberEnd(text) == text.size(); }

}  // namespace

bool plainFiniteNumber(std::string_view text) {
  NumberShape shape;
  return numberEnd(text, &shape) == text.size() && shape.usual &&
         shape.digits <= 40 && shape.exponent >= -30 &&
         static_cast<int>(shape.integerDigits) + shape.exponent <= 30;
}

std::optional<double> parseNumber(std::string_view text) {
  text = trim(text);
  if (!isNumber(text)) {
    return std::nullopt;
  }
  // strtod's spelling: the exponent letter an "e", or put in front of an
  // exponent's sign where it was left out.
  std::string normal;
  bool mantissa = true;
  for (const char c : text) {
    if (mantissa && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
      normal.push_back('e');
      mantissa = false;
      continue;
    }
    if (mantissa && !normal.empty() && (c == '+' || c == '-')) {
      normal.push_back('e');
      mantissa = false;
    }
    normal.push_back(c);
  }
  return std::strtod(normal.c_str(), nullptr);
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
  // A line ends at an LF, or at a CR that no LF follows. Found with memchr
  // a line at a time rather than a byte at a time: a check indexes the
  // lines of a hundred own layouts of short lines.
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const auto find = [](const char* from, const char* to, char c) {
    return static_cast<const char*>(
        std::memchr(from, c, static_cast<std::size_t>(to - from)));
  };
  for (const char* at = begin; at < end;) {
    const char* lf = find(at, end, '\n');
    const char* stop = lf != nullptr ? lf : end;
    for (const char* cr = find(at, stop, '\r'); cr != nullptr;
         cr = find(cr + 1, stop, '\r')) {
      if (cr + 1 == end || cr[1] != '\n') {
        starts.push_back(static_cast<std::size_t>(cr + 1 - begin));
      }
    }
    if (lf == nullptr) {
      break;
    }
    starts.push_back(static_cast<std::size_t>(lf + 1 - begin));
    at = lf + 1;
  }
  return starts;
}

namespace {

// Longer lines are no export of an instrument; refusing them keeps the
// memory of a read bounded whatever the file holds.
constexpr std::size_t kMaxLine = std::size_t{16} << 20;
// What may be held in front of the data rows: the header, the titles and
// the rows the separator is judged on.
constexpr std::size_t kMaxHeld = std::size_t{4} << 20;
constexpr std::size_t kMaxColumns = 65536;
// A "[Data]" line may follow lines that look like numbers; this many lines
// after the first of them are held while one is looked for.
constexpr std::size_t kLookAhead = 1000;
constexpr std::uint64_t kMarkEvery = std::uint64_t{64} << 10;

bool asciiOnly(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

// The lines of an export, from memory or from a file read in large blocks;
// the partial line at the end of a block is carried over to the next.
class LineSource {
 public:
  LineSource(std::string path, std::string_view memory)
      : path_(std::move(path)), memory_(memory) {
    begin_ = 0;
    end_ = memory.size();
    eof_ = true;
  }

  // A small file gets a buffer of its size (and a little), not a block:
  // checks of many small files should not each clear a megabyte.
  LineSource(std::string path, std::FILE* file, std::uint64_t size,
             std::size_t block)
      : path_(std::move(path)),
        file_(file),
        block_(std::max<std::size_t>(block, 1)),
        buffer_(static_cast<std::size_t>(
            std::min<std::uint64_t>(block_, size + 4096))) {}

  // The lines from byte `start` of the file on, a line's start, numbered
  // from 1 there.
  LineSource(std::string path, std::FILE* file, std::uint64_t size,
             std::size_t block, std::uint64_t start)
      : LineSource(std::move(path), file, size, block) {
    base_ = start;
    start_ = start;
    if (std::fseek(file_, static_cast<long>(start), SEEK_SET) != 0) {
      throw PrepError(path_, 0, "cannot read the file");
    }
  }

  // Reads no further than byte `end` of the file, a line's start.
  void stopAt(std::uint64_t end) { limit_ = end; }

  // Takes over from a source that read on from where this one stopped: its
  // lines are counted after this one's, and so are their ends.
  void absorb(const LineSource& later) {
    line_ += later.line_;
    lf_ += later.lf_;
    crlf_ += later.crlf_;
    cr_ += later.cr_;
    utf8_ = utf8_ && later.utf8_;
    // Short of where the later one started, this one met the file's end:
    // the file changed, and the count of bytes read says so.
    if (bytesRead() == later.start_) {
      base_ = later.base_;
      end_ = later.end_;
      begin_ = end_;
    }
  }

  // The next line without its line end; false after the last.
  bool next(std::string_view& line) {
    for (;;) {
      const char* data = bytes();
      const std::size_t end = findEnd(begin_);
      if (end < end_) {
        if (data[end] == '\r' && end + 1 == end_ && !eof_) {
          refill();  // a CR LF may be split by the block
          continue;
        }
        std::size_t next = end + 1;
        if (data[end] == '\n') {
          ++lf_;
        } else if (next < end_ && data[next] == '\n') {
          ++next;
          ++crlf_;
        } else {
          ++cr_;
        }
        return take(line, end, next);
      }
      if (!eof_) {
        refill();
        continue;
      }
      if (begin_ < end_) {
        return take(line, end_, end_);
      }
      return false;
    }
  }

  int lineNumber() const { return line_; }
  std::uint64_t lineOffset() const { return lineOffset_; }
  std::uint64_t bytesRead() const { return base_ + end_; }

  std::size_t block() const { return block_; }
  bool utf8() const { return utf8_; }

  LineEnds lineEnds() const {
    const int kinds = (lf_ > 0 ? 1 : 0) + (crlf_ > 0 ? 1 : 0) + (cr_ > 0 ? 1 : 0);
    return kinds > 1    ? LineEnds::kMixed
           : crlf_ > 0  ? LineEnds::kCrLf
           : cr_ > 0    ? LineEnds::kCr
                        : LineEnds::kLf;
  }

 private:
  const char* bytes() const {
    return file_ != nullptr ? buffer_.data() : memory_.data();
  }

  bool take(std::string_view& line, std::size_t end, std::size_t next) {
    line = std::string_view(bytes() + begin_, end - begin_);
    lineOffset_ = base_ + begin_;
    begin_ = next;
    ++line_;
    if (line.size() > kMaxLine) {
      throw PrepError(path_, line_, "a line longer than 16 MiB: no export");
    }
    // One look at every byte for both: a NUL, and a byte beyond ASCII
    // (only then is the line's UTF-8 checked).
    unsigned char any = 0;
    unsigned char nul = 0;
    for (const char c : line) {
      any = static_cast<unsigned char>(any | static_cast<unsigned char>(c));
      nul = static_cast<unsigned char>(nul | (c == '\0' ? 1 : 0));
    }
    if (nul != 0) {
      throw PrepError(path_, line_,
                      "holds NUL bytes: no text export (UTF-16 text must be "
                      "saved as UTF-8 or Latin-1 first)");
    }
    if (utf8_ && any >= 0x80 && !validUtf8(line)) {
      utf8_ = false;
    }
    return true;
  }

  // The first LF or CR at or after `from`, or end_.
  std::size_t findEnd(std::size_t from) {
    const char* data = bytes();
    if (lf_at_ == kUnknown || lf_at_ < from) {
      const void* p = std::memchr(data + from, '\n', end_ - from);
      lf_at_ = p == nullptr ? end_ : static_cast<std::size_t>(
                                          static_cast<const char*>(p) - data);
    }
    if (cr_at_ == kUnknown || cr_at_ < from) {
      const void* p = std::memchr(data + from, '\r', end_ - from);
      cr_at_ = p == nullptr ? end_ : static_cast<std::size_t>(
                                          static_cast<const char*>(p) - data);
    }
    return std::min(lf_at_, cr_at_);
  }

  void refill() {
    const std::size_t kept = end_ - begin_;
    if (kept > kMaxLine) {
      throw PrepError(path_, line_ + 1, "a line longer than 16 MiB: no export");
    }
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
      base_ += begin_;
      begin_ = 0;
      end_ = kept;
    }
    if (buffer_.size() - end_ <
        std::max<std::size_t>(std::min(block_, buffer_.size()) / 2, 1)) {
      buffer_.resize(buffer_.size() * 2);
    }
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(
        buffer_.size() - end_, limit_ - std::min(limit_, base_ + end_)));
    const std::size_t got =
        room == 0 ? 0 : std::fread(buffer_.data() + end_, 1, room, file_);
    if (got == 0) {
      if (std::ferror(file_) != 0) {
        throw PrepError(path_, line_ + 1, "cannot read the file");
      }
      eof_ = true;
    }
    end_ += got;
    lf_at_ = cr_at_ = kUnknown;
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  std::string path_;
  std::string_view memory_;
  std::FILE* file_ = nullptr;
  // The bytes a read asks for once the buffer has grown to them.
  std::size_t block_ = 0;
  std::vector<char> buffer_;
  std::uint64_t base_ = 0;  // file offset of the buffer's first byte
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  // Where the last search found a line end (kUnknown: search again; end_:
  // none before end_). A search from a later place reuses it.
  std::size_t lf_at_ = kUnknown;
  std::size_t cr_at_ = kUnknown;
  std::uint64_t start_ = 0;  // of the first line
  std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
  int line_ = 0;
  std::uint64_t lineOffset_ = 0;
  std::size_t lf_ = 0;
  std::size_t crlf_ = 0;
  std::size_t cr_ = 0;
  bool utf8_ = true;
};

// The number of a cell without allocating for the usual spelling
// ("-1.234E-03"); other spellings go through parseNumber.
std::optional<double> fastNumber(std::string_view text) {
  NumberShape shape;
  if (text.empty() || numberEnd(text, &shape) != text.size() || !shape.usual) {
    return parseNumber(text);
  }
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return parseNumber(text);  // out of range: as strtod has it
  }
  return value;
}

// Whether every cell of a row, split at `delimiter` and trimmed, is empty or
// a number: one pass over its bytes, as most rows of an export are.
bool onlyNumbers(std::string_view line, char delimiter) {
  const auto blank = [delimiter](char c) {
    return c == ' ' || (c == '\t' && delimiter != '\t');
  };
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && blank(line[i])) {
      ++i;
    }
    if (i < n && line[i] != delimiter) {
      const std::size_t length = numberEnd(line.substr(i));
      if (length == std::string_view::npos) {
        return false;
      }
      i += length;
      while (i < n && blank(line[i])) {
        ++i;
      }
    }
    if (i == n) {
      return true;
    }
    if (line[i] != delimiter) {
      return false;
    }
    ++i;
  }
}

class TableReader {
 public:
  TableReader(ExportFile& file, LineSource& source, const KeepColumns* keep,
              std::uint64_t twoHalvesFrom = kNever)
      : file_(file), source_(source), keep_(keep),
        twoHalvesFrom_(twoHalvesFrom) {}

  void read() {
    findTitles();
    for (; next_ < held_.size(); ++next_) {
      row(held_[next_], heldLines_[next_], heldOffsets_[next_]);
    }
    held_.clear();
    held_.shrink_to_fit();
    if (std::FILE* later = secondHalf()) {
      readInTwo(later);
    } else {
      readRows();
    }
    file_.lineEnds = source_.lineEnds();
    file_.latin1 = !source_.utf8();
    if (file_.latin1) {
      for (std::string& text : file_.headerLines) {
        text = latin1ToUtf8(text);
      }
      for (std::string& text : file_.titles) {
        text = latin1ToUtf8(text);
      }
      for (auto& [row, text] : file_.texts) {
        text = latin1ToUtf8(text);
      }
      for (auto& text : file_.constant) {
        if (text) {
          text = latin1ToUtf8(*text);
        }
      }
    }
  }

 private:
  void readRows() {
    std::string_view line;
    while (source_.next(line)) {
      mark(source_.lineOffset(), source_.lineNumber());
      row(line, source_.lineNumber(), source_.lineOffset());
    }
  }

  // A large export on disk is read in two halves at once, the second by a
  // thread of its own into a table of its own that is then put after the
  // first: the table's reading is most of a check's time, and two CPUs
  // halve it. The halves meet at the start of the first line after the
  // middle; the file of the second half, opened and placed there, or
  // nullptr to read the file in one (small, or no LF after the middle).
  std::FILE* secondHalf() {
    const std::uint64_t from = source_.bytesRead();
    if (!file_.fromDisk || keep_ == nullptr || file_.size <= from ||
        file_.size - from < twoHalvesFrom_) {
      return nullptr;
    }
    std::FILE* later = std::fopen(file_.path.c_str(), "rb");
    if (later == nullptr) {
      return nullptr;
    }
    const std::uint64_t middle = from + (file_.size - from) / 2;
    std::vector<char> look(std::size_t{1} << 16);
    std::size_t got = 0;
    if (std::fseek(later, static_cast<long>(middle), SEEK_SET) == 0) {
      got = std::fread(look.data(), 1, look.size(), later);
    }
    const void* lf = std::memchr(look.data(), '\n', got);
    if (lf == nullptr) {
      std::fclose(later);
      return nullptr;
    }
    half_ = middle + static_cast<std::uint64_t>(
                         static_cast<const char*>(lf) - look.data()) + 1;
    return later;
  }

  void readInTwo(std::FILE* laterFile) {
    struct Closer {
      std::FILE* f;
      ~Closer() { std::fclose(f); }
    } closer{laterFile};
    ExportFile part;
    part.path = file_.path;
    part.fromDisk = true;
    part.size = file_.size;
    part.separator = file_.separator;
    part.decimalMark = file_.decimalMark;
    part.slotOf = file_.slotOf;
    part.slots = file_.slots;
    part.countedOnly = file_.countedOnly;
    LineSource laterSource(file_.path, laterFile, file_.size, source_.block(),
                           half_);
    TableReader later(part, laterSource, keep_);
    later.startRows();
    later.lastKept_ = lastKept_;
    later.massOnly_ = massOnly_;
    later.settledAt_.assign(file_.slots, kNone);
    later.reserve(file_.size - half_, averageRow_);
    source_.stopAt(half_);

    // The second half's error is told once the first half has been read
    // without one, on its line counted from the file's start.
    std::exception_ptr laterFailure;
    bothAtOnce([&] { readRows(); },
               [&] {
                 try {
                   later.readRows();
                 } catch (...) {
                   laterFailure = std::current_exception();
                 }
               });
    if (laterFailure) {
      try {
        std::rethrow_exception(laterFailure);
      } catch (const PrepError& e) {
        // Its lines are counted from the middle.
        const int line = e.line() > 0 ? e.line() + source_.lineNumber() : 0;
        throw PrepError(e.file(), line, e.what());
      }
    }
    append(part, later);
    source_.absorb(laterSource);
  }

  // Puts the rows of the second half after the first's, a column at a
  // time so that each of the second's is let go once copied.
  void append(ExportFile& part, const TableReader& later) {
    const std::size_t base = file_.rowLines.size();
    const int lines = source_.lineNumber();
    const bool partRows = !part.rowLines.empty();
    // A row of the second half was looked at for text as if no mass column
    // had been refused in the first: its text stands only if it would have
    // been looked for reading the file in one.
    for (auto& [r, text] : part.texts) {
      bool wanted = false;
      for (std::size_t s = 0; s < file_.slots && !wanted; ++s) {
        const std::size_t at = later.settledAt_[s];
        const bool settled = massSettled_[s] || (at != kNone && at < r);
        wanted = part.korvelin[s][r] == ExportFile::kNoValue &&
                 (!massOnly_[s] || !settled);
      }
      if (wanted) {
        file_.texts.emplace_back(r + base, std::move(text));
      }
    }
    for (const int line : part.rowLines) {
      file_.rowLines.push_back(line + lines);
    }
    std::vector<int>().swap(part.rowLines);
    file_.rowOffsets.insert(file_.rowOffsets.end(), part.rowOffsets.begin(),
                            part.rowOffsets.end());
    std::vector<std::uint64_t>().swap(part.rowOffsets);
    file_.rowLeadsBlank.insert(file_.rowLeadsBlank.end(),
                               part.rowLeadsBlank.begin(),
                               part.rowLeadsBlank.end());
    for (std::size_t s = 0; s < file_.slots; ++s) {
      file_.values[s].insert(file_.values[s].end(), part.values[s].begin(),
                             part.values[s].end());
      std::vector<double>().swap(part.values[s]);
      file_.korvelin[s].insert(file_.korvelin[s].end(),
                               part.korvelin[s].begin(),
                               part.korvelin[s].end());
      std::vector<std::uint8_t>().swap(part.korvelin[s]);
      for (const auto& [r, value] : part.korvelinOther[s]) {
        file_.korvelinOther[s].emplace_back(r + base, value);
      }
      file_.counts[s] += part.counts[s];
      if (partRows) {
        // The same text in every row of both halves, or none.
        if (base == 0) {
          file_.constant[s] = part.constant[s];
        } else if (file_.constant[s] != part.constant[s]) {
          file_.constant[s].reset();
        }
      }
    }
    for (const LineMark& m : part.marks) {
      file_.marks.push_back({m.offset, m.line + lines});
    }
  }

  // Room for the rows `bytes` of rows as long as `averageRow` make, and
  // `more`. Far more than a sample of short rows suggests is left to growth.
  void reserve(std::uint64_t bytes, double averageRow, std::size_t more = 0) {
    if (averageRow <= 0.0) {
      return;
    }
    const auto n = static_cast<std::size_t>(std::min<double>(
        static_cast<double>(more) +
            static_cast<double>(bytes) / averageRow * 9.0 / 8.0,
        static_cast<double>(std::uint64_t{1} << 26)));
    file_.rowLines.reserve(n);
    file_.rowOffsets.reserve(n);
    file_.rowLeadsBlank.reserve(n);
    for (std::size_t slot = 0; slot < file_.slots; ++slot) {
      if (!file_.countedOnly[slot]) {
        file_.values[slot].reserve(n);
      }
      file_.korvelin[slot].reserve(n);
    }
  }

  void mark(std::uint64_t offset, int line) {
    if (offset >= nextMark_) {
      file_.marks.push_back({offset, line});
      nextMark_ = offset + kMarkEvery;
    }
  }

  bool hold() {
    std::string_view line;
    if (!source_.next(line)) {
      return false;
    }
    if (source_.lineNumber() == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
      line.remove_prefix(3);
    }
    mark(source_.lineOffset(), source_.lineNumber());
    heldBytes_ += line.size();
    held_.emplace_back(line);
    heldLines_.push_back(source_.lineNumber());
    heldOffsets_.push_back(source_.lineOffset());
    return true;
  }

  void tooMuch() const {
    throw PrepError(file_.path, heldLines_.back(),
                    "more than 4 MiB of lines in front of the column titles "
                    "and their first rows: no export");
  }

  void findTitles() {
    std::size_t marker = kNone;
    std::size_t firstData = kNone;
    std::size_t title = kNone;
    while (title == kNone) {
      if (!hold()) {
        break;
      }
      const std::size_t k = held_.size() - 1;
      if (heldBytes_ > kMaxHeld) {
        tooMuch();
      }
      if (marker == kNone && isDataMarker(held_[k])) {
        marker = k;
        continue;
      }
      if (marker != kNone) {
        if (!isBlank(held_[k])) {
          title = k;
        }
        continue;
      }
      if (firstData == kNone && anySeparatorLooksLikeData(held_[k])) {
        firstData = k;
      }
      if (firstData != kNone && k - firstData >= kLookAhead) {
        break;
      }
    }
    if (title == kNone && marker == kNone && firstData != kNone) {
      for (std::size_t k = firstData; k-- > 0;) {
        if (!isBlank(held_[k])) {
          title = k;
          break;
        }
      }
      if (title == kNone) {
        throw PrepError(file_.path, heldLines_[firstData],
                        "data without a line of column titles in front");
      }
    }
    if (title == kNone) {
      throw PrepError(file_.path, 0,
                      "no data section: neither a [Data] line nor a line of "
                      "numbers");
    }
    file_.titleLine = heldLines_[title];
    std::vector<std::string_view> sample;
    std::size_t k = title + 1;
    for (;;) {
      for (; k < held_.size() && sample.size() < kSampleRows; ++k) {
        if (!isBlank(held_[k])) {
          sample.push_back(held_[k]);
        }
      }
      // Judged on fewer rows when the first ones are very long.
      if (sample.size() >= kSampleRows || heldBytes_ > kMaxHeld || !hold()) {
        break;
      }
      sample.clear();
      k = title + 1;
    }
    const std::string_view titleText = held_[title];
    file_.separator = findSeparator(titleText, sample);
    file_.decimalMark = findDecimalMark(file_.separator, sample);
    for (const std::string& cell :
         splitTitles(titleText, file_.separator, sample)) {
      file_.titles.emplace_back(trim(cell));
      if (file_.titles.size() > kMaxColumns) {
        throw PrepError(file_.path, file_.titleLine,
                        "more than 65,536 column titles: no export");
      }
    }
    for (std::size_t i = 0; i < title; ++i) {
      file_.headerLines.push_back(held_[i]);
    }
    chooseColumns();
    next_ = title + 1;
    reserveRows(sample);
  }

  // Room for the rows the file's size and its first rows suggest, so that
  // the table is not copied as it grows: a copy holds it twice at once.
  // Pages reserved and never written take no memory.
  void reserveRows(const std::vector<std::string_view>& sample) {
    if (!file_.fromDisk || sample.empty() || file_.size <= source_.bytesRead()) {
      return;
    }
    std::uint64_t bytes = 0;
    for (std::string_view row : sample) {
      bytes += row.size() + 1;
    }
    averageRow_ =
        static_cast<double>(bytes) / static_cast<double>(sample.size());
    reserve(file_.size - source_.bytesRead(), averageRow_, held_.size());
  }

  void chooseColumns() {
    std::vector<int> kept;
    // Columns some reading of the titles keeps for more than the mass.
    std::vector<int> notMassOnly;
    // Columns some reading of the titles keeps the numbers of.
    std::vector<int> exact;
    const auto take = [&](const ColumnsToKeep& keep) {
      for (int c : keep.columns) {
        kept.push_back(c);
        if (std::find(keep.massOnly.begin(), keep.massOnly.end(), c) ==
            keep.massOnly.end()) {
          notMassOnly.push_back(c);
        }
        if (std::find(keep.countedOnly.begin(), keep.countedOnly.end(), c) ==
            keep.countedOnly.end()) {
          exact.push_back(c);
        }
      }
    };
    if (keep_ == nullptr) {
      for (std::size_t c = 0; c < file_.titles.size(); ++c) {
        kept.push_back(static_cast<int>(c));
        notMassOnly.push_back(static_cast<int>(c));
        exact.push_back(static_cast<int>(c));
      }
    } else {
      take((*keep_)(file_.titles));
      // Titles are recoded once the whole file has shown its encoding; the
      // columns wanted under either reading are kept.
      if (!asciiOnly(held_[0])) {
        std::vector<std::string> recoded;
        for (const std::string& t : file_.titles) {
          recoded.push_back(latin1ToUtf8(t));
        }
        take((*keep_)(recoded));
      }
    }
    file_.slotOf.assign(file_.titles.size(), -1);
    for (int c : kept) {
      if (c >= 0 && static_cast<std::size_t>(c) < file_.titles.size() &&
          file_.slotOf[static_cast<std::size_t>(c)] < 0) {
        file_.slotOf[static_cast<std::size_t>(c)] =
            static_cast<int>(file_.slots++);
        lastKept_ = std::max(lastKept_, static_cast<std::size_t>(c));
      }
    }
    file_.countedOnly.assign(file_.slots, true);
    for (int c : exact) {
      if (c >= 0 && static_cast<std::size_t>(c) < file_.titles.size()) {
        file_.countedOnly[static_cast<std::size_t>(
            file_.slotOf[static_cast<std::size_t>(c)])] = false;
      }
    }
    startRows();
    massOnly_.assign(file_.slots, true);
    for (int c : notMassOnly) {
      if (c >= 0 && static_cast<std::size_t>(c) < file_.titles.size()) {
        massOnly_[static_cast<std::size_t>(
            file_.slotOf[static_cast<std::size_t>(c)])] = false;
      }
    }
  }

  // The table's columns and this reader's state per slot, before any row:
  // the slots chosen (and which are counted only).
  void startRows() {
    file_.values.resize(file_.slots);
    file_.korvelin.resize(file_.slots);
    file_.korvelinOther.resize(file_.slots);
    file_.counts.assign(file_.slots, 0);
    file_.constant.assign(file_.slots, std::nullopt);
    seen_.assign(file_.slots, 0);
    massSettled_.assign(file_.slots, false);
  }

  void cell(std::size_t column, std::string_view raw, std::size_t r) {
    if (column >= file_.slotOf.size() || file_.slotOf[column] < 0) {
      return;
    }
    const auto slot = static_cast<std::size_t>(file_.slotOf[column]);
    seen_[slot] = 1;
    std::string_view text = trim(raw);
    std::optional<std::string> pointed;
    if (file_.decimalMark == ',' && text.find(',') != std::string_view::npos &&
        (pointed = pointDecimal(text))) {
      text = *pointed;
    }
    if (r == 0) {
      file_.constant[slot] = std::string(text);
    } else if (file_.constant[slot] && *file_.constant[slot] != text) {
      file_.constant[slot].reset();
    }
    if (file_.countedOnly[slot] && plainFiniteNumber(text)) {
      // A plain number well inside a float's range is one whatever it
      // converts to: a counted column's cell is not converted. (A counted
      // column's byte tells only that the cell holds a number.)
      ++file_.counts[slot];
      file_.korvelin[slot][r] = ExportFile::kNearestFloat;
      return;
    }
    const std::optional<double> number = fastNumber(text);
    // A number beyond the range of a float ("0.73e873", "1e39") is one
    // korvelin would hold as infinity, and convert would write as "inf":
    // like the words "inf" and "nan", it is no number of the table.
    if (!number || std::isinf(static_cast<float>(*number))) {
      return;
    }
    const std::optional<float> stored = korvelin::entropy::probeReal(text);
    if (stored && std::isinf(*stored)) {
      return;
    }
    ++file_.counts[slot];
    if (file_.countedOnly[slot]) {
      file_.korvelin[slot][r] = ExportFile::kNearestFloat;
      return;
    }
    file_.values[slot][r] = *number;
    file_.korvelin[slot][r] = ExportFile::kRejected;
    if (stored) {
      // Bit for bit, so that a zero keeps its sign.
      // A negative zero is held apart: a measurement's value may have
      // lost its sign in the conversion to korvelin's unit (-0 + 0 is 0).
      if (std::bit_cast<std::uint32_t>(*stored) ==
              std::bit_cast<std::uint32_t>(static_cast<float>(*number)) &&
          !(*number == 0.0 && std::signbit(*number))) {
        file_.korvelin[slot][r] = ExportFile::kNearestFloat;
      } else {
        file_.korvelin[slot][r] = ExportFile::kOther;
        file_.korvelinOther[slot].emplace_back(r, *stored);
      }
    }
  }

  void row(std::string_view line, int lineNumber, std::uint64_t offset) {
    if (isBlank(line)) {
      return;
    }
    const std::size_t r = file_.rowLines.size();
    file_.rowLines.push_back(lineNumber);
    if (keep_ != nullptr) {
      file_.rowOffsets.push_back(offset);
      file_.rowLeadsBlank.push_back(isBlankByte(line.front()));
    }
    const double none = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t slot = 0; slot < file_.slots; ++slot) {
      if (!file_.countedOnly[slot]) {
        file_.values[slot].push_back(none);
      }
      file_.korvelin[slot].push_back(ExportFile::kNoValue);
    }
    std::fill(seen_.begin(), seen_.end(), 0);
    const char delimiter = delimiterOf(file_.separator);
    if (file_.separator != Separator::kBlanks &&
        line.find('"') == std::string_view::npos) {
      BytePlaces delimiters(line, delimiter);
      std::size_t column = 0;
      std::size_t start = 0;
      while (column <= lastKept_ && file_.slots > 0) {
        const std::size_t end = delimiters.next();
        if (column < file_.slotOf.size() && file_.slotOf[column] >= 0) {
          cell(column, line.substr(start, end - start), r);
        }
        ++column;
        if (end == line.size()) {
          break;
        }
        start = end + 1;
      }
    } else {
      const std::vector<std::string> cells = split(line, file_.separator);
      for (std::size_t c = 0; c < cells.size() && c <= lastKept_; ++c) {
        cell(c, cells[c], r);
      }
    }
    // Whether the row's text may be asked for: it is for a row without a
    // number where a measurement's column may need one, and for a row
    // without the mass until a mass column is refused (on its first such
    // row without text).
    bool textWanted = false;
    for (std::size_t s = 0; s < file_.slots; ++s) {
      if (!seen_[s]) {
        file_.constant[s].reset();  // a row without the cell
      }
      if (file_.korvelin[s][r] == ExportFile::kNoValue) {
        textWanted = textWanted || !massOnly_[s] || !massSettled_[s];
      }
    }
    if (!textWanted) {
      return;
    }
    const std::size_t textsBefore = file_.texts.size();
    rowText(line, r);
    if (file_.texts.size() == textsBefore) {
      for (std::size_t s = 0; s < file_.slots; ++s) {
        if (massOnly_[s] && file_.korvelin[s][r] == ExportFile::kNoValue) {
          if (!massSettled_[s] && !settledAt_.empty()) {
            settledAt_[s] = r;
          }
          massSettled_[s] = true;
        }
      }
    }
  }

  // Notes the first cell of the row that holds something other than a
  // number, if any.
  void rowText(std::string_view line, std::size_t r) {
    const char delimiter = delimiterOf(file_.separator);
    // Most rows that come here hold numbers alone: they are judged in one
    // pass, and the others scanned in place, without splitting them into
    // strings.
    if (file_.separator != Separator::kBlanks && file_.decimalMark == '.' &&
        line.find('"') == std::string_view::npos) {
      if (onlyNumbers(line, delimiter)) {
        return;
      }
      for (std::size_t start = 0;;) {
        const void* p = std::memchr(line.data() + start, delimiter,
                                    line.size() - start);
        const std::size_t end =
            p == nullptr ? line.size()
                         : static_cast<std::size_t>(
                               static_cast<const char*>(p) - line.data());
        const std::string_view text = trim(line.substr(start, end - start));
        if (!text.empty() && !isNumber(text)) {
          file_.texts.emplace_back(r, std::string(text));
          return;
        }
        if (p == nullptr) {
          return;
        }
        start = end + 1;
      }
    }
    for (const std::string& c :
         cellsWithMark(split(line, file_.separator), file_.decimalMark)) {
      const std::string_view text = trim(c);
      if (!text.empty() && !parseNumber(text)) {
        file_.texts.emplace_back(r, std::string(text));
        break;
      }
    }
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::uint64_t kNever =
      std::numeric_limits<std::uint64_t>::max();

  ExportFile& file_;
  LineSource& source_;
  const KeepColumns* keep_;
  std::uint64_t twoHalvesFrom_;
  std::vector<std::string> held_;
  std::vector<int> heldLines_;
  std::vector<std::uint64_t> heldOffsets_;
  std::size_t heldBytes_ = 0;
  std::size_t next_ = 0;
  std::size_t lastKept_ = 0;
  std::vector<char> seen_;         // per slot: this row has the cell
  std::vector<bool> massOnly_;     // per slot: kept for the mass alone
  std::vector<bool> massSettled_;  // per such slot: its column is refused
  std::uint64_t nextMark_ = 0;
  double averageRow_ = 0.0;  // bytes a row, from the first rows
  std::uint64_t half_ = 0;   // where the second half starts
  // The second half's: per slot kept for the mass alone, the row on which
  // its column was refused (kNone: none).
  std::vector<std::size_t> settledAt_;
};

}  // namespace

bool ExportFile::keeps(int column) const {
  return column >= 0 && static_cast<std::size_t>(column) < slotOf.size() &&
         slotOf[static_cast<std::size_t>(column)] >= 0;
}

bool ExportFile::keepsNumbers(int column) const {
  return keeps(column) &&
         !countedOnly[static_cast<std::size_t>(
             slotOf[static_cast<std::size_t>(column)])];
}

std::optional<double> ExportFile::number(std::size_t row, int column) const {
  if (!keeps(column)) {
    return std::nullopt;
  }
  if (numbersGone || cellsGone) {
    throw std::logic_error("the export's numbers were let go");
  }
  if (!keepsNumbers(column)) {
    throw std::logic_error("the column's numbers were counted, not kept");
  }
  const double v =
      values[static_cast<std::size_t>(slotOf[static_cast<std::size_t>(column)])]
            [row];
  return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

std::optional<float> ExportFile::korvelinValue(std::size_t row,
                                               int column) const {
  if (!keeps(column)) {
    return std::nullopt;
  }
  if (numbersGone) {
    throw std::logic_error("the export's numbers were let go");
  }
  const std::optional<double> n = number(row, column);
  return korvelinValue(row, column, n.value_or(0.0));
}

std::optional<float> ExportFile::korvelinValue(std::size_t row, int column,
                                               double cellNumber) const {
  if (!keeps(column)) {
    return std::nullopt;
  }
  if (cellsGone) {
    rowsWereLetGo();
  }
  if (!keepsNumbers(column)) {
    throw std::logic_error("the column's numbers were counted, not kept");
  }
  const auto slot =
      static_cast<std::size_t>(slotOf[static_cast<std::size_t>(column)]);
  switch (korvelin[slot][row]) {
  case kNearestFloat: return static_cast<float>(cellNumber);
  case kOther: {
    const std::vector<std::pair<std::size_t, float>>& other =
        korvelinOther[slot];
    const auto at = std::lower_bound(
        other.begin(), other.end(), row,
        [](const std::pair<std::size_t, float>& o, std::size_t r) {
          return o.first < r;
        });
    return at->second;
  }
  default: return std::nullopt;
  }
}

bool ExportFile::hasNumber(std::size_t row, int column) const {
  if (!keeps(column)) {
    return false;
  }
  if (cellsGone) {
    rowsWereLetGo();
  }
  return korvelin[static_cast<std::size_t>(
             slotOf[static_cast<std::size_t>(column)])][row] != kNoValue;
}

void ExportFile::letNumbersGo() {
  // What korvelin stores follows from a cell's byte and its number, which
  // the measurements hold from here on.
  numbersGone = true;
  std::vector<std::vector<double>>().swap(values);
}

void ExportFile::rowsWereLetGo() {
  throw std::logic_error("the export's rows were let go");
}

void ExportFile::letRowsGo() {
  rowsLetGo = rowCount();
  cellsGone = true;
  std::vector<int>().swap(rowLines);
  // Swapped with empty ones: clear() would keep the memory.
  std::vector<std::vector<double>>().swap(values);
  std::vector<std::vector<std::uint8_t>>().swap(korvelin);
  for (auto& other : korvelinOther) {
    std::vector<std::pair<std::size_t, float>>().swap(other);
  }
  std::vector<std::uint64_t>().swap(rowOffsets);
  std::vector<bool>().swap(rowLeadsBlank);
}

void ExportFile::keepOnly(const std::vector<int>& columns) {
  // A column's numbers are moved, not copied, and the others let go: the
  // table never stands twice in memory.
  std::vector<int> newSlotOf(slotOf.size(), -1);
  std::vector<std::vector<double>> newValues;
  std::vector<std::vector<std::uint8_t>> newKorvelin;
  std::vector<std::vector<std::pair<std::size_t, float>>> newOther;
  std::vector<int> newCounts;
  std::vector<std::optional<std::string>> newConstant;
  std::vector<bool> newCountedOnly;
  for (const int c : columns) {
    if (!keeps(c) || newSlotOf[static_cast<std::size_t>(c)] >= 0) {
      continue;
    }
    newSlotOf[static_cast<std::size_t>(c)] = static_cast<int>(newValues.size());
    const auto s = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(c)]);
    newValues.push_back(std::move(values[s]));
    newKorvelin.push_back(std::move(korvelin[s]));
    newOther.push_back(std::move(korvelinOther[s]));
    newCounts.push_back(counts[s]);
    newConstant.push_back(constant[s]);
    newCountedOnly.push_back(countedOnly[s]);
  }
  slotOf = std::move(newSlotOf);
  slots = newValues.size();
  values = std::move(newValues);
  korvelin = std::move(newKorvelin);
  korvelinOther = std::move(newOther);
  counts = std::move(newCounts);
  constant = std::move(newConstant);
  countedOnly = std::move(newCountedOnly);
}

std::optional<std::string> ExportFile::textOf(std::size_t row) const {
  const auto at = std::lower_bound(
      texts.begin(), texts.end(), row,
      [](const std::pair<std::size_t, std::string>& t, std::size_t r) {
        return t.first < r;
      });
  if (at == texts.end() || at->first != row) {
    return std::nullopt;
  }
  return at->second;
}

int ExportFile::numbersIn(int column) const {
  return keeps(column)
             ? counts[static_cast<std::size_t>(
                   slotOf[static_cast<std::size_t>(column)])]
             : 0;
}

std::optional<std::string> ExportFile::sameInEveryRow(int column) const {
  return keeps(column) ? constant[static_cast<std::size_t>(
                             slotOf[static_cast<std::size_t>(column)])]
                       : std::nullopt;
}

ExportFile parseExport(std::string path, std::string content) {
  ExportFile file;
  file.path = std::move(path);
  file.content = std::move(content);
  file.size = file.content.size();
  LineSource source(file.path, file.content);
  TableReader(file, source, nullptr).read();
  return file;
}

ExportFile readExport(const std::string& path, const KeepColumns& keep,
                      const ReadTuning& tuning) {
  namespace fs = std::filesystem;
  ExportFile file;
  file.path = path;
  file.fromDisk = true;
  std::error_code error;
  if (fs::is_directory(path, error)) {
    throw PrepError(path, 0, "cannot open the file");
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    throw PrepError(path, 0, "cannot open the file");
  }
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};
  const auto stamp = [&]() -> std::pair<std::uint64_t, std::int64_t> {
    std::error_code e;
    const std::uintmax_t size = fs::file_size(path, e);
    const auto time = fs::last_write_time(path, e);
    return {e ? 0 : static_cast<std::uint64_t>(size),
            e ? 0
              : static_cast<std::int64_t>(
                    time.time_since_epoch().count())};
  };
  std::tie(file.size, file.modified) = stamp();
  LineSource source(path, in, file.size, tuning.block);
  TableReader(file, source, &keep, tuning.twoHalvesFrom).read();
  // A file cut or written while it was read gives rows of two versions.
  if (source.bytesRead() != file.size || stamp() != std::pair(file.size, file.modified)) {
    throw PrepError(path, source.lineNumber(),
                    "the file changed while it was read (" +
                        std::to_string(source.bytesRead()) + " bytes read of " +
                        std::to_string(file.size) + "); read it again once "
                        "it is complete");
  }
  return file;
}

std::string readFileBytes(const std::string& path, std::size_t atMost,
                          std::string_view why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw PrepError(path, 0, "cannot open the file");
  }
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const auto count = static_cast<std::size_t>(in.gcount());
    if (count > atMost - bytes.size()) {
      throw PrepError(path, 0,
                      "larger than " + std::to_string(atMost >> 20) + " MiB; " +
                          std::string(why));
    }
    bytes.append(buffer, count);
  }
  if (in.bad()) {
    throw PrepError(path, 0, "cannot read the file");
  }
  return bytes;
}

}  // namespace prep
