#pragma once

// Free-form value scanning over byte ranges: which bytes make up the next
// value, how it ended and where scanning stopped. Nothing is read from a
// unit and nothing is converted here: the unit-driven read statements
// (free_form_reader.h) and the companion programs feed the bytes, and
// value_conversion.h turns a value text into a number.
//
// A record's bytes may come in pieces (a unit's block buffer, a console
// block): the scanner takes whatever range it is given and, when the range
// ends inside a value, keeps what it has seen in its state, so the caller
// can fetch the next bytes and call again. The scanner never passes over a
// record end itself: at a CR or LF it stops and leaves it to the caller,
// since the rest of a record may lie beyond the range at hand.
//
// Example, one statement over «1,,3*2.5 /» in one range:
//   call 1: kValue "1", lastSeparator ',', stopped behind the comma
//   call 2: kValue "" (null), lastSeparator ','
//   call 3: kValue "2.5", lastSeparator ' ', repeatsLeft 2
//   call 4, 5: kValue "2.5" again, nothing scanned
//   call 6: kValue "" (null), lastSeparator '/': the statement reads no more

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recordio/run_error.h"

namespace korvelin::recordio {

/// Longest value text the scanner holds; a longer one is reported overlong
/// rather than cut, since a cut number would be another number.
inline constexpr std::size_t kValueCapacity = 260;

/// How the value being scanned began.
enum class ValueMode : std::uint8_t {
  kPlain,          ///< with anything but "(" or a quotation mark
  kParenthesised,  ///< with "(": blanks inside are passed over, commas kept
  kQuoted,         ///< with an apostrophe or a quotation mark
};

/// Where and why a call of scanValue stopped.
enum class ScanStop : std::uint8_t {
  /// A value ended; its separator was consumed (or, for an LF behind a
  /// quoted value's closing mark, left in place to end the record).
  kValue,
  /// A value ended at the CR or LF at `position`, which is not consumed:
  /// the caller passes over the record end through its LF before it takes
  /// another value or ends the statement.
  kValueAtRecordEnd,
  /// The CR or LF at `position` ends the record while no value has ended
  /// (blank lines in front of a value, or a parenthesised or quoted value
  /// that goes on): the caller passes over the record end through its LF,
  /// then calls again with the bytes behind it.
  kRecordEnd,
  /// Every byte of the range was taken and the value goes on: the caller
  /// calls again with the bytes that follow, or meets the end of its data.
  kEndOfData,
  /// The value cannot be read; `error` says why and `position` is just
  /// behind the "*" that showed it.
  kError,
};

/// What free-form scanning keeps between the values of one statement. Set
/// afresh with startStatement. The fields without a `///` line belong to
/// the scanner: they let a value run from one range into the next.
struct FreeFormScanner {
  /// The byte that ended the previous value: ',', ' ' (a blank, a tab, a
  /// record end or ")"), '/', or after a quoted value the byte behind its
  /// closing mark. ',' when a statement starts.
  char lastSeparator = ',';
  /// How the last value began.
  ValueMode valueMode = ValueMode::kPlain;
  /// The last value was ended by its record end (and the caller has passed
  /// over that record end): the statement needs no further pass at its end.
  bool endedAtRecordEnd = false;

  bool inValue = false;        // a value has begun and not ended
  bool overlong = false;       // the value ran past kValueCapacity
  bool afterMark = false;      // the range ended on a quoted value's mark
  bool dropFirstByte = false;  // a quoted value went over its record end
  char closingMark = 0;

  // Kept apart from lastSeparator: a read that took both as one word
  // right after a store of one of them would wait for the store.
  /// How many more values repeat the last one because of a count "n*".
  std::uint32_t repeatsLeft = 0;

  std::size_t length = 0;  // bytes of the value in `text`
  /// The value's bytes when it cannot be shown in the caller's range: it
  /// ran over ranges, is parenthesised or quoted, or is repeated.
  std::array<char, kValueCapacity> text{};
};

/// Outcome of one call of scanValue.
struct [[nodiscard]] ScanResult {
  ScanStop stop = ScanStop::kEndOfData;
  /// kValue, kValueAtRecordEnd: the value ran past kValueCapacity; its text
  /// is not all there.
  bool overlong = false;
  /// kError: kBadRepeatCount or kSecondRepeatCount.
  IoCondition error = IoCondition::kBadRepeatCount;
  /// Index in the range where scanning stopped (see ScanStop).
  std::size_t position = 0;
  /// kValue, kValueAtRecordEnd: the value's text, empty for a null value
  /// (unless overlong). Points into the range or into the scanner; valid
  /// until the range's bytes change or scanValue is called again.
  std::string_view text;
};

/// Resets the scanner for a new statement: lastSeparator ',', no repeat
/// count pending, no value in progress.
void startStatement(FreeFormScanner& scanner);

/// Whether a slash has ended the statement's values: the items still to
/// come are not read and keep their values.
[[nodiscard]] inline bool slashEndsStatement(const FreeFormScanner& scanner) {
  return scanner.lastSeparator == '/' && scanner.repeatsLeft == 0;
}

/// Scans the next value from `bytes`, or goes on with the value that the
/// last call left unfinished. While a repeat count is pending, gives the
/// repeated value again without looking at `bytes`. Never fails on a byte
/// of the value itself (conversion judges the text); kError only for a bad
/// repeat count.
ScanResult scanValue(FreeFormScanner& scanner, std::string_view bytes);

/// For callers that hold all their bytes in one range: how many bytes from
/// the start of `bytes` the rest of the current record takes, through its
/// first LF (bytes.size() when there is none). What to pass over at a
/// kRecordEnd or kValueAtRecordEnd stop, and at the end of a statement
/// whose last value did not end at its record end.
[[nodiscard]] std::size_t recordRemainder(std::string_view bytes);

}  // namespace korvelin::recordio
