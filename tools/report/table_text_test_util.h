#pragma once

// Result tables written as korvelin writes them, for tests that want the
// cells rounded exactly as a real table rounds them.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace korvelin::report::tables {

/// A value in korvelin's layout: F8.3 for a temperature (width 8), F11.3 for
/// a cell (width 11), no digit before the period when the integer part is
/// zero: 0.5 -> "       .500".
inline std::string edited(double value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*.3f", width, value);
  std::string s = text;
  std::size_t zero = s.find("0.");
  if (zero != std::string::npos &&
      (zero == 0 || s[zero - 1] == ' ' || s[zero - 1] == '-')) {
    std::string shifted(1, ' ');
    shifted += s.substr(0, zero);
    shifted += s.substr(zero + 1);
    return shifted;
  }
  return s;
}

/// One row: the mean temperature and a cell per field.
using RowValues = std::pair<double, std::vector<double>>;

/// The whole table: the heading with F5.2 fields, then the rows, CR LF.
inline std::string tableText(const std::vector<double>& fields,
                             const std::vector<RowValues>& rows) {
  std::string text = " T/B    ";
  for (double b : fields) {
    char field[16];
    std::snprintf(field, sizeof field, "%13.2f", b);
    text += field;
  }
  text += "\r\n";
  for (const auto& [t, cells] : rows) {
    text += edited(t, 8);
    for (double v : cells) {
      text += "  " + edited(v, 11);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace korvelin::report::tables
