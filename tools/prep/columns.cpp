#include "columns.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "text.h"

namespace prep {
namespace {

struct UnitScale {
  double scale;
  double offset;
  const char* name;
};

std::optional<UnitScale> unitScale(Quantity quantity, const std::string& unit) {
  const std::string u = normalUnit(unit);
  switch (quantity) {
  case Quantity::kField:
    if (u == "oe" || u == "oersted" || u == "g" || u == "gauss") {
      return UnitScale{1.0, 0.0, "Oe"};
    }
    if (u == "koe") return UnitScale{1.0e3, 0.0, "kOe"};
    if (u == "t" || u == "tesla") return UnitScale{1.0e4, 0.0, "T"};
    if (u == "mt") return UnitScale{10.0, 0.0, "mT"};
    // 1 A/m is 4 pi / 1000 Oe.
    if (u == "a/m") return UnitScale{4.0e-3 * 3.14159265358979323846, 0.0, "A/m"};
    if (u == "ka/m") return UnitScale{4.0 * 3.14159265358979323846, 0.0, "kA/m"};
    return std::nullopt;
  case Quantity::kTemperature:
    if (u == "k" || u == "kelvin") return UnitScale{1.0, 0.0, "K"};
    if (u == "c" || u == "degc" || u == "celsius") {
      return UnitScale{1.0, 273.15, "C"};
    }
    return std::nullopt;
  case Quantity::kMoment:
    if (u == "emu") return UnitScale{1.0, 0.0, "emu"};
    if (u == "memu") return UnitScale{1.0e-3, 0.0, "memu"};
    if (u == "uemu") return UnitScale{1.0e-6, 0.0, "\xC2\xB5" "emu"};
    if (u == "am2") return UnitScale{1.0e3, 0.0, "A m2"};  // 1 A m2 = 1000 emu
    return std::nullopt;
  }
  return std::nullopt;
}

// Neighbouring columns that share a keyword but are not the measurement.
const std::set<std::string> kExcludedWords = {
    "min",    "max",    "std",   "err",      "error",      "status",
    "rate",   "per",    "chamber", "motor",  "set",        "setpoint",
    "range",  "phase",  "quad",  "quadrature", "sweep",    "mass",
    "volume", "stability",
    // An AC moment or drive answers another question than the DC one.
    "ac"};

bool titleFits(Quantity quantity, const std::string& base) {
  const std::vector<std::string> w = words(base);
  for (const std::string& word : w) {
    if (kExcludedWords.count(word) != 0) {
      return false;
    }
  }
  const std::string joined = lower(base);
  switch (quantity) {
  case Quantity::kField:
    return hasWord(w, "field") || joined == "h" || joined == "b" ||
           joined == "mu0h" || joined == "mu0 h";
  case Quantity::kTemperature:
    return std::any_of(w.begin(), w.end(),
                       [](const std::string& x) {
                         return x.rfind("temp", 0) == 0;
                       }) ||
           joined == "t";
  case Quantity::kMoment:
    return hasWord(w, "moment") || joined == "m";
  }
  return false;
}

// The plain names: when one of them carries data it wins over the others.
bool titlePreferred(Quantity quantity, const std::string& base) {
  const std::string b = lower(base);
  switch (quantity) {
  case Quantity::kField:
    return b == "magnetic field" || b == "field" || b == "applied field";
  case Quantity::kTemperature:
    return b == "temperature" || b == "temp" || b == "temp." ||
           b == "sample temperature";
  case Quantity::kMoment:
    return b == "moment" || b == "magnetic moment" || b == "long moment";
  }
  return false;
}

int rowsWithNumbers(const ExportFile& file, int index) {
  return file.numbersIn(index);
}

// The column a name gives (a title, or a 1-based number), or -1.
int namedColumn(const std::vector<std::string>& titles,
                const std::string& named) {
  const int count = static_cast<int>(titles.size());
  if (const auto number = parseNumber(named)) {
    const int index = static_cast<int>(*number) - 1;
    return *number == std::floor(*number) && index >= 0 && index < count
               ? index
               : -1;
  }
  for (int i = 0; i < count; ++i) {
    const std::string& title = titles[static_cast<std::size_t>(i)];
    if (lower(title) == lower(named) ||
        lower(splitTitle(title).base) == lower(named)) {
      return i;
    }
  }
  return -1;
}

// The columns whose titles fit a quantity.
std::vector<int> fittingColumns(const std::vector<std::string>& titles,
                                Quantity quantity) {
  std::vector<int> fitting;
  for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
    const Title title = splitTitle(titles[static_cast<std::size_t>(i)]);
    if (!titleFits(quantity, title.base)) {
      continue;
    }
    // A unit that is not one of the quantity's belongs to another column,
    // as "(code)" or "(sec)" do.
    if (!title.unit.empty() && !unitScale(quantity, title.unit)) {
      continue;
    }
    fitting.push_back(i);
  }
  return fitting;
}

// Position-sensitive fits report the moment twice, with the sample's
// centre held where it was set and with the centre fitted as well; the
// free fit follows a sample that sits off centre.
bool freeCentre(const std::string& base) {
  const std::vector<std::string> w = words(base);
  return hasWord(w, "free") && !hasWord(w, "fixed");
}

Column makeColumn(const ExportFile& file, Quantity quantity, int index) {
  Column column;
  column.index = index;
  column.title = file.titles[static_cast<std::size_t>(index)];
  const Title title = splitTitle(column.title);
  column.unit = title.unit;
  if (const auto scale = unitScale(quantity, title.unit)) {
    column.scale = scale->scale;
    column.offset = scale->offset;
    column.unit = scale->name;
  } else {
    column.unitAssumed = true;
  }
  return column;
}

}  // namespace

const char* quantityName(Quantity quantity) {
  switch (quantity) {
  case Quantity::kField: return "field";
  case Quantity::kTemperature: return "temperature";
  case Quantity::kMoment: return "moment";
  }
  return "?";
}

const char* korvelinUnitName(Quantity quantity) {
  switch (quantity) {
  case Quantity::kField: return "oersted";
  case Quantity::kTemperature: return "kelvin";
  case Quantity::kMoment: return "emu";
  }
  return "?";
}

Title splitTitle(const std::string& title) {
  const std::size_t open = title.find_last_of("([");
  if (open != std::string::npos) {
    const char close = title[open] == '(' ? ')' : ']';
    const std::size_t end = title.find(close, open);
    if (end != std::string::npos) {
      return {trim(std::string_view(title).substr(0, open)),
              trim(std::string_view(title).substr(open + 1, end - open - 1))};
    }
  }
  return {trim(title), ""};
}

// The unit spelled without blanks, dots, stars, carets and with "²" as 2,
// so that "A·m²", "A m^2" and "Am2" all read "am2".
std::string normalUnit(const std::string& unit) {
  std::string out;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(unit[i]);
    if (c == 0xC2 && i + 1 < unit.size()) {
      const unsigned char next = static_cast<unsigned char>(unit[i + 1]);
      ++i;
      if (next == 0xB2) {
        out.push_back('2');  // superscript two
      } else if (next == 0xB5) {
        out.push_back('u');  // micro sign
      } else if (next == 0xB0) {
        // degree sign: dropped, "°C" is "c"
      }
      continue;
    }
    if (c == 0xCE && i + 1 < unit.size() &&
        static_cast<unsigned char>(unit[i + 1]) == 0xBC) {
      ++i;
      out.push_back('u');  // Greek small mu, typed for the micro sign
      continue;
    }
    if (c == ' ' || c == '.' || c == '*' || c == '^' || c == '-') {
      continue;
    }
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

std::vector<int> candidateColumns(const std::vector<std::string>& titles,
                                  Quantity quantity, const std::string& named) {
  if (!named.empty()) {
    const int index = namedColumn(titles, named);
    return index < 0 ? std::vector<int>{} : std::vector<int>{index};
  }
  return fittingColumns(titles, quantity);
}

std::vector<int> likelyColumns(const std::vector<std::string>& titles,
                               Quantity quantity) {
  const std::vector<int> fitting = fittingColumns(titles, quantity);
  std::vector<int> likely;
  for (int i : fitting) {
    const std::string base =
        splitTitle(titles[static_cast<std::size_t>(i)]).base;
    if (titlePreferred(quantity, base) || freeCentre(base)) {
      likely.push_back(i);
    }
  }
  return likely.empty() ? fitting : likely;
}

Column findColumn(const ExportFile& file, Quantity quantity,
                  const std::string& named) {
  const int count = static_cast<int>(file.titles.size());
  if (!named.empty()) {
    if (const auto number = parseNumber(named)) {
      const int index = static_cast<int>(*number) - 1;
      if (*number == std::floor(*number) && index >= 0 && index < count) {
        return makeColumn(file, quantity, index);
      }
      throw PrepError(file.path, file.titleLine,
                      "no column number " + named + " (the titles give " +
                          std::to_string(count) + " columns)");
    }
    for (int i = 0; i < count; ++i) {
      const std::string& title = file.titles[static_cast<std::size_t>(i)];
      if (lower(title) == lower(named) ||
          lower(splitTitle(title).base) == lower(named)) {
        return makeColumn(file, quantity, i);
      }
    }
    throw PrepError(file.path, file.titleLine,
                    "no column titled " + quoted(named));
  }
  const std::vector<int> fitting = fittingColumns(file.titles, quantity);
  // A column filled in a handful of rows only (a plain moment column that
  // one measurement mode writes, while another fills the DC columns) does
  // not compete with the ones that hold the data.
  std::vector<std::pair<int, int>> filled;  // column, rows with numbers
  int most = 0;
  for (int i : fitting) {
    const int rows = rowsWithNumbers(file, i);
    if (rows > 0) {
      filled.emplace_back(i, rows);
      most = std::max(most, rows);
    }
  }
  const auto base = [&](int i) {
    return splitTitle(file.titles[static_cast<std::size_t>(i)]).base;
  };
  std::vector<int> full;
  std::vector<int> preferred;
  std::vector<int> freeFits;
  for (const auto& [i, rows] : filled) {
    if (2 * rows < most) {
      continue;
    }
    full.push_back(i);
    if (titlePreferred(quantity, base(i))) {
      preferred.push_back(i);
    }
    if (freeCentre(base(i))) {
      freeFits.push_back(i);
    }
  }
  const std::vector<int>& choice = full.size() == 1      ? full
                                   : !preferred.empty() ? preferred
                                                        : freeFits;
  if (choice.size() != 1) {
    Column none;
    none.ambiguous = choice.empty() ? full : choice;
    return none;
  }
  Column column = makeColumn(file, quantity, choice.front());
  for (const auto& [i, rows] : filled) {
    if (i != column.index) {
      column.others.push_back(i);
    }
  }
  // Rows the chosen column leaves empty are credited to the free-centre
  // fit first, as a choice among the others would be.
  std::stable_partition(column.others.begin(), column.others.end(),
                        [&](int i) { return freeCentre(base(i)); });
  column.chosenByPreference = full.size() > 1 && preferred.empty();
  return column;
}

}  // namespace prep
