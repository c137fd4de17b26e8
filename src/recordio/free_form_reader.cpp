#include "recordio/free_form_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "recordio/free_form_scanner.h"
#include "recordio/record_buffer.h"
#include "recordio/value_conversion.h"

namespace korvelin::recordio {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

struct ReadStatement {
  Unit* unit = nullptr;
  bool active = false;
  bool started = false;
  bool fixedForm = false;
  std::size_t fieldWidth = 0;
  std::int32_t policy = 0;
  ReadOutcome outcome = 0;
  FreeFormScanner scanner;
};

// One statement is in progress at a time, so one instance serves all units.
ReadStatement statement;
bool itemAssigned = false;

bool takesBackEndOfFile() { return (statement.policy & 1) != 0; }

bool takesBackErrors() { return (statement.policy & 4) != 0; }

ReadOutcome endOfFile(IoCondition condition = IoCondition::kEndOfFile) {
  if (!takesBackEndOfFile()) {
    statement.active = false;
    raiseIo(condition, StatementKind::kRead, statement.unit->name());
  }
  statement.outcome = -1;
  return statement.outcome;
}

ReadOutcome error(IoCondition condition) {
  if (!takesBackErrors()) {
    statement.active = false;
    raiseIo(condition, StatementKind::kRead, statement.unit->name());
  }
  statement.outcome = codeOf(condition);
  return statement.outcome;
}

ReadOutcome byteFailure(int byte) {
  return byte == kNoMoreBytes ? endOfFile() : error(IoCondition::kReadFailure);
}

// The work of a statement begins with its first item (or endRead).
bool start() {
  if (statement.started) {
    return true;
  }
  statement.started = true;
  if (statement.unit->atEnd) {
    endOfFile(IoCondition::kReadAfterEnd);
    return false;
  }
  startStatement(statement.scanner);
  return true;
}

// Whether an item may read: the statement is running and nothing has ended
// it yet. Otherwise the item returns the statement's outcome as it stands.
bool readyForItem() {
  if (!statement.active) {
    throw std::logic_error("read item outside a read statement");
  }
  return statement.outcome == 0 && start();
}

// Scans the next value out of the unit's buffer, refilling it whenever the
// value runs past its end, and converts it into `item`. A value ended by
// its record end is converted before that record end is passed over: the
// pass may refill the buffer the text lies in. The item takes the value
// only once the pass has succeeded.
template <typename T, typename Convert>
ReadOutcome scanAndConvert(Unit& unit, T& item, Convert convert,
                           IoCondition overlongCondition) {
  FreeFormScanner& s = statement.scanner;
  for (;;) {
    InputBuffer& in = *unit.in;
    const ScanResult r =
        scanValue(s, {in.data + in.next, in.fill - in.next});
    in.next += r.position;
    if constexpr (std::is_same_v<T, float>) {
      // A plain number ended by its separator: the common case, without
      // the general handling below.
      if (r.stop == ScanStop::kValue && s.valueMode == ValueMode::kPlain &&
          !r.text.empty() && !r.overlong) {
        if (const std::optional<float> plain = convertPlainReal(r.text)) {
          item = *plain;
          itemAssigned = true;
          return 0;
        }
      }
    }
    switch (r.stop) {
    case ScanStop::kEndOfData:
      if (int byte = refillInput(unit); byte < 0) {
        return byteFailure(byte);
      }
      putBackByte(unit);
      continue;
    case ScanStop::kRecordEnd:
      // The record's data end here; everything through its LF goes with
      // them.
      if (int passed = endReadRecord(unit); passed < 0) {
        return byteFailure(passed);
      }
      continue;
    case ScanStop::kError: return error(r.error);
    case ScanStop::kValue:
    case ScanStop::kValueAtRecordEnd: break;
    }
    const bool null = r.text.empty() && !r.overlong;
    std::optional<IoCondition> rejected;
    T value{};
    if (null) {
      // Nothing to convert: the item keeps its value.
    } else if (s.valueMode != ValueMode::kPlain) {
      rejected = IoCondition::kDelimitedNumber;
    } else if (r.overlong) {
      // A text longer than the value store is refused rather than cut: a
      // cut number would be a different number.
      rejected = overlongCondition;
    } else {
      Conversion<T> converted = convert(r.text);
      rejected = converted.error;
      value = converted.value;
    }
    if (r.stop == ScanStop::kValueAtRecordEnd) {
      if (int passed = endReadRecord(unit); passed < 0) {
        return byteFailure(passed);
      }
    }
    if (rejected) {
      return error(*rejected);
    }
    if (!null) {
      item = value;
      itemAssigned = true;
    }
    return 0;
  }
}

template <typename T, typename Convert>
ReadOutcome readNumber(T& item, Convert convert,
                       IoCondition overlongCondition) {
  itemAssigned = false;
  if (!readyForItem()) {
    return statement.outcome;
  }
  if (slashEndsStatement(statement.scanner)) {
    return 0;
  }
  return scanAndConvert(*statement.unit, item, convert, overlongCondition);
}

}  // namespace

ReadOutcome beginRead(UnitNumber number, std::string_view format,
                      OutcomePolicy policy) {
  noteStatement(StatementKind::kRead);
  Unit* unit = findUnit(number, Direction::kRead);
  if (unit == nullptr) {
    throw std::logic_error("read from a unit that is not connected");
  }
  // Field by field: the scanner's value store needs no clearing, and a
  // statement starts for every set of an isotherm file.
  statement.unit = unit;
  statement.active = true;
  statement.started = false;
  statement.fixedForm = false;
  statement.fieldWidth = 0;
  statement.outcome = 0;
  statement.policy = static_cast<std::int32_t>(policy);
  if (!format.empty()) {
    // "(A50)": one character field of the given width.
    statement.fixedForm = true;
    std::size_t width = 0;
    for (char c : format) {
      if (c >= '0' && c <= '9') {
        width = std::min<std::size_t>(width * 10 + std::size_t(c - '0'), 1u << 20);
      }
    }
    statement.fieldWidth = width;
  }
  return 0;
}

ReadOutcome readReal(float& item) {
  return readNumber(item, convertReal, IoCondition::kBadReal);
}

ReadOutcome readInteger(std::int32_t& item) {
  return readNumber(item, convertInteger, IoCondition::kBadIntegerDigit);
}

ReadOutcome readText(std::span<char> item) {
  if (!readyForItem()) {
    return statement.outcome;
  }
  Unit& unit = *statement.unit;
  std::size_t width = std::min(statement.fieldWidth, item.size());
  // The field is collected apart and stored only once it is complete: the
  // end of the file can only be met at its start (the supplied final LF
  // sees to that), but a failed system read can stop it half-way, and the
  // item must then keep what it held.
  std::array<char, 256> local;
  std::string wide;  // only for fields wider than any the program reads
  char* field = local.data();
  if (width > local.size()) {
    wide.resize(width);
    field = wide.data();
  }
  std::size_t taken = 0;
  while (taken < width) {
    int byte = nextByte(unit);
    if (byte < 0) {
      return byteFailure(byte);
    }
    if (byte == kCarriageReturn || byte == kLineFeed) {
      putBackByte(unit);
      break;
    }
    field[taken++] = static_cast<char>(byte);
  }
  std::copy_n(field, taken, item.begin());
  std::fill(item.begin() + static_cast<std::ptrdiff_t>(taken), item.end(), ' ');
  return 0;
}

bool lastItemAssigned() { return itemAssigned; }

ReadOutcome endRead() {
  if (!statement.active) {
    throw std::logic_error("endRead outside a read statement");
  }
  if (statement.outcome != 0) {
    statement.active = false;
    return statement.outcome;
  }
  if (!start()) {
    statement.active = false;
    return statement.outcome;
  }
  if (statement.fixedForm || !statement.scanner.endedAtRecordEnd) {
    if (int byte = endReadRecord(*statement.unit); byte < 0) {
      ReadOutcome outcome = byteFailure(byte);
      statement.active = false;
      return outcome;
    }
  }
  statement.active = false;
  return 0;
}

void resetReadStatementForTesting() {
  statement = ReadStatement{};
  itemAssigned = false;
}

}  // namespace korvelin::recordio
