#include "recordio/free_form_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recordio/value_conversion.h"

namespace korvelin::recordio {
namespace {

// What a byte can do to a value. Everything not listed is text.
enum class ByteClass : std::uint8_t {
  kText,
  kLineEnd,  // CR, LF
  kBlank,    // space, tab
  kOpen,     // "("
  kClose,    // ")"
  kQuote,    // apostrophe, quotation mark
  kStar,
  kComma,
  kSlash,
};

constexpr std::array<ByteClass, 256> kByteClass = [] {
  std::array<ByteClass, 256> table{};
  table['\r'] = table['\n'] = ByteClass::kLineEnd;
  table[' '] = table['\t'] = ByteClass::kBlank;
  table['('] = ByteClass::kOpen;
  table[')'] = ByteClass::kClose;
  table['\''] = table['"'] = ByteClass::kQuote;
  table['*'] = ByteClass::kStar;
  table[','] = ByteClass::kComma;
  table['/'] = ByteClass::kSlash;
  return table;
}();

// Once a plain value has a text, "(", ")" and quotation marks are text
// like any letter; only these bytes can end it or change it.
constexpr std::array<bool, 256> kEndsPlainText = [] {
  std::array<bool, 256> table{};
  for (char c : {'\r', '\n', ' ', '\t', '*', ',', '/'}) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

ByteClass classOf(char c) { return kByteClass[static_cast<unsigned char>(c)]; }

bool endsPlainText(char c) {
  return kEndsPlainText[static_cast<unsigned char>(c)];
}

// The end of a plain text that starts at p: the first byte that can end
// it, or `last`. A text is usually a number of about ten bytes, and a byte
// loop pays a mispredicted branch where it ends; sixteen bytes are tested
// at once while sixteen are left in the range.
const char* plainTextEnd(const char* p, const char* last) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i star = _mm_set1_epi8('*');
  while (last - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, comma),
                                _mm_cmpeq_epi8(v, blank));
    ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, tab));
    ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, slash));
    ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, carriageReturn));
    ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, lineFeed));
    ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, star));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (found != 0) {
      return p + std::countr_zero(found);
    }
    p += 16;
  }
#endif
  while (p != last && !endsPlainText(*p)) {
    ++p;
  }
  return p;
}

void append(FreeFormScanner& s, const char* first, const char* last) {
  const auto size = static_cast<std::size_t>(last - first);
  const std::size_t taken = std::min(size, kValueCapacity - s.length);
  std::memcpy(s.text.data() + s.length, first, taken);
  s.length += taken;
  if (taken < size) {
    s.overlong = true;
  }
}

void append(FreeFormScanner& s, char c) { append(s, &c, &c + 1); }

std::string_view stored(const FreeFormScanner& s) {
  return {s.text.data(), s.length};
}

// One call over a range: where the range lies, and where its part of a
// plain value's text begins (null while it has none). A plain text is one
// run of bytes, so it is shown in place unless an earlier range already
// held part of it.
struct Cursor {
  const char* first;
  const char* last;
  const char* text = nullptr;

  std::size_t offset(const char* p) const {
    return static_cast<std::size_t>(p - first);
  }
};

ScanResult stopped(ScanStop how, std::size_t position) {
  return {how, false, IoCondition::kBadRepeatCount, position, {}};
}

ScanResult failed(const Cursor& at, const char* stop, IoCondition error) {
  return {ScanStop::kError, false, error, at.offset(stop), {}};
}

bool emptySoFar(const FreeFormScanner& s, const Cursor& at) {
  return at.text == nullptr && s.length == 0 && !s.overlong;
}

// The text of a plain value that ends at `end`: in place when it lies in
// this range alone, else completed in the scanner's store.
std::string_view plainText(FreeFormScanner& s, const Cursor& at,
                           const char* end) {
  if (at.text != nullptr && s.length == 0 && !s.overlong) {
    return {at.text, static_cast<std::size_t>(end - at.text)};
  }
  if (at.text != nullptr) {
    append(s, at.text, end);
  }
  return stored(s);
}

// Every value ends here. Inlined into each place a value ends, as it lies
// on the path of every value read.
[[gnu::always_inline]] inline ScanResult ended(FreeFormScanner& s,
                                               const Cursor& at,
                                               const char* textEnd,
                                               const char* stop,
                                               char separator, ScanStop how) {
  s.inValue = false;
  s.lastSeparator = separator;
  std::string_view text = s.valueMode == ValueMode::kPlain
                              ? plainText(s, at, textEnd)
                              : stored(s);
  const bool overlong = s.overlong || text.size() > kValueCapacity;
  // A repeated value is given again on later calls, when the range it
  // came from may be gone: keep it.
  if (s.repeatsLeft > 0 && text.data() != s.text.data()) {
    s.length = 0;
    append(s, text.data(), text.data() + text.size());
    text = stored(s);
  }
  s.overlong = overlong;
  return {how, overlong, IoCondition::kBadRepeatCount, at.offset(stop), text};
}

// Bytes after the opening mark are the text up to the closing mark; two
// marks in a row stand for one. The byte behind the closing mark is the
// value's separator whatever it is, except that an LF stays to end the
// record.
ScanResult scanQuoted(FreeFormScanner& s, const Cursor& at, const char* p) {
  for (; p != at.last; ++p) {
    const char c = *p;
    if (s.dropFirstByte) {
      // The first byte of the record after a record end inside the value.
      s.dropFirstByte = false;
      continue;
    }
    if (s.afterMark) {
      s.afterMark = false;
      if (c == s.closingMark) {
        append(s, c);
        continue;
      }
      return ended(s, at, p, c == '\n' ? p : p + 1, c, ScanStop::kValue);
    }
    if (c == '\r' || c == '\n') {
      s.dropFirstByte = true;
      return stopped(ScanStop::kRecordEnd, at.offset(p));
    }
    if (c == s.closingMark) {
      s.afterMark = true;
      continue;
    }
    append(s, c);
  }
  return stopped(ScanStop::kEndOfData, at.offset(at.last));
}

// Every plain or parenthesised value, byte by byte, in the order of tests
// that decides what a byte does: record end, blank, "(", ")", quotation
// mark, "*", comma, slash, text.
[[gnu::noinline]] ScanResult scanBytes(FreeFormScanner& s, Cursor at) {
  for (const char* p = at.first; p != at.last; ++p) {
    const char c = *p;
    switch (classOf(c)) {
    case ByteClass::kLineEnd:
      // A record end counts as a blank, and ends the value only where a
      // blank would.
      if (s.valueMode == ValueMode::kParenthesised ||
          (emptySoFar(s, at) && s.repeatsLeft == 0)) {
        return stopped(ScanStop::kRecordEnd, at.offset(p));
      }
      s.endedAtRecordEnd = !emptySoFar(s, at);
      return ended(s, at, p, p, ' ', ScanStop::kValueAtRecordEnd);
    case ByteClass::kBlank:
      if ((emptySoFar(s, at) && s.repeatsLeft == 0) ||
          s.valueMode == ValueMode::kParenthesised) {
        continue;
      }
      return ended(s, at, p, p + 1, ' ', ScanStop::kValue);
    case ByteClass::kOpen:
      if (emptySoFar(s, at)) {
        s.valueMode = ValueMode::kParenthesised;
        continue;
      }
      break;
    case ByteClass::kClose:
      if (s.valueMode == ValueMode::kParenthesised) {
        return ended(s, at, p, p + 1, ' ', ScanStop::kValue);
      }
      break;
    case ByteClass::kQuote:
      if (emptySoFar(s, at)) {
        s.valueMode = ValueMode::kQuoted;
        s.closingMark = c;
        return scanQuoted(s, at, p + 1);
      }
      break;
    case ByteClass::kStar: {
      // What stands before "*" is a count: "3*2.5" is 2.5 three times.
      if (s.repeatsLeft > 0) {
        return failed(at, p + 1, IoCondition::kSecondRepeatCount);
      }
      const bool empty = emptySoFar(s, at);
      const std::string_view count = s.valueMode == ValueMode::kPlain
                                         ? plainText(s, at, p)
                                         : stored(s);
      if (empty || s.overlong || count.size() > kValueCapacity) {
        return failed(at, p + 1, IoCondition::kBadRepeatCount);
      }
      const Conversion<std::int32_t> n = convertInteger(count);
      if (n.error || n.value <= 0) {
        return failed(at, p + 1, IoCondition::kBadRepeatCount);
      }
      s.repeatsLeft = static_cast<std::uint32_t>(n.value) - 1;
      s.length = 0;
      at.text = nullptr;
      continue;
    }
    case ByteClass::kComma:
      if (emptySoFar(s, at) && s.lastSeparator == ' ' && s.repeatsLeft == 0) {
        // "5 , 6": the blanks and the comma are one separator.
        s.lastSeparator = ',';
        continue;
      }
      if (s.valueMode == ValueMode::kParenthesised) {
        break;
      }
      return ended(s, at, p, p + 1, ',', ScanStop::kValue);
    case ByteClass::kSlash:
      return ended(s, at, p, p + 1, '/', ScanStop::kValue);
    case ByteClass::kText:
      break;
    }
    // A byte of the text.
    if (s.valueMode != ValueMode::kPlain) {
      append(s, c);
      continue;
    }
    if (at.text == nullptr) {
      at.text = p;
    }
    // The rest of a plain text runs up to the next byte that can end it.
    while (p + 1 != at.last && !endsPlainText(p[1])) {
      ++p;
    }
  }
  // The range ends inside the value: keep this range's part of its text.
  if (at.text != nullptr) {
    append(s, at.text, at.last);
  }
  return stopped(ScanStop::kEndOfData, at.offset(at.last));
}

}  // namespace

void startStatement(FreeFormScanner& s) {
  s.lastSeparator = ',';
  s.repeatsLeft = 0;
  s.valueMode = ValueMode::kPlain;
  s.endedAtRecordEnd = false;
  s.inValue = false;
  s.overlong = false;
  s.afterMark = false;
  s.dropFirstByte = false;
  s.length = 0;
}

ScanResult scanValue(FreeFormScanner& s, std::string_view bytes) {
  Cursor at{bytes.data(), bytes.data() + bytes.size()};
  if (!s.inValue) {
    if (s.repeatsLeft > 0) {
      // "3*2.5": the second and third values are the first one again.
      --s.repeatsLeft;
      return {ScanStop::kValue, s.overlong, IoCondition::kBadRepeatCount, 0,
              stored(s)};
    }
    s.inValue = true;
    s.length = 0;
    s.overlong = false;
    s.valueMode = ValueMode::kPlain;
    s.endedAtRecordEnd = false;
  }
  if (s.valueMode == ValueMode::kQuoted) {
    return scanQuoted(s, at, at.first);
  }
  // Most values of a data record are a run of text behind a few blanks,
  // ended within the range by a comma, a blank, a slash or the record end
  // ("12345.6,"), or no text at all before a comma (",,"). They are taken
  // here, as scanBytes would take them, without its byte-by-byte tests.
  if (s.valueMode == ValueMode::kPlain && s.length == 0 && !s.overlong) {
    const char* p = at.first;
    if (s.repeatsLeft == 0) {
      while (p != at.last && (*p == ' ' || *p == '\t')) {
        ++p;
      }
    }
    if (p != at.last && classOf(*p) == ByteClass::kText) {
      at.text = p;
      p = plainTextEnd(p, at.last);
      // Tests in the order of how often each ends a value of an export,
      // rather than a switch: an indirect jump is dearer to mispredict.
      if (p != at.last) {
        const char c = *p;
        if (c == ',') {
          return ended(s, at, p, p + 1, ',', ScanStop::kValue);
        }
        if (c == '\r' || c == '\n') {
          s.endedAtRecordEnd = true;
          return ended(s, at, p, p, ' ', ScanStop::kValueAtRecordEnd);
        }
        if (c == ' ' || c == '\t') {
          return ended(s, at, p, p + 1, ' ', ScanStop::kValue);
        }
        if (c == '/') {
          return ended(s, at, p, p + 1, '/', ScanStop::kValue);
        }
        // "*": a repeat count.
      }
      at.text = nullptr;
    } else if (p != at.last && *p == ',' &&
               (s.lastSeparator != ' ' || s.repeatsLeft > 0)) {
      return ended(s, at, p, p + 1, ',', ScanStop::kValue);
    }
  }
  return scanBytes(s, at);
}

std::size_t recordRemainder(std::string_view bytes) {
  const std::size_t lineFeed = bytes.find('\n');
  return lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
}

}  // namespace korvelin::recordio
