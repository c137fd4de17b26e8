#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvelin::report {

/// The most a file read by readFileBytes may hold: korvelin writes a table
/// of at most 99 rows of 20 fields, and reads at most 100 temperatures from
/// a control file.
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

/// Appends the whole file at `path` to `bytes`; on failure returns the
/// system's reason (std::strerror: "No such file or directory"), or that
/// the file holds more than kMaxFileBytes (nothing of it appended then).
[[nodiscard]] std::optional<std::string> readFileBytes(const std::string& path,
                                                       std::string& bytes);

/// Puts `bytes` in the file at `path`, created or emptied first; on failure
/// returns the system's reason (std::strerror: "No space left on device").
/// A failure that shows only when the file is closed counts as one.
[[nodiscard]] std::optional<std::string> writeFileBytes(const std::string& path,
                                                        std::string_view bytes);

}  // namespace korvelin::report
