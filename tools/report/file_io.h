#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvelin::report {

/// Appends the whole file at `path` to `bytes`; on failure returns the
/// system's reason (std::strerror: "No such file or directory").
[[nodiscard]] std::optional<std::string> readFileBytes(const std::string& path,
                                                       std::string& bytes);

/// Puts `bytes` in the file at `path`, created or emptied first; on failure
/// returns the system's reason (std::strerror: "No space left on device").
/// A failure that shows only when the file is closed counts as one.
[[nodiscard]] std::optional<std::string> writeFileBytes(const std::string& path,
                                                        std::string_view bytes);

}  // namespace korvelin::report
