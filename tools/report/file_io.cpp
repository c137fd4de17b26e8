#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvelin::report {

std::optional<std::string> readFileBytes(const std::string& path,
                                         std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::strerror(errno);
  }
  char buffer[65536];
  std::size_t count;
  const std::size_t before = bytes.size();
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (bytes.size() - before + count > kMaxFileBytes) {
      // Never a table or a control file: most likely an export named by
      // mistake, which must not be taken into memory whole, however large.
      std::fclose(file);
      bytes.resize(before);
      return "larger than 16 MiB; korvelin's tables and control files are "
             "a few kilobytes";
    }
    bytes.append(buffer, count);
  }
  int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (error != 0) {
    return std::strerror(error);
  }
  return std::nullopt;
}

std::optional<std::string> writeFileBytes(const std::string& path,
                                          std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return std::strerror(errno);
  }
  bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int error = written ? 0 : errno;
  // The bytes may still sit in stdio's buffer: a full disk often shows only
  // when fclose writes them out, and the first error is the one to tell.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    return std::strerror(error);
  }
  return std::nullopt;
}

}  // namespace korvelin::report
