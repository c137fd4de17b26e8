// Reading and writing whole files, and the reasons given when that fails.

#include "file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace korvelin::report {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("korvelin-report-file-io-" + std::string(info->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string path(const char* name) const { return (folder_ / name).string(); }

 private:
  fs::path folder_;
};

TEST_F(FileIoTest, WritesEmptiesFirstAndReadsBackEveryByte) {
  // Longer than the reading buffer, with NUL and CR LF among the bytes.
  std::string bytes(200000, 'x');
  bytes[7] = '\0';
  bytes.replace(100, 2, "\r\n");
  ASSERT_EQ(writeFileBytes(path("a.csv"), bytes), std::nullopt);
  ASSERT_EQ(writeFileBytes(path("a.csv"), "short"), std::nullopt);
  std::string read = "kept:";
  ASSERT_EQ(readFileBytes(path("a.csv"), read), std::nullopt);
  EXPECT_EQ(read, "kept:short");

  ASSERT_EQ(writeFileBytes(path("b.dat"), bytes), std::nullopt);
  read.clear();
  ASSERT_EQ(readFileBytes(path("b.dat"), read), std::nullopt);
  EXPECT_EQ(read, bytes);
}

TEST_F(FileIoTest, FailuresGiveTheSystemsReason) {
  std::string read;
  EXPECT_EQ(readFileBytes(path("missing.dat"), read),
            std::string(std::strerror(ENOENT)));
  EXPECT_EQ(writeFileBytes(path("no/such/dir.csv"), "x"),
            std::string(std::strerror(ENOENT)));
  // Reading a folder opens but fails at the first read.
  EXPECT_EQ(readFileBytes(path("."), read), std::string(std::strerror(EISDIR)));
  EXPECT_TRUE(read.empty());
}

// An export named in place of the table is refused, not taken into memory
// whole; the limit itself still reads.
TEST_F(FileIoTest, AFileBeyondTheLimitIsRefusedAndNothingOfItKept) {
  const std::string limit(kMaxFileBytes, 'x');
  ASSERT_EQ(writeFileBytes(path("limit.dat"), limit), std::nullopt);
  std::string read;
  ASSERT_EQ(readFileBytes(path("limit.dat"), read), std::nullopt);
  EXPECT_EQ(read.size(), kMaxFileBytes);

  ASSERT_EQ(writeFileBytes(path("beyond.dat"), limit + "x"), std::nullopt);
  read = "kept:";
  const std::optional<std::string> why =
      readFileBytes(path("beyond.dat"), read);
  ASSERT_TRUE(why.has_value());
  EXPECT_EQ(why->rfind("larger than 16 MiB", 0), 0U) << *why;
  EXPECT_EQ(read, "kept:");
}

// A few bytes fit in stdio's buffer, so a full disk shows only when the
// file is closed; many bytes fail while they are written.
TEST_F(FileIoTest, AFullDiskIsAFailureWhenWrittenOrWhenClosed) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  EXPECT_EQ(writeFileBytes("/dev/full", "x"),
            std::string(std::strerror(ENOSPC)));
  EXPECT_EQ(writeFileBytes("/dev/full", std::string(1 << 20, 'x')),
            std::string(std::strerror(ENOSPC)));
}

}  // namespace
}  // namespace korvelin::report
