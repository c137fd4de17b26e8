// A magnetometer export split into its header, its column titles and its
// data rows. Nothing here knows what the columns mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

/// Where a line of a file read from disk starts: line `line` (1-based)
/// starts at byte `offset`. Taken every so often while the file is read, so
/// that a byte offset can be turned into its line without holding them all.
struct LineMark {
  std::uint64_t offset = 0;
  int line = 1;
};

/// Which columns of an export to keep numbers of (0-based indices; the
/// others are passed over cell by cell), and which of them are kept only
/// for the sample mass: a row without one of those is looked at for text
/// only until the first such row without text, the one a mass column is
/// refused on.
/// Of those, `countedOnly` are columns whose numbers are counted and noted
/// as present or not row by row, but not kept: columns that may serve a
/// quantity but are not the likely choice for it.
struct ColumnsToKeep {
  std::vector<int> columns;
  std::vector<int> massOnly;
  std::vector<int> countedOnly;
};

/// The columns to keep, given the titles.
using KeepColumns =
    std::function<ColumnsToKeep(const std::vector<std::string>& titles)>;

/// An export read as a table. Only what the isotherms and the checks need
/// is held: the header lines, the titles, and per data row its line and the
/// numbers of the kept columns.
struct ExportFile {
  std::string path;  // as the user gave it, for messages
  /// The bytes, when the export was given in memory (parseExport); empty
  /// when it was read from disk (readExport), where korvelin reads it.
  std::string content;
  bool fromDisk = false;
  /// The size and modification time the file had when it was read.
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  /// The lines in front of the titles, without their line ends, as UTF-8
  /// (a Latin-1 file is recoded, a UTF-8 byte-order mark dropped).
  std::vector<std::string> headerLines;
  LineEnds lineEnds = LineEnds::kLf;
  bool latin1 = false;  // the file was not UTF-8 and was read as Latin-1
  Separator separator = Separator::kComma;
  char decimalMark = '.';
  int titleLine = 0;  // 1-based
  std::vector<std::string> titles;
  /// Line starts every 64 KiB or so, for files read from disk.
  std::vector<LineMark> marks;

  /// The data rows: non-blank lines after the titles.
  std::size_t rowCount() const {
    return cellsGone ? rowsLetGo : rowLines.size();
  }
  /// Throws std::logic_error once the rows are let go (letRowsGo).
  int rowLine(std::size_t row) const {
    if (cellsGone) {
      rowsWereLetGo();
    }
    return rowLines[row];
  }
  /// Whether the numbers of a column were kept.
  bool keeps(int column) const;
  /// Whether the numbers of a kept column were kept, not only counted.
  bool keepsNumbers(int column) const;
  /// The number a kept column holds in a row (nothing for another column);
  /// throws std::logic_error for a column counted only.
  std::optional<double> number(std::size_t row, int column) const;
  /// Whether a kept column holds a number in a row, counted only or not.
  bool hasNumber(std::size_t row, int column) const;
  /// What korvelin stores for that cell's text, when it reads it; throws
  /// std::logic_error for a column counted only.
  std::optional<float> korvelinValue(std::size_t row, int column) const;
  /// The same given the cell's number (what number() gave), which is all
  /// it needs once the numbers are let go.
  std::optional<float> korvelinValue(std::size_t row, int column,
                                     double number) const;
  /// The first cell of a row that holds something other than a number, for
  /// rows that lack a number in a kept column.
  std::optional<std::string> textOf(std::size_t row) const;
  /// Rows with a number in a kept column.
  int numbersIn(int column) const;
  /// The text a kept column holds in every row alike, if it does.
  std::optional<std::string> sameInEveryRow(int column) const;

  /// Keeps the numbers of `columns` alone (those kept so far): the others
  /// read as columns without numbers from then on.
  void keepOnly(const std::vector<int>& columns);

  /// Lets the numbers go once the measurements are taken, keeping how
  /// korvelin stores each cell: korvelinValue given the cell's number
  /// answers as before; number() and korvelinValue() without it must not be
  /// asked again (they throw std::logic_error).
  void letNumbersGo();

  /// Lets the rows go once korvelin's reading is taken: every cell's
  /// number, each row's line and place in the file. The number of rows,
  /// the counts, the texts and the constant columns are kept; rowLine(),
  /// number(), hasNumber() and korvelinValue() must not be asked again
  /// (they throw std::logic_error).
  void letRowsGo();

  // The storage behind the calls above.
  std::vector<int> slotOf;  // per column: index into a row's kept values, or -1
  std::size_t slots = 0;
  /// Per slot: the numbers counted only, its `values` empty.
  std::vector<bool> countedOnly;
  std::vector<int> rowLines;
  /// Where each row's line starts in the file, for files read from disk.
  std::vector<std::uint64_t> rowOffsets;
  /// Whether each such row starts with a blank or a tab.
  std::vector<bool> rowLeadsBlank;
  /// Per slot, the number of each row (NaN: no number); a column apiece,
  /// so that letting one go frees its memory without a copy of the rest.
  std::vector<std::vector<double>> values;
  /// What korvelin stores for each cell (per slot, per row): nothing (no
  /// number), the nearest float to `values` (nearly always; never for a
  /// negative zero), the float in `korvelinOther` under the cell's slot and
  /// row, or nothing for a number korvelin rejects. A byte a cell instead
  /// of a float.
  enum KorvelinStore : std::uint8_t {
    kNoValue,
    kNearestFloat,
    kOther,
    kRejected,
  };
  std::vector<std::vector<std::uint8_t>> korvelin;
  bool numbersGone = false;  // letNumbersGo
  /// Per slot, (row, float) in row order.
  std::vector<std::vector<std::pair<std::size_t, float>>> korvelinOther;
  std::vector<std::pair<std::size_t, std::string>> texts;  // by row
  std::vector<int> counts;         // per slot
  std::vector<std::optional<std::string>> constant;  // per slot
  bool cellsGone = false;  // letRowsGo
  std::size_t rowsLetGo = 0;
  /// Throws the std::logic_error of a row asked for once let go.
  [[noreturn]] static void rowsWereLetGo();
};

/// The number a cell of the table holds (blanks around it allowed): [sign]
/// digits[.digits] or .digits, then an optional exponent of E, e, D or d
/// with optional sign and digits, or a bare sign and digits ("1.5+3" is
/// 1500). Anything else, including "inf" and "0x10", is nothing. This is how
/// the check reads the export as a table; what korvelin takes from the file
/// comes from korvelin's own reader (isotherms.h).
std::optional<double> parseNumber(std::string_view text);

/// Whether trimmed text is a plain number (digits, a point, an exponent
/// with E or e) well inside a float's range: below 1e30, with an exponent
/// of at most 30 either way and at most 40 digits. The table counts the
/// cells of a counted column that hold one without converting them; such a
/// text is one parseNumber reads, and one whose value, as a float and as
/// korvelin stores it, is finite.
bool plainFiniteNumber(std::string_view text);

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
/// mark (from the titles and the rows after them together), and the rows,
/// keeping the numbers of every column. Raises PrepError when there is no
/// data section or the bytes are no text.
ExportFile parseExport(std::string path, std::string content);

/// The same, reading the file at `path` once in large blocks and keeping
/// the numbers of the columns `keep` names. Memory grows with the rows, not
/// with the columns or the length of a line: a line longer than 16 MiB, a
/// NUL byte, or more than 4 MiB of lines in front of the titles are refused
/// with the line they stand on, and so is a file that changes while read.
/// The rows are read in two halves at once, on two threads, when enough
/// bytes follow the titles (`tuning`: the table is the same whatever it
/// says).
struct ReadTuning {
  /// The rows are read in two halves when at least this many bytes follow
  /// the titles.
  std::uint64_t twoHalvesFrom = std::uint64_t{8} << 20;
  /// The bytes one read asks for (a smaller file's buffer is its size).
  std::size_t block = std::size_t{1} << 20;
};

ExportFile readExport(const std::string& path, const KeepColumns& keep,
                      const ReadTuning& tuning = {});

/// Reads a whole file as bytes; raises PrepError when it cannot, or when
/// it holds more than `atMost` bytes (nothing more is read then; `why`
/// follows the size in the message).
std::string readFileBytes(
    const std::string& path,
    std::size_t atMost = std::numeric_limits<std::size_t>::max(),
    std::string_view why = {});

}  // namespace prep
