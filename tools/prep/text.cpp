/*
 * Small string helpers: lower-casing, trimming blanks and tabs, splitting into lower-case
 * alphanumeric words, exact word lookup, printf formatting of one double, and double-quoting.
 */
#include "text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace prep {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  // Only spaces and tabs are trimmed, so a trailing "\r" stays; all-blank text gives "".
  while (first < last && (text[first] == ' ' || text[first] == '\t')) {
    ++first;
  }
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) {
    --last;
  }
  return std::string(text.substr(first, last - first));
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    // Any other character ends a word, so separator runs give no empty words.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      current.push_back(
          static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (!current.empty()) {
      out.push_back(current);
      current.clear();
    }
  }
  // The last word has no separator after it.
  if (!current.empty()) {
    out.push_back(current);
  }
  return out;
}

bool hasWord(const std::vector<std::string>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

std::string format(const char* pattern, double value) {
  char buffer[64];
  // Output longer than 63 characters is cut short.
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace prep
