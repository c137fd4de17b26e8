// Finding korvelin and running it: the lookup order, and a run's folder,
// streams and status, with small stand-in scripts.

#include "korvelin_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvelin::study {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder under the temporary directory, named by the process id and the
// test's name, so parallel runs and sibling tests never share files.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("korvelin-study-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Cleared first, in case an earlier run with the same process id left the folder behind.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // With executable false the script gets only read and write rights, which lets a test check that
  // findKorvelin passes over files it may not run.
  fs::path script(const fs::path& path, const std::string& body,
                  bool executable = true) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path,
                    executable ? fs::perms::owner_all : fs::perms::owner_read |
                                                            fs::perms::owner_write);
    return path;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
};

using FindKorvelinTest = ScratchFolder;

// Candidates are added from the last in line to the first. Each new one must win over the ones
// found before, which proves the order: beside the program, then PATH from left to right.
TEST_F(FindKorvelinTest, BesideTheProgramFirstThenPathInOrder) {
  const fs::path self = root_ / "bin" / "korvelin-study";
  const std::string first = (root_ / "first").string();
  const std::string second = (root_ / "second").string();
  const std::string path = first + ":" + second;
  script(root_ / "second" / "korvelin", "");
  EXPECT_EQ(findKorvelin(self.string(), path), second + "/korvelin");
  script(root_ / "first" / "korvelin", "");
  EXPECT_EQ(findKorvelin(self.string(), path), first + "/korvelin");
  script(root_ / "bin" / "korvelin", "");
  EXPECT_EQ(findKorvelin(self.string(), path),
            (root_ / "bin" / "korvelin").string());
}

TEST_F(FindKorvelinTest, PassesOverWhatCannotRun) {
  const fs::path self = root_ / "bin" / "korvelin-study";
  // Beside the program: a folder named korvelin and a file that may not be
  // run; on PATH a file without the right to run first.
  fs::create_directories(root_ / "bin" / "korvelin");
  script(root_ / "a" / "korvelin", "", /*executable=*/false);
  script(root_ / "b" / "korvelin", "");
  const std::string path = (root_ / "a").string() + ":" + (root_ / "b").string();
  if (::geteuid() != 0) {  // root may run any file with an x bit only
    EXPECT_EQ(findKorvelin(self.string(), path),
              (root_ / "b" / "korvelin").string());
  }
  // A PATH entry with no korvelin in it gives nullopt. With both arguments empty, only ./korvelin
  // in the test's working folder is tried.
  EXPECT_EQ(findKorvelin(self.string(), (root_ / "nowhere").string()),
            std::nullopt);
  EXPECT_EQ(findKorvelin("", ""), std::nullopt);
}

using RunInFolderTest = ScratchFolder;

// The script reports its folder, whether input ends at once, and a line on standard error, then
// writes a relative file and exits 3. The blank in the folder name checks that the path is passed
// whole.
TEST_F(RunInFolderTest, RunsInTheFolderWithNullInputAndOneLog) {
  const fs::path program = script(
      root_ / "korvelin",
      "pwd\n"
      "if read reply; then echo \"read: $reply\"; else echo 'input ended'; fi\n"
      "echo 'to standard error' >&2\n"
      "echo table > KORVELIN.dat\n"
      "exit 3\n");
  const fs::path folder = root_ / "run with blank";
  fs::create_directories(folder);
  const ProcessEnd end = runInFolder(program.string(), folder.string(),
                                     (folder / "console.log").string());
  EXPECT_EQ(end.startFailure, "");
  EXPECT_EQ(end.exitStatus, 3);
  EXPECT_EQ(end.signal, 0);
  // pwd is compared with the canonical path, since the temporary folder's path may run through
  // links. Both streams land in one file, in the order they were written.
  EXPECT_EQ(read(folder / "console.log"),
            fs::canonical(folder).string() +
                "\ninput ended\nto standard error\n");
  EXPECT_EQ(read(folder / "KORVELIN.dat"), "table\n");
}

TEST_F(RunInFolderTest, ReportsWhatKeptItFromRunning) {
  const fs::path program = script(root_ / "korvelin", "exit 0\n");
  // A missing folder makes chdir fail in the child; a missing program makes execv fail.
  const ProcessEnd noFolder = runInFolder(
      program.string(), (root_ / "missing").string(),
      (root_ / "console.log").string());
  EXPECT_NE(noFolder.startFailure.find("cannot enter"), std::string::npos)
      << noFolder.startFailure;
  const ProcessEnd noProgram = runInFolder(
      (root_ / "nothing").string(), root_.string(),
      (root_ / "console.log").string());
  EXPECT_NE(noProgram.startFailure.find("cannot run"), std::string::npos)
      << noProgram.startFailure;
  const ProcessEnd killed = runInFolder(
      script(root_ / "k", "kill -TERM $$\n").string(), root_.string(),
      (root_ / "console.log").string());
  // The script kills itself with TERM, so the end carries signal 15 and no exit status.
  EXPECT_EQ(killed.signal, 15);
  EXPECT_EQ(killed.exitStatus, -1);
}

}  // namespace
}  // namespace korvelin::study
