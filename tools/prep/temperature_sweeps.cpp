/*
 * Turns magnetisation readings, taken while the temperature is swept at fixed fields, into
 * isotherms at one common set of temperatures. findTemperatureSweeps cuts the readings into runs
 * at one field and cuts each run into sweeps at the temperature's turning points. chooseSweeps
 * groups the sweeps by field and keeps one sweep per field, all in a single direction. gridFrom or
 * defaultGrid gives the temperatures, and buildIsotherms reads each kept sweep's moment at each
 * temperature by interpolating over its points sorted by temperature. Sweeps found here always
 * hold at least three readings, which the accessors and makeSweep need.
 */
#include "temperature_sweeps.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "entropy/storage.h"
#include "text.h"

namespace prep {
namespace {

// korvelin holds a field below 0.01 T (its field tolerance) as zero, and its
// moment with it: a sweep there would only repeat the origin.
const double kZeroFieldOe =
    static_cast<double>(korvelin::entropy::kFieldTolerance) * 1.0e4;

// Works on its own copy because nth_element reorders the values, and an empty list gives 0. For an
// even count the two middle values are averaged: {4, 1, 3, 2} puts 3 at index 2, the largest of
// the lower half is 2, and the result is 2.5.
double median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(mid),
                   values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) {
    return upper;
  }
  // After nth_element no value before mid is greater than values[mid], so the lower middle value
  // is the largest of that half.
  return 0.5 *
         (upper + *std::max_element(values.begin(),
                                    values.begin() + static_cast<long>(mid)));
}

// 1, 2, 2.5 and 5 times the powers of ten, from 1e-3 K up: the steps a
// grid of temperatures is read in.
std::vector<double> roundSteps() {
  std::vector<double> steps;
  // The list comes out ascending (…, 0.1, 0.2, 0.25, 0.5, 1, …). defaultGrid relies on that order
  // when it moves to coarser steps.
  for (double decade = 1.0e-3; decade <= 1.0e3; decade *= 10.0) {
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
      steps.push_back(m * decade);
    }
  }
  return steps;
}

std::string kelvin(double t) { return format("%g", t) + " K"; }

std::string describe(const TemperatureSweep& s) {
  return s.path + " lines " + std::to_string(s.firstLine()) + "-" +
         std::to_string(s.lastLine());
}

// Closes the readings [first, last] of one field as a sweep when they are
// one: three readings at least, over more than the turn-back band.
void closeSegment(const std::vector<Point>& points, std::size_t first,
                  std::size_t last, const std::string& path,
                  std::vector<TemperatureSweep>& out) {
  // One or two readings never make a sweep.
  if (last < first + 2) {
    return;
  }
  double low = points[first].temperature;
  double high = low;
  for (std::size_t k = first; k <= last; ++k) {
    low = std::min(low, points[k].temperature);
    high = std::max(high, points[k].temperature);
  }
  // A run whose temperature spans no more than kTurnBack is only the controller holding or
  // wavering, so it is dropped.
  if (high - low <= kTurnBack) {
    return;
  }
  out.push_back(makeSweep(
      path, std::vector<Point>(points.begin() + static_cast<long>(first),
                               points.begin() + static_cast<long>(last) + 1)));
}

// Splits the readings [first, end) at one field where the temperature
// turns. A turn counts once the temperature has gone back from its extreme
// by more than kTurnBack, so that a controller overshooting or a reading
// wavering does not cut a sweep in two; the extreme ends the sweep before
// the turn.
void splitAtTurns(const std::vector<Point>& points, std::size_t first,
                  std::size_t end, const std::string& path,
                  std::vector<TemperatureSweep>& out) {
  std::size_t start = first;
  std::size_t extreme = first;
  // The direction stays 0 until the temperature has moved more than kTurnBack from the run's first
  // reading, so noise at the start does not fix a direction.
  int direction = 0;
  for (std::size_t k = first + 1; k < end; ++k) {
    const double t = points[k].temperature;
    if (direction == 0) {
      const double moved = t - points[start].temperature;
      if (std::fabs(moved) > kTurnBack) {
        direction = moved > 0.0 ? 1 : -1;
        extreme = k;
      }
      continue;
    }
    const double beyond = direction * (t - points[extreme].temperature);
    // A tie also moves the extreme, so a plateau at the top ends the sweep at its last reading.
    if (beyond >= 0.0) {
      extreme = k;
      continue;
    }
    // Going back by kTurnBack or less counts as overshoot and is ignored.
    if (-beyond <= kTurnBack) {
      continue;
    }
    closeSegment(points, start, extreme, path, out);
    // Unlike field sweeps, the turning reading belongs only to the sweep it ends, and the next
    // sweep starts one reading later.
    start = extreme + 1;
    direction = -direction;
    // The extreme of the new direction so far.
    extreme = start;
    // The readings from the old extreme to k have already moved the new way, so the new extreme is
    // searched among them rather than simply set to k.
    for (std::size_t j = start; j <= k; ++j) {
      if (direction * (points[j].temperature - points[extreme].temperature) >=
          0.0) {
        extreme = j;
      }
    }
  }
  // The rest of the run is closed as the last sweep; closeSegment drops it when it is too short or
  // too narrow.
  closeSegment(points, start, end - 1, path, out);
}

}  // namespace

const char* temperatureDirectionName(TemperatureDirection direction) {
  switch (direction) {
  case TemperatureDirection::kWarming: return "warming";
  case TemperatureDirection::kCooling: return "cooling";
  }
  // Reached only for a value that is neither enumerator.
  return "";
}

bool sameField(double a, double b) {
  const double larger = std::max(std::fabs(a), std::fabs(b));
  // Two fields match within 5 Oe or 0.5 % of the larger magnitude. 10000 and 10040 Oe match (limit
  // 50.2 Oe), but 0 and 6 Oe do not.
  return std::fabs(a - b) <= std::max(5.0, 0.005 * larger);
}

double TemperatureSweep::lowest() const {
  // Needs a non-empty byTemperature, which makeSweep fills from the sweep's points.
  return byTemperature.front().temperature;
}

double TemperatureSweep::highest() const {
  return byTemperature.back().temperature;
}

double TemperatureSweep::medianStep() const {
  std::vector<double> steps;
  // The steps are absolute and taken in reading order. With fewer than two points there are no
  // steps, and the median is 0.
  for (std::size_t k = 1; k < points.size(); ++k) {
    steps.push_back(
        std::fabs(points[k].temperature - points[k - 1].temperature));
  }
  return median(std::move(steps));
}

std::optional<double> TemperatureSweep::momentAt(double t) const {
  // Outside the sweep's range there is no moment, never an extrapolated one.
  if (byTemperature.empty() || t < lowest() || t > highest()) {
    return std::nullopt;
  }
  const auto above = std::lower_bound(
      byTemperature.begin(), byTemperature.end(), t,
      [](const Point& p, double x) { return p.temperature < x; });
  // An exact hit returns that temperature's moment, which is the mean when several readings shared
  // it.
  if (above->temperature == t) {
    return above->moment;
  }
  const Point& hi = *above;
  const Point& lo = *(above - 1);
  // Here t lies strictly above the lowest temperature, so above is not the first element and above
  // - 1 exists. Linear interpolation: 2.0 at 10 K and 3.0 at 12 K give 2.5 at 11 K.
  const double w = (t - lo.temperature) / (hi.temperature - lo.temperature);
  return lo.moment + w * (hi.moment - lo.moment);
}

TemperatureSweep makeSweep(std::string path, std::vector<Point> points) {
  TemperatureSweep sweep;
  sweep.path = std::move(path);
  sweep.points = std::move(points);
  // The direction compares only the end readings, and a sweep that ends where it began counts as
  // warming.
  sweep.direction =
      sweep.points.back().temperature >= sweep.points.front().temperature
          ? TemperatureDirection::kWarming
          : TemperatureDirection::kCooling;
  double sum = 0.0;
  for (const Point& p : sweep.points) {
    sum += p.field;
  }
  // Needs at least one point. The sweep's field is the mean of its readings' fields.
  sweep.field = sum / static_cast<double>(sweep.points.size());

  std::vector<Point> sorted = sweep.points;
  // The sort is stable, so readings at one temperature keep their reading order, and the first of
  // them gives the merged point its line, row and field.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Point& x, const Point& y) {
                     return x.temperature < y.temperature;
                   });
  // Readings at one temperature would make a step of zero width; their
  // mean stands for them.
  for (std::size_t k = 0; k < sorted.size();) {
    std::size_t next = k + 1;
    double moments = sorted[k].moment;
    while (next < sorted.size() &&
           sorted[next].temperature == sorted[k].temperature) {
      moments += sorted[next++].moment;
    }
    Point p = sorted[k];
    p.moment = moments / static_cast<double>(next - k);
    sweep.byTemperature.push_back(p);
    k = next;
  }
  return sweep;
}

std::vector<TemperatureSweep> findTemperatureSweeps(
    const std::vector<Point>& points, const std::string& path) {
  std::vector<TemperatureSweep> sweeps;
  std::size_t start = 0;
  while (start < points.size()) {
    std::size_t end = start + 1;
    // Each reading is compared with the run's first reading, not its neighbour, so a slow drift
    // beyond sameField's tolerance starts a new run.
    while (end < points.size() &&
           sameField(points[end].field, points[start].field)) {
      ++end;
    }
    splitAtTurns(points, start, end, path, sweeps);
    start = end;
  }
  return sweeps;
}

SweepChoice chooseSweeps(const std::vector<TemperatureSweep>& sweeps,
                         std::optional<TemperatureDirection> wanted) {
  std::vector<const TemperatureSweep*> byField;
  for (const TemperatureSweep& s : sweeps) {
    byField.push_back(&s);
  }
  // Sorting by field lets groups form in one pass. It is stable, so sweeps at equal fields keep
  // their input order, which decides which pair the duplicate error names.
  std::stable_sort(byField.begin(), byField.end(),
                   [](const TemperatureSweep* x, const TemperatureSweep* y) {
                     return x->field < y->field;
                   });
  std::vector<std::vector<const TemperatureSweep*>> groups;
  for (const TemperatureSweep* s : byField) {
    // A sweep joins a group when it matches the group's first and lowest field, so a group spans
    // at most sameField's tolerance above its start.
    if (groups.empty() || !sameField(groups.back().front()->field, s->field)) {
      groups.emplace_back();
    }
    groups.back().push_back(s);
  }

  SweepChoice choice;
  int warming = 0;
  int cooling = 0;
  for (const auto& group : groups) {
    const auto count = [&](TemperatureDirection d) {
      return std::any_of(
          group.begin(), group.end(),
          [d](const TemperatureSweep* s) { return s->direction == d; });
    };
    // Groups are counted, not sweeps: a field with several cooling sweeps adds one.
    warming += count(TemperatureDirection::kWarming) ? 1 : 0;
    cooling += count(TemperatureDirection::kCooling) ? 1 : 0;
  }
  choice.bothDirections = warming > 0 && cooling > 0;
  // With no wanted direction, the direction present at more fields wins, and a tie goes to
  // warming.
  choice.direction =
      wanted.value_or(warming >= cooling ? TemperatureDirection::kWarming
                                         : TemperatureDirection::kCooling);

  for (const auto& group : groups) {
    const TemperatureSweep* kept = nullptr;
    double fieldSum = 0.0;
    for (const TemperatureSweep* s : group) {
      fieldSum += s->field;
      if (s->direction != choice.direction) {
        continue;
      }
      if (kept != nullptr) {
        // Two sweeps of the chosen direction at one field would give two moments for one isotherm
        // point, so this is an error naming both.
        throw PrepError(
            s->path, s->firstLine(),
            std::string("two ") + temperatureDirectionName(choice.direction) +
                " sweeps at " + format("%.0f", kept->field) +
                " Oe: " + describe(*kept) + " and " + describe(*s) +
                "; convert takes one sweep a field, so leave one out");
      }
      kept = s;
    }
    // The mean is taken over all of the group's sweeps, of either direction.
    const double field = fieldSum / static_cast<double>(group.size());
    if (kept == nullptr) {
      choice.otherDirectionOnly.push_back(field);
    } else if (kept->field < kZeroFieldOe) {
      choice.belowField.push_back(*kept);
    } else {
      choice.sweeps.push_back(*kept);
    }
  }
  if (choice.sweeps.empty()) {
    // The path is empty when no sweeps were passed at all.
    throw PrepError(sweeps.empty() ? "" : sweeps.front().path, 0,
                    std::string("no ") +
                        temperatureDirectionName(choice.direction) +
                        " temperature sweep at a field of 0.01 T or more");
  }
  return choice;
}

TemperatureGrid gridFrom(double low, double high, double step, int most) {
  // Negated comparisons make NaN fail each check, since every comparison with NaN is false.
  if (!(low > 0.0) || !(high >= low) || !(step > 0.0) || !std::isfinite(high) ||
      !std::isfinite(step)) {
    throw PrepError("", 0,
                    "the temperatures need 0 < LOW <= HIGH and STEP > 0");
  }
  TemperatureGrid grid{low, high, step, {}, ""};
  // 2 to 10 K by 0.5 gives a span of 16 and 17 temperatures. 2 to 10 K by 3 gives 2, 5 and 8, so
  // HIGH itself need not appear. The 1e-6 keeps a span of 15.9999999 from losing its last point.
  const double span = (high - low) / step;
  if (span + 1.0 > static_cast<double>(most) + 1.0e-6) {
    throw PrepError("", 0,
                    format("%g", low) + ":" + format("%g", high) + ":" +
                        format("%g", step) + " gives " +
                        format("%.0f", std::floor(span + 1.0e-6) + 1.0) +
                        " temperatures; korvelin takes at most " +
                        std::to_string(most));
  }
  // Each temperature from LOW directly, so that rounding does not add up
  // along the grid.
  const auto count = static_cast<int>(std::floor(span + 1.0e-6)) + 1;
  for (int k = 0; k < count; ++k) {
    grid.temperatures.push_back(low + k * step);
  }
  // Also reached when LOW equals HIGH.
  if (grid.temperatures.size() < 2) {
    throw PrepError("", 0,
                    "one temperature only; korvelin's table needs two "
                    "isotherms");
  }
  return grid;
}

TemperatureGrid defaultGrid(const std::vector<TemperatureSweep>& sweeps,
                            int most) {
  // Needs sweeps to be non-empty. The range runs from the highest of the lowest temperatures to
  // the lowest of the highest, so every sweep covers every grid temperature.
  double low = sweeps.front().lowest();
  double high = sweeps.front().highest();
  std::vector<double> steps;
  for (const TemperatureSweep& s : sweeps) {
    low = std::max(low, s.lowest());
    high = std::min(high, s.highest());
    for (std::size_t k = 1; k < s.points.size(); ++k) {
      steps.push_back(
          std::fabs(s.points[k].temperature - s.points[k - 1].temperature));
    }
  }
  if (!(high > low)) {
    throw PrepError(sweeps.front().path, 0,
                    "the sweeps share no range of temperature (the warmest "
                    "start is " +
                        kelvin(low) + ", the coolest end " + kelvin(high) +
                        "); give --temperatures");
  }
  const double measured = median(std::move(steps));
  const std::vector<double> candidates = roundSteps();
  // The round step nearest to the measured one, by ratio.
  std::size_t pick = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    // Nearest by ratio: a measured 0.3 K picks 0.25 (ratio 1.2) over 0.5 (ratio 1.67).
    if (std::fabs(std::log(candidates[i] / measured)) <
        std::fabs(std::log(candidates[pick] / measured))) {
      pick = i;
    }
  }
  const auto gridWith = [&](double step) {
    // A millionth of a step keeps 2.0000001 K from pushing the start to
    // the next multiple.
    const double first = std::ceil(low / step - 1.0e-6) * step;
    // The same slack lets a high end of 9.9999999 K still reach 10.
    const double last = std::floor(high / step + 1.0e-6) * step;
    // Rounded rather than floored, because last - first is a whole number of steps apart from
    // rounding error.
    const double count = std::floor((last - first) / step + 0.5) + 1.0;
    return std::make_pair(first, count);
  };
  std::size_t chosen = pick;
  // Moves to coarser round steps until the grid holds at most most temperatures. If even the
  // largest step does not fit, gridFrom throws.
  while (chosen + 1 < candidates.size() &&
         gridWith(candidates[chosen]).second > static_cast<double>(most)) {
    ++chosen;
  }
  const double step = candidates[chosen];
  auto [first, count] = gridWith(step);
  if (count < 2.0) {
    throw PrepError(sweeps.front().path, 0,
                    "the range every sweep covers, " + kelvin(low) + " to " +
                        kelvin(high) +
                        ", holds fewer than two temperatures "
                        "at " +
                        kelvin(step) + " apart; give --temperatures");
  }
  // Passing through gridFrom validates the grid and computes each temperature from first directly.
  TemperatureGrid grid =
      gridFrom(first, first + (count - 1.0) * step, step, most);
  if (chosen != pick) {
    grid.note =
        "the sweeps' median step of " + format("%.3g", measured) +
        " K would give " + format("%.0f", gridWith(candidates[pick]).second) +
        " isotherms and korvelin takes at most " + std::to_string(most) +
        "; every " + kelvin(step) + " instead (--temperatures chooses others)";
  }
  return grid;
}

std::vector<SweepIsotherm> buildIsotherms(
    const std::vector<TemperatureSweep>& sweeps,
    const std::vector<double>& temperatures) {
  std::vector<SweepIsotherm> isotherms;
  for (double t : temperatures) {
    SweepIsotherm iso;
    iso.temperature = t;
    // Each isotherm starts at the origin, zero field and zero moment, with line and row 0 because
    // it comes from no reading.
    iso.points.push_back({0, 0, 0.0, t, 0.0});
    for (const TemperatureSweep& s : sweeps) {
      const std::optional<double> moment = s.momentAt(t);
      if (!moment) {
        // The sweep's field is recorded, so the isotherm lists the fields it lacks at this
        // temperature.
        iso.leftOut.push_back(s.field);
        continue;
      }
      // The reading nearest in temperature gives the point its line and row for tracing back to
      // the export. The moment stays the interpolated one.
      const Point* nearest = &s.byTemperature.front();
      for (const Point& p : s.byTemperature) {
        if (std::fabs(p.temperature - t) <
            std::fabs(nearest->temperature - t)) {
          nearest = &p;
        }
      }
      iso.points.push_back({nearest->line, nearest->row, s.field, t, *moment});
    }
    isotherms.push_back(std::move(iso));
  }
  return isotherms;
}

}  // namespace prep
