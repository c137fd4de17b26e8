// A magnetometer export split into its header, its column titles and its
// data rows. Nothing here knows what the columns mean.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace prep {

/// A failure tied to a place in an input: reported as "file:line: message".
class PrepError : public std::runtime_error {
 public:
  PrepError(std::string file, int line, const std::string& message)
      : std::runtime_error(message), file_(std::move(file)), line_(line) {}
  const std::string& file() const { return file_; }
  /// 1-based; 0 when the message is about the file as a whole.
  int line() const { return line_; }

 private:
  std::string file_;
  int line_;
};

struct DataRow {
  int line = 0;  // 1-based line number in the file
  /// The cells as text, numbers with a decimal point whatever mark the
  /// file uses.
  std::vector<std::string> cells;
};

/// What stands between the cells of a line.
enum class Separator {
  kComma,
  kTab,
  kSemicolon,
  kBlanks,  // runs of blanks and tabs; titles may be apart by two or more
};

/// "comma", "tab", "semicolon" or "blanks".
const char* separatorName(Separator separator);

/// How the lines of a file end.
enum class LineEnds { kLf, kCrLf, kCr, kMixed };

/// "LF", "CR LF", "CR" or "mixed".
const char* lineEndsName(LineEnds ends);

struct ExportFile {
  std::string path;  // as the user gave it, for messages
  std::string content;  // the bytes as read: what korvelin reads
  /// The lines without their line ends, as UTF-8 (a Latin-1 file is
  /// recoded, a UTF-8 byte-order mark dropped).
  std::vector<std::string> lines;
  LineEnds lineEnds = LineEnds::kLf;
  bool latin1 = false;  // the file was not UTF-8 and was read as Latin-1
  Separator separator = Separator::kComma;
  char decimalMark = '.';
  int titleLine = 0;  // 1-based
  std::vector<std::string> titles;
  std::vector<DataRow> rows;  // non-blank lines after the titles
};

/// The number a cell of the table holds (blanks around it allowed): [sign]
/// digits[.digits] or .digits, then an optional exponent of E, e, D or d
/// with optional sign and digits, or a bare sign and digits ("1.5+3" is
/// 1500). Anything else, including "inf" and "0x10", is nothing. This is how
/// the check reads the export as a table; what korvelin takes from the file
/// comes from korvelin's own reader (isotherms.h).
std::optional<double> parseNumber(std::string_view text);

/// The first cell of a row that holds something other than a number (a
/// remark, a word), without the blanks around it.
std::optional<std::string> textOf(const DataRow& row);

/// Splits one line at a one-byte delimiter; a cell in double quotes may
/// hold the delimiter, and "" inside it stands for one quote.
std::vector<std::string> splitCells(std::string_view line, char delimiter);

/// Splits a line of `file` as its rows are split, with decimal commas
/// turned into points where the file uses them. Header lines that hold
/// no separator of the file's kind are split at commas, then at blanks.
std::vector<std::string> splitLine(const ExportFile& file,
                                   std::string_view line);

/// Where each line of `bytes` starts: a line ends with LF, CR LF or a CR
/// alone. The first entry is 0; line k (1-based) starts at entry k - 1.
std::vector<std::size_t> lineStarts(std::string_view bytes);

/// Finds the column titles ("[Data]" followed by the titles, or else the
/// line in front of the first line of numbers), the separator and decimal
/// mark (from the titles and the rows after them together), and the rows.
/// Raises PrepError when there is no data section or the bytes are no
/// text.
ExportFile parseExport(std::string path, std::string content);

/// Reads a whole file as bytes; raises PrepError when it cannot.
std::string readFileBytes(const std::string& path);

}  // namespace prep
