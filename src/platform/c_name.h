#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace korvelin::platform {

/// A name as the system calls take it: NUL-terminated, in fixed storage of
/// `Capacity` bytes so that opens allocate nothing. A name that does not fit,
/// or that holds a NUL of its own (which no system call can express), is
/// not valid.
template <std::size_t Capacity>
class CName {
 public:
  explicit CName(std::string_view name) {
    if (name.size() >= Capacity || name.find('\0') != std::string_view::npos) {
      return;
    }
    std::memcpy(text_, name.data(), name.size());
    text_[name.size()] = '\0';
    valid_ = true;
  }

  bool valid() const { return valid_; }
  const char* c_str() const { return text_; }

 private:
  char text_[Capacity] = {};
  bool valid_ = false;
};

}  // namespace korvelin::platform
