#include "recordio/record_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/os.h"
#include "recordio/console.h"

namespace korvelin::recordio {
namespace {

using platform::os;
using platform::SysError;

// A write the system does not complete is never passed over silently: the
// table would be wrong on disk while the run reports success.
IoCondition writeCondition(SysError error) {
  switch (error) {
  case SysError::kDiskFull: return IoCondition::kDiskFull;
  case SysError::kAccessDenied: return IoCondition::kWriteRefused;
  case SysError::kNone:
  case SysError::kNotFound:
  case SysError::kPathNotFound:
  case SysError::kExists:
  case SysError::kTooManyOpenFiles:
  case SysError::kBadName:
  case SysError::kInterrupted:
  case SysError::kOther: return IoCondition::kWriteFailed;
  }
  return IoCondition::kWriteFailed;
}

}  // namespace

void resetInput(Unit& unit) {
  unit.input = InputBuffer{unit.readBlock, 0, 0};
  unit.readBlock[0] = '\0';
  unit.in = &unit.input;
  unit.blockOffset = 0;
  unit.finalLineFeedSupplied = false;
  unit.lastByteWasLineFeed = true;
}

// The supplied final LF is not in the file.
std::uint64_t readPosition(const Unit& unit) {
  if (unit.finalLineFeedSupplied) {
    return unit.blockOffset;
  }
  return unit.blockOffset + unit.input.next;
}

// The next refill reads from the position. Positions handed back here lie
// before the end of the file, so that refill delivers bytes of the file
// and sets what the end-of-file rule needs to know.
void resumeReadingAt(Unit& unit, std::uint64_t position) {
  unit.input.next = 0;
  unit.input.fill = 0;
  unit.readBlock[0] = '\0';
  unit.blockOffset = position;
  unit.finalLineFeedSupplied = false;
  unit.lastByteWasLineFeed = true;
  unit.atEnd = false;
}

int refillInput(Unit& unit) {
  if (unit.atEnd) {
    return kNoMoreBytes;
  }
  // A printer or serial device has a handle and is read through it like a
  // file (a device ignores the offset).
  if (unit.kind == RecordKind::kDevice && unit.handle == platform::kNoFile) {
    // NUL (and ERR, which has nothing to read) are at their end at once.
    int byte = unit.consoleBound ? refillConsoleInput() : kNoMoreBytes;
    if (byte == kNoMoreBytes) {
      unit.atEnd = true;
    }
    return byte;
  }
  InputBuffer& in = unit.input;
  if (unit.finalLineFeedSupplied) {
    unit.atEnd = true;
    return kNoMoreBytes;
  }
  std::uint64_t offset = unit.blockOffset + in.fill;
  platform::TransferResult got =
      os().readAt(unit.handle, offset, {unit.readBlock, kDiskReadBlock});
  if (got.error != SysError::kNone) {
    // Nothing is used up: the next statement tries the same block again.
    return kByteReadFailed;
  }
  unit.blockOffset = offset;
  in.data = unit.readBlock;
  in.next = 0;
  if (got.count == 0) {
    // A final line without its LF is still a record: supply the LF once.
    if (unit.lastByteWasLineFeed) {
      in.fill = 0;
      unit.atEnd = true;
      return kNoMoreBytes;
    }
    unit.readBlock[0] = '\n';
    unit.readBlock[1] = '\0';
    in.fill = 1;
    unit.finalLineFeedSupplied = true;
  } else {
    in.fill = got.count;
    unit.readBlock[got.count] = '\0';
    unit.lastByteWasLineFeed = unit.readBlock[got.count - 1] == '\n';
  }
  return static_cast<unsigned char>(in.data[in.next++]);
}

int endReadRecord(Unit& unit) {
  // A CR ends the data of its record. Console input can end right behind
  // one (a 132-byte block ends on the CR and the next block is the
  // control-Z line): the record ended at the CR and still stands, and the
  // next read meets the end. A disk file always gets its final LF.
  bool passedCarriageReturn = false;
  for (;;) {
    InputBuffer& in = *unit.in;
    if (in.next < in.fill) {
      const char* start = in.data + in.next;
      const std::size_t left = in.fill - in.next;
      const void* lf = std::memchr(start, '\n', left);
      if (lf != nullptr) {
        in.next += static_cast<std::size_t>(static_cast<const char*>(lf) -
                                            start) + 1;
        return 0;
      }
      passedCarriageReturn = passedCarriageReturn ||
                             std::memchr(start, '\r', left) != nullptr;
      in.next = in.fill;
    }
    int byte = refillInput(unit);
    if (byte < 0) {
      return byte == kNoMoreBytes && passedCarriageReturn ? 0 : byte;
    }
    if (byte == '\n') {
      return 0;
    }
    passedCarriageReturn = passedCarriageReturn || byte == '\r';
  }
}

void startOutput(Unit& unit) {
  if (unit.atEnd) {
    raiseIo(IoCondition::kReadAfterEnd, StatementKind::kWrite, unit.name());
  }
  if (unit.writing || unit.kind == RecordKind::kDevice) {
    return;
  }
  // The old content goes with the first write statement, not with the
  // open: a run that writes nothing leaves the file as it was.
  std::uint64_t position = readPosition(unit);
  std::optional<std::uint64_t> size = os().fileSize(unit.handle);
  if (!size || *size > position) {
    SysError error = os().setEnd(unit.handle, position);
    if (error != SysError::kNone) {
      raiseIo(writeCondition(error), StatementKind::kWrite, unit.name());
    }
  }
  unit.writing = true;
  unit.writeOffset = position;
  unit.writeFill = 0;
}

void flushUnit(Unit& unit, StatementKind statement) {
  if (unit.writeFill == 0) {
    return;
  }
  platform::TransferResult put = os().writeAt(
      unit.handle, unit.writeOffset, {unit.writeBlock, unit.writeFill});
  unit.writeOffset += put.count;
  if (put.error != SysError::kNone || put.count < unit.writeFill) {
    unit.writeFill = 0;
    raiseIo(put.error == SysError::kNone ? IoCondition::kDiskFull
                                          : writeCondition(put.error),
            statement, unit.name());
  }
  unit.writeFill = 0;
}

void putBytes(Unit& unit, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t room = kDiskWriteBlock - unit.writeFill;
    std::size_t take = std::min(room, bytes.size());
    std::memcpy(unit.writeBlock + unit.writeFill, bytes.data(), take);
    unit.writeFill += take;
    bytes.remove_prefix(take);
    if (unit.writeFill == kDiskWriteBlock) {
      flushUnit(unit, StatementKind::kWrite);
    }
  }
}

void putBlanks(Unit& unit, std::int32_t n) {
  static constexpr std::string_view kBlanks = "                ";
  while (n > 0) {
    std::size_t take = std::min<std::size_t>(kBlanks.size(),
                                             static_cast<std::size_t>(n));
    putBytes(unit, kBlanks.substr(0, take));
    n -= static_cast<std::int32_t>(take);
  }
}

void endOutputRecord(Unit& unit) { putBytes(unit, "\r\n"); }

}  // namespace korvelin::recordio
