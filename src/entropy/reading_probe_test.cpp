#include "entropy/reading_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "entropy/control_file.h"
#include "entropy/driver.h"
#include "entropy/run_state.h"
#include "platform/memory_os.h"
#include "platform/os.h"
#include "recordio/units.h"
#include "runtime/run_lifecycle.h"

namespace korvelin::entropy {
namespace {

std::string lineOf(std::string_view bytes, std::uint64_t offset) {
  const std::size_t start = bytes.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t first = start == std::string_view::npos ? 0 : start + 1;
  return std::string(bytes.substr(first, bytes.find('\n', first) - first));
}

TEST(ProbeControlFile, ReadsWhatTheProgramReads) {
  // Remarks after the values, the fields over two lines, a name longer
  // than 50 characters and a blank one.
  const std::string name60(60, 'n');
  const ControlReading r = probeControlFile(
      "0.0123 ! grams\r\n3 -1\r\n1.0 2.0\r\n5.0\r\n300.0\r\niso300.dat\r\n"
      "302.5\r\n" + name60 + "\r\n305\r\n   \r\n");
  ASSERT_FALSE(r.error.has_value()) << r.error->reportText();
  EXPECT_EQ(r.parameters.mass, 0.0123f);
  EXPECT_EQ(r.parameters.fieldCount, 3);
  EXPECT_EQ(r.parameters.sweepDirection, -1);
  EXPECT_EQ(r.parameters.targetFields[2], 5.0f);
  ASSERT_EQ(r.parameters.temperatureCount, 3);
  EXPECT_EQ(r.parameters.temperatures[1], 302.5f);
  ASSERT_EQ(r.fileNames.size(), 3u);
  EXPECT_EQ(r.fileNames[0], "iso300.dat");
  EXPECT_EQ(r.fileNames[1], std::string(50, 'n'));
  EXPECT_EQ(r.fileNames[2], "");
}

TEST(ProbeControlFile, GivesTheRunTimeErrorTheProgramReports) {
  struct Case {
    const char* name;
    std::string bytes;
    int temperaturesRead;
    const char* report;
  };
  const Case kCases[] = {
      {"ends after the mass", "0.5\r\n", 0,
       "\r\nrun-time error F6501: READ(KORVELIN.inp)\r\n"
       "- end of file encountered\r\n"},
      {"more than 20 fields", "0.5\r\n21 1\r\n", 0,
       "\r\nrun-time error F6430: READ(KORVELIN.inp)\r\n"
       "- more than 20 target fields\r\n"},
      // The temperatures before the bad one were read.
      {"control-Z after the names", "1\r\n1 1\r\n1\r\n300\r\na.dat\r\n\x1a", 1,
       "\r\nrun-time error F6103: READ(KORVELIN.inp)\r\n"
       "- invalid real value\r\n"},
      {"a temperature without its name", "1\r\n1 1\r\n1\r\n300\r\n", 0,
       "\r\nrun-time error F6501: READ(KORVELIN.inp)\r\n"
       "- end of file encountered\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ControlReading r = probeControlFile(c.bytes);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->reportText(), c.report);

    EXPECT_EQ(r.parameters.temperatureCount, c.temperaturesRead);
  }
}

TEST(ProbeControlFile, TheReportOnOneLine) {
  EXPECT_EQ(reportLine(*probeControlFile("0.5\r\n").error),
            "run-time error F6501: READ(KORVELIN.inp) - end of file "
            "encountered");
}

TEST(ProbeReal, TheFloatTheProgramStores) {
  EXPECT_EQ(probeReal("290.25"), 290.25f);
  EXPECT_EQ(probeReal("1.5+3"), 1500.0f);
  EXPECT_EQ(probeReal("-2.5D-1"), -0.25f);
  // 1 + 2^-24 + 2^-80: just above the midpoint between 1 and the float
  // after it, so one rounding gives the float after; the nearest double
  // is the midpoint itself, which rounds to the even float, 1.
  EXPECT_EQ(probeReal("1.00000005960464477539062582718"), 1.0f);
  EXPECT_FALSE(probeReal("1,5").has_value());
  EXPECT_FALSE(probeReal("abc").has_value());
}

TEST(ProbeIsotherm, AcceptedPointsAndWhereTheirSetsStood) {
  // Two failed reads on the words, then 300, 1, field 120, temperature 300,
  // moment 0.5 across the line end; the next line is read from its start.
  const std::string bytes =
      "INFO,Temperature,300\r\n1,120,300,0.5,9\r\n,,20000,300.25,0.75\r\n"
      ",,50,300,0.25\r\n,,30000,300.26,1\r\n";
  const IsothermReading r = probeIsotherm(bytes, 300.0f);
  ASSERT_FALSE(r.error.has_value());
  ASSERT_EQ(r.measurements.pointCount, 3);
  // 120 Oe as 0.012 T; 20000 Oe as 2 T; 50 Oe is the origin, moment 0.
  EXPECT_EQ(r.measurements.field[0], 0.0120000001f);
  EXPECT_EQ(r.measurements.moment[0], 0.5f);
  EXPECT_EQ(r.measurements.field[1], 2.0f);
  EXPECT_EQ(r.measurements.field[2], 0.0f);
  EXPECT_EQ(r.measurements.moment[2], 0.0f);

  // Two errors, three accepted sets, one skipped (0.26 K away), the end.
  ASSERT_EQ(r.sets.size(), 7u);
  EXPECT_EQ(r.sets[0].outcome, 6103);
  EXPECT_EQ(r.sets[1].outcome, 6103);
  EXPECT_EQ(r.sets[2].point, 0);
  EXPECT_EQ(lineOf(bytes, r.sets[2].start), "INFO,Temperature,300\r");
  EXPECT_EQ(lineOf(bytes, r.sets[2].end), ",,20000,300.25,0.75\r");
  EXPECT_EQ(r.sets[2].field, 120.0f);  // as read, in oersted
  EXPECT_EQ(r.sets[5].point, -1);
  EXPECT_EQ(r.sets[5].outcome, 0);
  EXPECT_EQ(r.sets[5].temperature, 300.26f);
  EXPECT_EQ(r.sets[6].outcome, -1);

  // Rising: the anchor and 2 T; falling: the anchor and the origin.
  EXPECT_EQ(r.branchFor(7).pointCount, 2);
  EXPECT_EQ(r.rising.field[1], 2.0f);
  EXPECT_EQ(r.branchFor(-1).pointCount, 2);
  EXPECT_EQ(r.branchFor(0).pointCount, 0);
}

TEST(Probe, LeavesNoUnitConnectedAndRestoresTheSystem) {
  platform::MemoryOs mine;
  platform::installOs(mine);
  // The error ends the reading with the control file still connected.
  EXPECT_TRUE(probeControlFile("0.5\r\n").error.has_value());
  EXPECT_EQ(recordio::connectedUnit(kControlUnit), nullptr);
  EXPECT_FALSE(probeControlFile("1\r\n0 1\r\n\r\n").error.has_value());
  EXPECT_EQ(probeIsotherm(",,1000,300,5\r\n", 300.0f).measurements.pointCount,
            1);
  EXPECT_EQ(recordio::connectedUnit(kIsothermUnit), nullptr);

  EXPECT_EQ(&platform::os(), &mine);
  EXPECT_TRUE(mine.entries().empty());
  EXPECT_EQ(mine.standardOutput, "");
  platform::installOs(platform::hostOs(0, nullptr));
}

// The probe and the whole program agree on the count of accepted points
// for the exports that companions used to misjudge.
TEST(ProbeIsotherm, CountsWhatTheProgramLogs) {
  struct Case {
    const char* name;
    std::string bytes;
    int points;
  };
  const Case kCases[] = {
      // A tab is a blank: the empty first cell vanishes and the values
      // after it move forward, so every temperature is a moment.
      {"tabs", "T\tF\tK\tM\r\n\t1\t1000\t300\t0.5\t7\r\n\t2\t2000\t300\t0.9\t7\r\n",
       0},
      // A quoted number is an error; each read starts again one value on.
      {"quoted", "\"\",\"1\",\"1000\",\"300\",\"0.5\"\r\n", 0},
      // The slash in the date ends a read whose temperature is still 0.
      {"header numbers",
       "FILEOPENTIME,35309680.81,02/12/2025,3:36 pm\r\nINFO,54.86,SAMPLE_MASS\r\n"
       "Comment,Time,Field,Temperature,Moment\r\n,1,1000,300,0.5,7\r\n"
       ",2,2000,300,0.9,7\r\n", 2},
      // Four values a line: the fifth is the next line's first.
      {"four columns", "1,1000,300,0.5\r\n2,2000,300,0.9\r\n", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::MemoryOs memory;
    memory.setStandardInput("", true);
    memory.addFile("KORVELIN.inp", "1\r\n0 1\r\n\r\n300\r\niso.dat\r\n");
    memory.addFile("iso.dat", c.bytes);
    platform::installOs(memory);
    resetRunState();
    Computation computation;
    try {
      runProgram([&] { runEntropyProgram(computation); });
    } catch (const platform::ProcessExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    resetRunState();
    platform::installOs(platform::hostOs(0, nullptr));
    const std::string_view label = "No puntos totales:";
    const std::size_t at = memory.standardOutput.find(label);
    ASSERT_NE(at, std::string::npos) << memory.standardOutput;
    EXPECT_EQ(std::stoi(memory.standardOutput.substr(at + label.size())),
              c.points);
    EXPECT_EQ(probeIsotherm(c.bytes, 300.0f).measurements.pointCount,
              c.points);
  }
}

}  // namespace
}  // namespace korvelin::entropy

namespace korvelin::entropy {
namespace {

// Records what probeIsothermFile and probeIsotherms tell, per temperature,
// as readIsotherm's observer would be told of them.
class FileRecorder final : public IsothermFileObserver {
 public:
  explicit FileRecorder(std::size_t count) : sets(count), readings(count) {}

  void observe(const StatementRead& read) override {
    ASSERT_EQ(read.points.size(), sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
      if (read.points[i] != StatementRead::kNotReading) {
        sets[i].push_back(read.observation(i));
      }
    }
  }
  void finish(std::size_t index, IsothermReading reading) override {
    readings.at(index) = std::move(reading);
  }
  std::vector<std::vector<SetObservation>> sets;
  std::vector<IsothermReading> readings;
};

void expectSameReading(const IsothermReading& once,
                       const std::vector<SetObservation>& onceSets,
                       const IsothermReading& alone) {
  EXPECT_EQ(once.error.has_value(), alone.error.has_value());
  ASSERT_EQ(once.measurements.pointCount, alone.measurements.pointCount);
  for (std::size_t k = 0;
       k < static_cast<std::size_t>(alone.measurements.pointCount); ++k) {
    EXPECT_EQ(once.measurements.field[k], alone.measurements.field[k]) << k;
    EXPECT_EQ(once.measurements.moment[k], alone.measurements.moment[k]) << k;
  }
  EXPECT_EQ(once.rising.pointCount, alone.rising.pointCount);
  EXPECT_EQ(once.falling.pointCount, alone.falling.pointCount);
  ASSERT_EQ(onceSets.size(), alone.sets.size());
  for (std::size_t k = 0; k < alone.sets.size(); ++k) {
    SCOPED_TRACE(k);
    const SetObservation& a = onceSets[k];
    const SetObservation& b = alone.sets[k];
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.point, b.point);
    // Bitwise: the slots may hold NaN.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.field),
              std::bit_cast<std::uint32_t>(b.field));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.temperature),
              std::bit_cast<std::uint32_t>(b.temperature));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.moment),
              std::bit_cast<std::uint32_t>(b.moment));
  }
}

// Isotherms one after the other, with what makes a statement leave slots
// as they were: empty values, a slash, values korvelin rejects, a set over
// two lines, a NaN temperature, one isotherm of more than 100 sets, and a
// last statement cut off by the end of the file.
std::string trickyIsotherms() {
  std::string bytes = "word only header\r\nT 250 K\r\n";
  for (int t : {250, 260, 270}) {
    const int rows = t == 260 ? 130 : 60;
    for (int k = 0; k < rows; ++k) {
      const std::string field = std::to_string(100 * k);
      const std::string temperature = std::to_string(t) + ".01";
      const std::string moment = "0." + std::to_string(k + 1);
      switch (k % 9) {
      case 1: bytes += ",,," + temperature + "," + moment + "\r\n"; break;
      case 2: bytes += ",," + field + ",/\r\n"; break;
      case 3: bytes += ",," + field + "," + temperature + ",x1\r\n"; break;
      case 4: bytes += ",," + field + "\r\n" + temperature + "," + moment +
                       "\r\n"; break;
      case 5: bytes += ",," + field + ",NaN," + moment + "\r\n"; break;

      default:
        bytes += ",," + field + "," + temperature + "," + moment + "\r\n";
      }
    }
  }
  return bytes + ",,5,270.0";
}

TEST(ProbeIsotherms, EachTemperatureReadsAsItsOwnOpen) {
  const std::string bytes = trickyIsotherms();
  const std::string path =
      ::testing::TempDir() + "/korvelin_probe_file_test.dat";
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    ASSERT_EQ(std::fclose(out), 0);
  }
  // Repeated, between the isotherms, none at all (an infinity too), and a
  // NaN, within the tolerance of every temperature.
  const std::vector<float> wanted = {260.0f,
                                     250.0f,
                                     270.0f,
                                     270.0f,
                                     255.0f,
                                     400.0f,
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
  platform::Os& before = platform::os();
  FileRecorder fromFile(wanted.size());
  probeIsothermFile(path, wanted, fromFile);
  FileRecorder fromMemory(wanted.size());
  probeIsotherms(bytes, wanted, fromMemory);
  EXPECT_EQ(&platform::os(), &before);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    SCOPED_TRACE(wanted[i]);
    const IsothermReading alone = probeIsotherm(bytes, wanted[i]);
    expectSameReading(fromFile.readings[i], fromFile.sets[i], alone);
    expectSameReading(fromMemory.readings[i], fromMemory.sets[i], alone);
  }
  // The fixture reaches what it is for: a full isotherm, one ended by the
  // end of the file, and sets that keep what an earlier one left.
  EXPECT_EQ(fromFile.readings[0].measurements.pointCount, kMaxPoints);
  EXPECT_GT(fromFile.readings[2].measurements.pointCount, 0);
  EXPECT_LT(fromFile.readings[2].measurements.pointCount, kMaxPoints);
  EXPECT_LT(fromFile.sets[0].size(), fromFile.sets[2].size());
  EXPECT_EQ(fromFile.readings[7].measurements.pointCount, kMaxPoints);
  std::remove(path.c_str());
}

TEST(ProbeIsotherms, TheToleranceEndsAsForEachAlone) {
  // Temperatures exactly the tolerance from a wanted one and a float
  // beyond, for readings wanted on both sides of them.
  std::string bytes;
  for (float t : {300.25f, 299.75f, 300.75f, 299.25f}) {
    for (float at : {t, std::nextafter(t, 0.0f), std::nextafter(t, 1000.0f)}) {
      char text[32];
      const auto end = std::to_chars(text, text + sizeof text, at).ptr;
      bytes += ",,100," + std::string(text, end) + ",1\n";
    }
  }
  const std::vector<float> wanted = {300.0f, 300.5f, 299.5f, 301.0f, 300.0f};
  FileRecorder recorder(wanted.size());
  probeIsotherms(bytes, wanted, recorder);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    SCOPED_TRACE(wanted[i]);
    expectSameReading(recorder.readings[i], recorder.sets[i],
                      probeIsotherm(bytes, wanted[i]));
  }
  // 300 K takes 300.25 and 299.75 and the floats inside them, not those
  // beyond.
  EXPECT_EQ(recorder.readings[0].measurements.pointCount, 4);
}

TEST(ProbeIsothermFile, AMissingFileIsTheReadingsError) {
  FileRecorder recorder(2);
  probeIsothermFile(::testing::TempDir() + "/no/such/file.dat",
                    {300.0f, 310.0f}, recorder);
  EXPECT_TRUE(recorder.readings[0].error.has_value());
  EXPECT_TRUE(recorder.readings[1].error.has_value());
}

}  // namespace
}  // namespace korvelin::entropy
