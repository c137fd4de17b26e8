#pragma once

// The records of a connected unit as bytes in its buffers: reading a disk
// file block by block and handing out its bytes (RecordReader), and
// collecting a write statement's bytes until a block is full (RecordWriter).

#include <cstdint>
#include <string_view>

#include "recordio/run_error.h"
#include "recordio/units.h"

namespace korvelin::recordio {

/// Points the unit's reads at the start of its file, through its own read
/// block; what an open leaves a unit with.
void resetInput(Unit& unit);

// Reading (RecordReader).

/// Refills the input and returns the next byte; kNoMoreBytes (and sets atEnd)
/// or kByteReadFailed when there is none.
int refillInput(Unit& unit);

/// The next byte of the unit's input: 0..255, kNoMoreBytes or kByteReadFailed.
inline int nextByte(Unit& unit) {
  InputBuffer& in = *unit.in;
  if (in.next < in.fill) {
    return static_cast<unsigned char>(in.data[in.next++]);
  }
  return refillInput(unit);
}

/// Steps back over the byte nextByte just delivered.
inline void putBackByte(Unit& unit) { --unit.in->next; }

/// The offset in the file of the next byte a read of the unit delivers.
std::uint64_t readPosition(const Unit& unit);

/// Moves a disk unit that is reading back or forward to a position inside
/// its file that a read reached before, as if reading had stopped there.
void resumeReadingAt(Unit& unit, std::uint64_t position);

/// Passes over the rest of the current record through its LF, or to the
/// end of input when a CR passed over has ended the record. Returns 0,
/// kNoMoreBytes or kByteReadFailed.
int endReadRecord(Unit& unit);

// Writing (RecordWriter). A write the system does not complete raises
// F6421, F6422 or F6423 against the write statement, or, in flushUnit,
// against the statement it is given.

/// Starts a write statement: a unit that is not writing yet is cut at its
/// position first. Raises F6405 on a unit at its end.
void startOutput(Unit& unit);

/// Appends bytes to the record, writing the buffer out whenever it fills.
void putBytes(Unit& unit, std::string_view bytes);

/// Appends n blanks.
void putBlanks(Unit& unit, std::int32_t n);

/// Ends the record with CR LF.
void endOutputRecord(Unit& unit);

/// Writes the buffered bytes to the file.
void flushUnit(Unit& unit, StatementKind statement);

}  // namespace korvelin::recordio
