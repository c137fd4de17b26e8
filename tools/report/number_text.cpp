/*
 * Turns numbers into the text people and programs read, and measures UTF-8 text. fieldText builds
 * on fixed and rereads its own output to pick the number of decimals. utf8SequenceAt checks one
 * encoded character at a time for a caller that steps through bytes, while displayWidth only
 * counts lead bytes and checks nothing.
 */
#include "number_text.h"

#include <cmath>
#include <cstdio>

namespace korvelin::report {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // -0.000 says nothing that 0.000 does not.
  std::string result = text;
  // Only a sign followed by nothing but zeros and a point is dropped: fixed(-0.0004, 3) gives
  // "0.000", but fixed(-0.0006, 3) keeps "-0.001".
  if (result.front() == '-' &&
      result.find_first_not_of("-0.") == std::string::npos) {
    result.erase(0, 1);
  }
  return result;
}

std::string fieldText(const std::optional<double>& field) {
  if (!field) {
    return "*****";
  }
  std::string text = fixed(*field, 2);
  // Rereading the two-decimal text shows whether rounding lost anything: 0.1234 gives "0.12",
  // which is off by 0.0034, so it becomes "0.123400" and then "0.1234" once the trailing zeros are
  // cut.
  if (std::fabs(*field - std::stod(text)) > 1e-9) {
    text = fixed(*field, 6);
    text.erase(text.find_last_not_of('0') + 1);
  }
  return text;
}

std::string widthText(double width) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", width);
  return text;
}

std::string machineNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::size_t utf8SequenceAt(std::string_view bytes, std::size_t i,
                           char32_t& code) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 start values
  // beyond U+10FFFF, so both count as invalid.
  const std::size_t length = lead < 0x80                  ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || i + length > bytes.size()) {
    return 0;
  }
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // C3 A9 this gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
  code = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    code = code << 6 | (next & 0x3Fu);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // An overlong form decodes to a value below its length's smallest: E0 80 80 gives 0, which is
  // under 0x800.
  if (code < kLeast[length] || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (char c : text) {
    // "°C" is C2 B0 43, so it counts as 2.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // not a continuation byte
      ++width;
    }
  }
  return width;
}

}  // namespace korvelin::report
