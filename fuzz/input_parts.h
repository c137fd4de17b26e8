#pragma once

// The input format of the fuzz targets that run a whole program: parts
// start at every line that begins with "--- ", and each part's first line
// (after the marker) is its header, "NAME" and optionally a tab and flags.
// Also how those targets report what they find.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace korvelin::fuzzing {

// A broken promise: what was broken and the text that shows it, then an
// abort, which libFuzzer takes for a crash and keeps the input of.
[[noreturn]] inline void finding(const char* what, std::string_view detail) {
  std::fprintf(stderr, "\nFINDING: %s\n%.*s\n", what,
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) {
    finding(what, detail);
  }
}

inline bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

struct Part {
  std::string_view header;   // without the marker and the line end
  std::string_view content;  // the bytes after the header line
};

struct Parts {
  std::string_view head;  // what stands before the first part
  std::vector<Part> parts;
};

inline Parts splitParts(std::string_view bytes) {
  std::vector<std::size_t> marks;
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    if ((at == 0 || bytes[at - 1] == '\n') && bytes.substr(at, 4) == "--- ") {
      marks.push_back(at);
    }
    std::size_t next = bytes.find('\n', at);
    if (next == std::string_view::npos) {
      break;
    }
    at = next + 1;
  }
  Parts result;
  result.head = bytes.substr(0, marks.empty() ? bytes.size() : marks[0]);
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const std::size_t from = marks[k] + 4;
    const std::size_t to = k + 1 < marks.size() ? marks[k + 1] : bytes.size();
    std::string_view part = bytes.substr(from, to - from);
    std::size_t lineEnd = part.find('\n');
    result.parts.push_back(
        {part.substr(0, lineEnd), lineEnd == std::string_view::npos
                                      ? std::string_view()
                                      : part.substr(lineEnd + 1)});
  }
  return result;
}

inline std::string_view headerName(std::string_view header) {
  return header.substr(0, header.find('\t'));
}

inline std::string_view headerFlags(std::string_view header) {
  std::size_t tab = header.find('\t');
  return tab == std::string_view::npos ? std::string_view() : header.substr(tab + 1);
}

// "a\nb\n" -> "a", "b"; a last line needs no line end.
inline std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

}  // namespace korvelin::fuzzing
