#include "recordio/free_form_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin::recordio {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr ScanStop kValue = ScanStop::kValue;
constexpr ScanStop kAtEnd = ScanStop::kValueAtRecordEnd;
constexpr ScanStop kNoMore = ScanStop::kEndOfData;
constexpr ScanStop kError = ScanStop::kError;

// One value as a statement sees it: how it ended, its text, the separator
// the scanner noted for it, and the offset in the whole stream where the
// scan stopped (behind the separator, or at the CR or LF of a record end).
struct Value {
  ScanStop stop;
  std::string text;
  char separator;
  std::size_t stoppedAt;
  bool overlong = false;
  bool endedAtRecordEnd = false;
  IoCondition error = IoCondition::kBadRepeatCount;

  bool operator==(const Value&) const = default;
};

void PrintTo(const Value& v, std::ostream* os) {
  *os << "{stop " << static_cast<int>(v.stop) << ", \"" << v.text
      << "\", sep " << static_cast<int>(v.separator) << ", at "
      << v.stoppedAt << (v.overlong ? ", overlong" : "")
      << (v.endedAtRecordEnd ? ", ended at record end" : "") << "}";
}

// Drives one statement of `items` values over `stream`, as a reader does:
// the bytes come in pieces of `piece` bytes (the last piece of the stream
// may be shorter), each copied into a buffer that is spoilt once the scan
// of it is done, so that a text the scanner kept pointing into an old piece
// would show. Record ends are passed over through their LF. Stops at a
// slash, an error or the end of the stream.
std::vector<Value> scanStatement(std::string_view stream, int items,
                                 std::size_t piece) {
  FreeFormScanner s;
  startStatement(s);
  std::vector<Value> got;
  std::size_t pos = 0;
  for (int item = 0; item < items && !slashEndsStatement(s); ++item) {
    for (;;) {
      const std::size_t limit =
          std::min(stream.size(), (pos / piece + 1) * piece);
      std::string bytes(stream.substr(pos, limit - pos));
      const ScanResult r = scanValue(s, bytes);
      const std::string text(r.text);
      std::fill(bytes.begin(), bytes.end(), '#');
      pos += r.position;
      if (r.stop == ScanStop::kEndOfData) {
        if (pos < stream.size()) {
          continue;
        }
        got.push_back({kNoMore, "", 0, pos});
        return got;
      }
      if (r.stop == ScanStop::kRecordEnd) {
        pos += recordRemainder(stream.substr(pos));
        continue;
      }
      if (r.stop == ScanStop::kError) {
        got.push_back({kError, "", 0, pos, false, false, r.error});
        return got;
      }
      got.push_back({r.stop, text, s.lastSeparator, pos, r.overlong,
                     s.endedAtRecordEnd});
      if (r.stop == ScanStop::kValueAtRecordEnd) {
        pos += recordRemainder(stream.substr(pos));
      }
      break;
    }
  }
  return got;
}

struct Case {
  std::string_view note;
  std::string bytes;
  std::vector<Value> values;  // the statement reads this many
};

const std::string kLongest(kValueCapacity, '7');
const std::string kOverlong(kValueCapacity + 1, '7');

const std::vector<Case> kAccepted = {
    {"comma, blank, tab, slash", "1.5,-2 3\t4/5",
     {{kValue, "1.5", ',', 4},
      {kValue, "-2", ' ', 7},
      {kValue, "3", ' ', 9},
      {kValue, "4", '/', 11}}},
    {"a value ended by its record end stops at the CR",
     "12345.6\r\n7\r\n",
     {{kAtEnd, "12345.6", ' ', 7, false, true}, {kAtEnd, "7", ' ', 10, false, true}}},
    {"LF alone ends a record too", "1\n2\n",
     {{kAtEnd, "1", ' ', 1, false, true}, {kAtEnd, "2", ' ', 3, false, true}}},
    {"after a lone CR the rest up to the LF is passed over",
     "1\r2,3\n4,", {{kAtEnd, "1", ' ', 1, false, true}, {kValue, "4", ',', 8}}},
    {"blanks and blank lines in front of a value give nothing",
     "  \r\n\t\r\n\r\n  5,", {{kValue, "5", ',', 13}}},
    {"a comma first, and two in a row, give null values", ",,3,",
     {{kValue, "", ',', 1}, {kValue, "", ',', 2}, {kValue, "3", ',', 4}}},
    {"comma, blank, comma: null", "5, ,6,",
     {{kValue, "5", ',', 2}, {kValue, "", ',', 4}, {kValue, "6", ',', 6}}},
    {"blanks around a comma are one separator with it", "5 , 6 ,7,",
     {{kValue, "5", ' ', 2}, {kValue, "6", ' ', 6}, {kValue, "7", ',', 9}}},
    {"a record end and a comma behind it are one separator", "5\r\n,6,",
     {{kAtEnd, "5", ' ', 1, false, true}, {kValue, "6", ',', 6}}},
    {"a comma at a line end, then one on the next line: null", "5,\r\n,6,",
     {{kValue, "5", ',', 2}, {kValue, "", ',', 5}, {kValue, "6", ',', 7}}},
    {"a slash ends the statement's values", "1,/2,3",
     {{kValue, "1", ',', 2}, {kValue, "", '/', 3}}},
    {"the example of the header", "1,,3*2.5 /",
     {{kValue, "1", ',', 2},
      {kValue, "", ',', 3},
      {kValue, "2.5", ' ', 9},
      {kValue, "2.5", ' ', 9},
      {kValue, "2.5", ' ', 9},
      {kValue, "", '/', 10}}},
    {"a repeat count gives the value again without scanning", "3*2.5,1,",
     {{kValue, "2.5", ',', 6},
      {kValue, "2.5", ',', 6},
      {kValue, "2.5", ',', 6},
      {kValue, "1", ',', 8}}},
    {"a repeated null value", "2*,1,",
     {{kValue, "", ',', 3}, {kValue, "", ',', 3}, {kValue, "1", ',', 5}}},
    {"a repeated null value at a record end", "2*\r\n7,",
     {{kAtEnd, "", ' ', 2}, {kValue, "", ' ', 4}, {kValue, "7", ',', 6}}},
    {"bytes that are no separator are text", "1;2!x\x1a\xff,",
     {{kValue, "1;2!x\x1a\xff", ',', 8}}},
    {"NUL is text", "1\0 2,"s, {{kValue, "1\0"s, ' ', 3}, {kValue, "2", ',', 5}}},
    {"\"(\", \")\" and quotation marks inside a plain value are text",
     "a(b)'c\" 1,", {{kValue, "a(b)'c\"", ' ', 8}, {kValue, "1", ',', 10}}},
    {"parenthesised: blanks and record ends passed over, commas kept",
     "(1, 2\r\n 3) 4,", {{kValue, "1,23", ' ', 10}, {kValue, "4", ',', 13}}},
    {"empty parentheses are a null value", "() 4,",
     {{kValue, "", ' ', 2}, {kValue, "4", ',', 5}}},
    {"quoted: two marks stand for one; the byte behind the closing mark "
     "is the separator, whatever it is",
     "'it''s'x\"a,b\",", {{kValue, "it's", 'x', 8}, {kValue, "a,b", ',', 14}}},
    {"an empty quoted value", "'' 4,", {{kValue, "", ' ', 3}, {kValue, "4", ',', 5}}},
    {"an LF behind a closing mark stays to end the record", "'a'\n5,",
     {{kValue, "a", '\n', 3}, {kValue, "5", ',', 6}}},
    {"a CR behind a closing mark is its separator", "'a'\r\n5,",
     {{kValue, "a", '\r', 4}, {kValue, "5", ',', 7}}},
    {"a quoted value over a record end loses the next record's first byte",
     "'ab\r\ncd',5,", {{kValue, "abd", ',', 9}, {kValue, "5", ',', 11}}},
    {"a text as long as the store", kLongest + ",",
     {{kValue, kLongest, ',', kValueCapacity + 1}}},
    {"a longer text is reported overlong", kOverlong + ",1,",
     {{kValue, kLongest, ',', kValueCapacity + 2, true}, {kValue, "1", ',', kValueCapacity + 4}}},
    {"the stream ends inside a value: the caller meets its end of data",
     "1,23", {{kValue, "1", ',', 2}, {kNoMore, "", 0, 4}}},
};

// Texts are compared up to the store: an overlong text is reported with
// whatever part of it the scanner could show.
std::vector<Value> clipped(std::vector<Value> values) {
  for (Value& v : values) {
    if (v.overlong && v.text.size() > kValueCapacity) {
      v.text.resize(kValueCapacity);
    }
  }
  return values;
}

TEST(FreeFormScannerTest, AcceptedValuesWithHowAndWhereTheyEnded) {
  for (const Case& c : kAccepted) {
    SCOPED_TRACE(c.note);
    const int items = static_cast<int>(c.values.size());
    EXPECT_EQ(clipped(scanStatement(c.bytes, items, c.bytes.size() + 1)),
              c.values);
  }
}

// A value may be cut anywhere by the end of a range (a block buffer, a
// console block): the scanner must give the same values, stopping at the
// same places, however the bytes come.
TEST(FreeFormScannerTest, RangesCutAnywhereGiveTheSameValues) {
  for (const Case& c : kAccepted) {
    SCOPED_TRACE(c.note);
    const int items = static_cast<int>(c.values.size());
    constexpr std::size_t kPieces[] = {1, 2, 3, 5, 16, 17};
    for (std::size_t piece : kPieces) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      EXPECT_EQ(clipped(scanStatement(c.bytes, items, piece)), c.values);
    }
  }
}

struct Rejected {
  std::string_view bytes;
  IoCondition error;
  std::size_t stoppedAt;  // just behind the "*"
};

TEST(FreeFormScannerTest, RejectedRepeatCountsStopBehindTheStar) {
  const std::string overlongCount = std::string(kValueCapacity, '0') + "2*5";
  const Rejected kRejected[] = {
      {"0*5,", IoCondition::kBadRepeatCount, 2},
      {"*5,", IoCondition::kBadRepeatCount, 1},  // no count at all
      {"x*5,", IoCondition::kBadRepeatCount, 2},
      {"-2*5,", IoCondition::kBadRepeatCount, 3},
      {"1.5*2,", IoCondition::kBadRepeatCount, 4},
      {"2*3*4,", IoCondition::kSecondRepeatCount, 4},
      {"2**,", IoCondition::kSecondRepeatCount, 3},
      {overlongCount, IoCondition::kBadRepeatCount, kValueCapacity + 2},
  };
  for (const Rejected& c : kRejected) {
    SCOPED_TRACE(std::string(c.bytes.substr(0, 12)));
    for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{2}}) {
      const std::vector<Value> got = scanStatement(c.bytes, 1, piece);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].stop, kError);
      EXPECT_EQ(got[0].error, c.error);
      EXPECT_EQ(got[0].stoppedAt, c.stoppedAt);
    }
  }
}

// A new statement forgets everything of the last one: a pending count, the
// slash, a value cut off by the end of a range.
TEST(FreeFormScannerTest, StartStatementForgetsTheLastStatement) {
  FreeFormScanner s;
  startStatement(s);
  ASSERT_EQ(scanValue(s, "3*1/").stop, kValue);
  ASSERT_EQ(s.repeatsLeft, 2u);
  ASSERT_TRUE(slashEndsStatement(s) || s.repeatsLeft > 0);
  startStatement(s);
  EXPECT_EQ(s.repeatsLeft, 0u);
  EXPECT_EQ(s.lastSeparator, ',');
  ASSERT_EQ(scanValue(s, "'unfinished").stop, kNoMore);
  startStatement(s);
  const ScanResult r = scanValue(s, "8,");
  EXPECT_EQ(r.stop, kValue);
  EXPECT_EQ(r.text, "8");
  EXPECT_EQ(s.valueMode, ValueMode::kPlain);
}

}  // namespace
}  // namespace korvelin::recordio
