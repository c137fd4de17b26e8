/*
 * Builds the JSON report by joining strings by hand: each helper turns one value (a string, a
 * double, a column, a set, a reading, a run, a cluster's sweeps) into a JSON fragment, writeFile
 * joins these into one object per Analysis, and writeJsonReport wraps those objects with the
 * unread list and the totals. No JSON library is used, so every quote, comma and bracket comes
 * from these concatenations, and key order follows their order. Indexes stored 0-based go out
 * 1-based by adding one.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace prep {
namespace {

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;  // UTF-8 passes through as it is
    }
  }
  return out + "\"";
}

// Shortest text that reads back as the same double; JSON has no NaN.
std::string jsonNumber(double value) {
  // Infinities also become null, not only NaN.
  if (!std::isfinite(value)) {
    return "null";
  }
  char buffer[32];
  // Tries 6 to 17 significant digits and stops at the first text that strtod reads back as the
  // same double, so 0.1 stops at once as "0.1"; 17 digits always round-trip, so the last pass
  // leaves an exact text, and 32 bytes fit it with sign, point and exponent.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) {
      break;
    }
  }
  return buffer;
}

// A negative index means the column was not found: its candidates are listed 1-based, so ambiguous
// {2,5} gives [3,6], and an empty list gives []. A found column's unit is null when it was assumed
// rather than read.
std::string column(const Column& c) {
  if (c.index < 0) {
    std::string list;
    for (int i : c.ambiguous) {
      list += (list.empty() ? "" : ",") + std::to_string(i + 1);
    }
    return "{\"value\":null,\"ambiguous\":[" + list + "]}";
  }
  return "{\"value\":" + std::to_string(c.index + 1) +
         ",\"title\":" + jsonString(c.title) +
         ",\"unit\":" + (c.unitAssumed ? "null" : jsonString(c.unit)) +
         ",\"scale\":" + jsonNumber(c.scale) +
         ",\"offset\":" + jsonNumber(c.offset) + "}";
}

// Line numbers go out as stored; point is null unless positive.
std::string set(const KorvelinSet& s) {
  return "{\"firstLine\":" + std::to_string(s.firstLine) +
         ",\"lastLine\":" + std::to_string(s.lastLine) +
         ",\"field\":" + jsonNumber(s.field) +
         ",\"temperature\":" + jsonNumber(s.temperature) +
         ",\"moment\":" + jsonNumber(s.moment) +
         ",\"point\":" + (s.point > 0 ? std::to_string(s.point) : "null") + "}";
}

// What korvelin's reader made of the file at the cluster's temperature.
std::string korvelinReading(const KorvelinReading& k) {
  // stopLine is null unless positive; the header sets follow as an array, with firstWrong last.
  std::string out =
      "{\"temperature\":" + jsonNumber(static_cast<double>(k.temperature)) +
      ",\"points\":" + std::to_string(k.points) +
      ",\"asMeant\":" + std::to_string(k.asMeant) +
      ",\"misread\":" + std::to_string(k.misread) +
      ",\"missed\":" + std::to_string(k.missed) +
      ",\"ownLayoutPoints\":" + std::to_string(k.ownLayoutPoints) +
      ",\"stopLine\":" + (k.stopLine > 0 ? std::to_string(k.stopLine) : "null") +
      ",\"risingBranch\":" + std::to_string(k.risingBranch) +
      ",\"fallingBranch\":" + std::to_string(k.fallingBranch) +
      ",\"risingTop\":" + jsonNumber(k.risingTop) + ",\"headerPoints\":[";
  for (std::size_t i = 0; i < k.header.size(); ++i) {
    out += (i == 0 ? "" : ",") + set(k.header[i]);
  }
  out += "],\"firstWrong\":";
  // With no first wrong row this null closes both the firstWrong value and the reading object.
  if (!k.firstWrong) {
    return out + "null}";
  }
  const RowReading& r = *k.firstWrong;
  // The row's set is null when absent and failure is null unless positive.
  out += "{\"line\":" + std::to_string(r.line) + ",\"set\":" +
         (r.set ? set(*r.set) : "null") +
         ",\"failure\":" + (r.failure > 0 ? std::to_string(r.failure) : "null") +
         ",\"afterStop\":" + (r.afterStop ? "true" : "false") + "}";
  // The first brace closes firstWrong, this one the reading.
  return out + "}";
}

// An empty list gives [].
std::string lineArray(const std::vector<int>& lines) {
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += (i == 0 ? "" : ",") + std::to_string(lines[i]);
  }
  return out + "]";
}

std::string run(const LeftOutRun& r) {
  // Every kind other than drift and temperature-sweep is written as stray.
  const char* kind = r.kind == LeftOutRun::Kind::kDrift ? "drift"
                     : r.kind == LeftOutRun::Kind::kTemperatureSweep
                         ? "temperature-sweep"
                         : "stray";
  return std::string("{\"kind\":\"") + kind +
         "\",\"firstLine\":" + std::to_string(r.firstLine()) +
         ",\"lastLine\":" + std::to_string(r.lastLine()) +
         ",\"rows\":" + std::to_string(r.points.size()) +
         ",\"minTemperature\":" + jsonNumber(r.minTemperature()) +
         ",\"maxTemperature\":" + jsonNumber(r.maxTemperature()) +
         ",\"minField\":" + jsonNumber(r.minField()) +
         ",\"maxField\":" + jsonNumber(r.maxField()) + "}";
}

// The field sweeps in oersted and emu, and which convert takes by default.
std::string sweeps(const Cluster& c) {
  // chooseBranch is asked with no preference and its message is discarded; only the sweep index it
  // picks is used, to mark the default sweeps. The text report makes the same two calls, so both
  // outputs mark the same sweeps.
  std::string ignored;
  const std::optional<Branch> up =
      chooseBranch(c.setPoints, c.sweeps, Sweep::kUp, std::nullopt, ignored);
  const std::optional<Branch> down =
      chooseBranch(c.setPoints, c.sweeps, Sweep::kDown, std::nullopt, ignored);
  std::string out = "[";
  for (std::size_t i = 0; i < c.sweeps.size(); ++i) {
    const FieldSweep& s = c.sweeps[i];
    // s.first and s.last index c.setPoints inclusively, so first 4 and last 9 give 6 points.
    const SetPoint& first = c.setPoints[s.first];
    const SetPoint& last = c.setPoints[s.last];
    out +=
        std::string(i == 0 ? "" : ",") + "{\"direction\":\"" +
        (s.direction == Sweep::kUp ? "up" : "down") +
        "\",\"number\":" + std::to_string(s.number) +
        ",\"firstLine\":" + std::to_string(first.firstLine) +
        ",\"lastLine\":" + std::to_string(last.lastLine) +
        ",\"startField\":" + jsonNumber(first.field) +
        ",\"endField\":" + jsonNumber(last.field) +
        ",\"startMoment\":" + jsonNumber(first.moment) +
        ",\"endMoment\":" + jsonNumber(last.moment) +
        ",\"points\":" + std::to_string(s.last - s.first + 1) +
        ",\"defaultRising\":" + (up && up->sweep == i ? "true" : "false") +
        ",\"defaultFalling\":" + (down && down->sweep == i ? "true" : "false") +
        "}";
  }
  return out + "]";
}

void writeFile(std::ostream& out, const Analysis& a) {
  // The decimal mark goes out as a one-character string; encoding is only ever Latin-1 or UTF-8,
  // from the latin1 flag.
  out << "{\"path\":" << jsonString(a.path)
      << ",\"separator\":" << jsonString(separatorName(a.separator))
      << ",\"decimalMark\":" << jsonString(std::string(1, a.decimalMark))
      << ",\"lineEnds\":" << jsonString(lineEndsName(a.lineEnds))
      << ",\"encoding\":" << jsonString(a.latin1 ? "Latin-1" : "UTF-8")
      << ",\"titleLine\":" << a.titleLine
      << ",\"firstDataLine\":" << a.firstDataLine
      << ",\"lastDataLine\":" << a.lastDataLine << ",\"rows\":" << a.rowCount
      << ",\"skippedRows\":" << a.skippedRows << ",\"columns\":{";
  // Columns are keyed by quantityName in Quantity order, a.columns being indexed by the quantity.
  for (int q = 0; q < kQuantityCount; ++q) {
    out << (q == 0 ? "" : ",") << jsonString(quantityName(static_cast<Quantity>(q)))
        << ':' << column(a.columns[q]);
  }
  // These three places are the same fixed numbers for every file.
  out << "},\"korvelinColumns\":{\"field\":3,\"temperature\":4,\"moment\":5}";
  out << ",\"mass\":";
  // Mass is null when not found; inside it, unit is null when empty and grams null when absent.
  if (!a.mass.found) {
    out << "null";
  } else {
    out << "{\"value\":" << jsonNumber(a.mass.value) << ",\"unit\":"
        << (a.mass.unit.empty() ? "null" : jsonString(a.mass.unit))
        << ",\"grams\":" << (a.mass.grams ? jsonNumber(*a.mass.grams) : "null")
        << ",\"line\":" << a.mass.line << ",\"source\":" << jsonString(a.mass.where)
        << '}';
  }
  out << ",\"clusters\":[";
  for (std::size_t i = 0; i < a.clusters.size(); ++i) {
    const Cluster& c = a.clusters[i];
    // points, outsideWindow and beyondCapacity are written as counts; otherRows as a list of line
    // numbers.
    out << (i == 0 ? "" : ",") << "{\"mean\":" << jsonNumber(c.mean)
        << ",\"min\":" << jsonNumber(c.min) << ",\"max\":" << jsonNumber(c.max)
        << ",\"points\":" << c.points.size()
        << ",\"insideMeanWindow\":" << c.insideMean
        << ",\"wanted\":" << jsonNumber(c.wanted)
        << ",\"wantedFromControl\":" << (c.fromControl ? "true" : "false")
        << ",\"outsideWindow\":" << c.outsideWindow.size()
        << ",\"beyondCapacity\":" << c.beyondCapacity.size()
        << ",\"otherRows\":" << lineArray(c.korvelin.otherRows)
        << ",\"korvelin\":" << korvelinReading(c.korvelin)
        << ",\"sweeps\":" << sweeps(c) << ",\"drift\":[";
    for (std::size_t d = 0; d < c.drift.size(); ++d) {
      out << (d == 0 ? "" : ",") << run(c.drift[d]);
    }
    out << "]}";
  }
  out << "],\"grouping\":" << jsonString(groupingMethodName(a.grouping))
      << ",\"leftOut\":[";
  for (std::size_t i = 0; i < a.leftOut.size(); ++i) {
    out << (i == 0 ? "" : ",") << run(a.leftOut[i]);
  }
  out << "],\"commentRows\":[";
  for (std::size_t i = 0; i < a.commentRows.size(); ++i) {
    out << (i == 0 ? "" : ",") << "{\"line\":" << a.commentRows[i].line
        << ",\"text\":" << jsonString(a.commentRows[i].text) << '}';
  }
  out << "],\"findings\":[";
  for (std::size_t i = 0; i < a.findings.size(); ++i) {
    const Finding& f = a.findings[i];
    out << (i == 0 ? "" : ",") << "{\"severity\":"
        << jsonString(severityName(f.severity)) << ",\"code\":"
        << jsonString(f.code) << ",\"line\":" << f.line
        << ",\"message\":" << jsonString(f.message) << '}';
  }
  // Each file carries its problem count; warnings appear only in the totals.
  out << "],\"problems\":" << a.problemCount() << '}';
}

}  // namespace

void writeJsonReport(std::ostream& out, const std::vector<Analysis>& files,
                     const std::vector<PrepError>& unread) {
  int problems = 0;
  int warnings = 0;
  out << "{\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The newline between file objects is JSON whitespace and keeps one file per line.
    out << (i == 0 ? "" : ",\n");
    writeFile(out, files[i]);
    problems += files[i].problemCount();
    warnings += files[i].warningCount();
  }
  out << "],\n\"unread\":[";
  for (std::size_t i = 0; i < unread.size(); ++i) {
    out << (i == 0 ? "" : ",") << "{\"path\":" << jsonString(unread[i].file())
        << ",\"line\":" << unread[i].line()
        << ",\"error\":" << jsonString(unread[i].what()) << '}';
  }
  // Totals sum the per-file counts; unread files add to neither.
  out << "],\n\"problems\":" << problems << ",\"warnings\":" << warnings
      << "}\n";
}

}  // namespace prep
