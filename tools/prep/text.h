// Small text helpers shared by the analysis of an export.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prep {

std::string lower(std::string_view text);

/// Without the blanks and tabs around it.
std::string trim(std::string_view text);

/// Lower-case runs of letters and digits: "SAMPLE_MASS" gives sample, mass.
std::vector<std::string> words(std::string_view text);

bool hasWord(const std::vector<std::string>& list, std::string_view word);

/// One number through a printf pattern: format("%.2f", 1.5) is "1.50".
std::string format(const char* pattern, double value);

/// The text in double quotes.
std::string quoted(std::string_view text);

}  // namespace prep
