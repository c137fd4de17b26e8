#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "recordio/run_error.h"

namespace korvelin::recordio {

/// Outcome of converting one free-form value text: either a value, or the
/// input/output condition that rejects the text.
template <typename T>
struct Conversion {
  T value{};
  std::optional<IoCondition> error;  ///< set when the text is rejected
};

/// The fast path for the common case of an export, a plain decimal such as
/// "12345.6" or "-1.234E-03": [sign] digits [. digits] [letter [sign]
/// digits], at most 15 digits in the mantissa (leading zeros count), at
/// most three in the exponent, and a power of ten within 10^±22 once the
/// point is moved. Gives the same float as convertReal for every such text
/// and nullopt for any other text (convertReal then decides, and may still
/// accept it: "1.5+3", "0.0000000000000001"). Inline, below, so that a
/// reader pays no call for it.
[[nodiscard]] inline std::optional<float> convertPlainReal(
    std::string_view text);

/// Converts a plain (not quoted, not parenthesised), non-empty real text:
/// [sign] mantissa [exponent], with exponent letters E, e, D, d or a bare
/// sign ("1.5+3" is 1500): convertPlainReal first, the general way when it
/// declines. Rounded to the nearest double, then to the nearest float (two
/// roundings). Errors: kBadReal for any other form, kRealBeyondDouble
/// beyond the double range, kRealBeyondSingle when the double exceeds
/// 0x1.fffffe0000001p+127 in magnitude.
[[nodiscard]] Conversion<float> convertReal(std::string_view text);

/// Converts a plain, non-empty integer text: [sign] digits, or base "#"
/// digits (base 2..36, empty or 0 meaning 16). A NUL or control-Z byte ends
/// the digits. Errors: kBadIntegerDigit, kIntegerOverflow, kSecondBaseMark,
/// kBadBase.
[[nodiscard]] Conversion<std::int32_t> convertInteger(std::string_view text);

// ---------------------------------------------------------------------------
// The fast path
// ---------------------------------------------------------------------------

namespace detail {

/// The powers of ten that a double holds exactly. A mantissa of at most 15
/// digits is exact as well (below 2^53), so scaling it by one of these is a
/// single correctly rounded operation, which gives the nearest double.
inline constexpr std::array<double, 23> kExactPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::int64_t kMaxExactDigits = 15;
inline constexpr std::int64_t kMaxExactPlace = 22;

/// digits * 10^place rounded to the nearest double, then to the nearest
/// float, for digits < 10^15 and |place| <= 22: "12345.6" is 123456 / 10^1.
/// At most 15 digits times 10^22 stays far below the largest float, and
/// anything non-zero divided by 10^22 far above the float subnormals.
[[nodiscard]] inline float scaleExactly(std::uint64_t digits,
                                        std::int64_t place, bool negative) {
  const auto d = static_cast<double>(digits);
  const double magnitude =
      place >= 0 ? d * kExactPowersOfTen[static_cast<std::size_t>(place)]
                 : d / kExactPowersOfTen[static_cast<std::size_t>(-place)];
  const auto value = static_cast<float>(magnitude);
  return negative ? -value : value;
}

[[nodiscard]] inline bool isDecimalDigit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

}  // namespace detail

inline std::optional<float> convertPlainReal(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // The digits before and after the point, read as one integer; with more
  // than 15 of them the sum may have wrapped, and the text is refused.
  std::uint64_t digits = 0;
  const char* const integerBegin = p;
  for (; p != end && detail::isDecimalDigit(*p); ++p) {
    digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  std::int64_t count = p - integerBegin;
  std::int64_t fractionDigits = 0;
  if (p != end && *p == '.') {
    const char* const fractionBegin = ++p;
    for (; p != end && detail::isDecimalDigit(*p); ++p) {
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    fractionDigits = p - fractionBegin;
    count += fractionDigits;
  }
  if (count == 0 || count > detail::kMaxExactDigits) {
    return std::nullopt;
  }
  std::int64_t exponent = 0;
  if (p != end) {
    // "1.5+3", a sign alone, is left to the general conversion.
    if (*p != 'E' && *p != 'e' && *p != 'D' && *p != 'd') {
      return std::nullopt;
    }
    ++p;
    bool negativeExponent = false;
    if (p != end && (*p == '+' || *p == '-')) {
      negativeExponent = *p == '-';
      ++p;
    }
    const char* const exponentBegin = p;
    for (; p != end && detail::isDecimalDigit(*p) && p - exponentBegin < 3;
         ++p) {
      exponent = exponent * 10 + (*p - '0');
    }
    if (p == exponentBegin || p != end) {
      return std::nullopt;  // "1.5E", "1e0005", "1e5x"
    }
    exponent = negativeExponent ? -exponent : exponent;
  }
  const std::int64_t place = exponent - fractionDigits;
  if (place < -detail::kMaxExactPlace || place > detail::kMaxExactPlace) {
    return std::nullopt;
  }
  return detail::scaleExactly(digits, place, negative);
}

}  // namespace korvelin::recordio
