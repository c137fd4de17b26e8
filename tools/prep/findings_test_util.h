// What the tests look up in an analysis's findings.
#pragma once

#include <algorithm>
#include <set>
#include <string>

#include "analysis.h"

namespace prep {

inline std::set<std::string> problemCodes(const Analysis& a) {
  std::set<std::string> codes;
  for (const Finding& f : a.findings) {
    if (f.severity == Severity::kProblem) {
      codes.insert(f.code);
    }
  }
  return codes;
}

inline bool hasFinding(const Analysis& a, const std::string& code) {
  return std::any_of(a.findings.begin(), a.findings.end(),
                     [&](const Finding& f) { return f.code == code; });
}

/// The message of the first finding with the code, or "".
inline std::string findingText(const Analysis& a, const std::string& code) {
  const auto f = std::find_if(a.findings.begin(), a.findings.end(),
                              [&](const Finding& x) { return x.code == code; });
  return f == a.findings.end() ? "" : f->message;
}

}  // namespace prep
