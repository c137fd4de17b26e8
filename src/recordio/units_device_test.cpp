// Printer and serial devices reach the system through the seam's openDevice;
// the fake system stands in for one that has a serial port, backed by a
// file of its folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "recordio/record_buffer.h"
#include "recordio/units.h"
#include "support/memory_os_test.h"

namespace korvelin::recordio {
namespace {

using platform::SysError;

class DeviceUnitTest : public testsupport::MemoryOsTest {
 protected:
  // The bytes a unit delivers up to its end, records as they come.
  static std::string bytesOf(UnitNumber number) {
    Unit* unit = findUnit(number, Direction::kRead);
    std::string bytes;
    for (int byte = nextByte(*unit); byte >= 0; byte = nextByte(*unit)) {
      bytes += static_cast<char>(byte);
    }
    return bytes;
  }
};

TEST_F(DeviceUnitTest, ASerialDeviceIsReadThroughItsHandle) {
  os.addFile("port.bytes", "1,2\r\n3");
  os.devices["COM1"] = "port.bytes";

  openUnit(12, "  com1.dat  ");
  ASSERT_EQ(os.deviceOpens, std::vector<std::string>{"COM1"});
  const Unit* unit = connectedUnit(12);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->kind, RecordKind::kDevice);
  EXPECT_EQ(unit->name(), "COM1");
  EXPECT_FALSE(unit->consoleBound);
  // A last line without its line end still ends as a record.
  EXPECT_EQ(bytesOf(12), "1,2\r\n3\n");

  closeUnit(12);
  EXPECT_EQ(connectedUnit(12), nullptr);
  EXPECT_EQ(os.closeCalls, 1);
  EXPECT_EQ(os.openHandles(), 0u);
}

TEST_F(DeviceUnitTest, RefusedDeviceOpensEndTheRun) {
  struct Case {
    const char* name;
    SysError error;
    std::string report;
  };

  const Case kCases[] = {
      // No such device on this system: the name itself is refused.
      {"LPT2", SysError::kBadName,
       "\r\nrun-time error F6412: OPEN(LPT2)\r\n- file name or open "
       "refused\r\n"},
      // A port another program holds.
      {"COM3", SysError::kAccessDenied,
       "\r\nrun-time error F6414: OPEN(COM3)\r\n- access denied\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    os.refuseOpen(c.name, c.error);
    os.deviceOpens.clear();
    EXPECT_EQ(testsupport::captureRun(os, [&] { openUnit(12, c.name); }).report,
              c.report);
    // Read-write, then read-only, then write-only were all tried.
    EXPECT_EQ(os.deviceOpens, std::vector<std::string>(3, std::string(c.name)));
    EXPECT_EQ(connectedUnit(12), nullptr);
  }
}

}  // namespace
}  // namespace korvelin::recordio
