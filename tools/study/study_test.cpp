// The study's command line: its own options, and prep's taken by prep's
// table, shared or convert's alone; check's are not the user's to give.

#include "study.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace korvelin::study {
namespace {

namespace fs = std::filesystem;

TEST(StudyCommandLine, UsageErrorsStopBeforeAnyWork) {
  // Were a line accepted, the study would start in this folder: it must
  // not be made.
  const std::string out =
      (fs::temp_directory_path() / "korvelin-study-usage-test").string();
  fs::remove_all(out);

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };

  const Case kCases[] = {
      {{"--out", out, "a.dat", "--bogus", "1"}, "unknown option --bogus"},
      // check's own options, though prep knows them.
      {{"--out", out, "a.dat", "--json"}, "unknown option --json"},
      {{"--out", out, "a.dat", "--control=K.inp"}, "unknown option --control"},
      {{"--out", out, "a.dat", "--round-step", "1"},
       "unknown option --round-step"},
      // A convert flag, a convert option and a shared one, as prep takes
      // them.
      {{"--out", out, "a.dat", "--from-temperature-sweeps=1"},
       "--from-temperature-sweeps takes no value"},
      {{"--out", out, "a.dat", "--sweep-temperature"},
       "--sweep-temperature needs a value"},
      {{"--out", out, "a.dat", "--cluster-gap"}, "--cluster-gap needs a value"},
      {{"--out=" + out, "a.dat", "--force=yes"}, "--force takes no value"},
      {{"--out=", "a.dat"}, "--out needs a folder"},
      {{"a.dat"}, "--out DIR is needed"},
      {{"--out", out}, "no export named"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    std::ostringstream stdoutText;
    std::ostringstream stderrText;
    const int status =
        runStudy(c.args, stdoutText, stderrText, "korvelin-study", "");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(stdoutText.str(), "");
    EXPECT_EQ(
        stderrText.str().rfind("korvelin-study: " + std::string(c.message) +
                                   "\nusage: korvelin-study ",
                               0),
        0u)
        << stderrText.str();
    EXPECT_FALSE(fs::exists(out));
  }
  fs::remove_all(out);
}

// --help lists every prep option the study passes on, and none of check's
// own, within the width of the rest of the text.
TEST(StudyCommandLine, HelpListsThePrepOptionsItPassesOn) {
  std::ostringstream stdoutText;
  std::ostringstream stderrText;
  ASSERT_EQ(runStudy({"--help"}, stdoutText, stderrText, "korvelin-study", ""),
            0);
  const std::string help = stdoutText.str();
  const std::string prepPart =
      help.substr(help.find("korvelin-prep's options"));
  for (const prep::OptionSpec& option : prep::commandOptions()) {
    const std::string name(option.name);
    const bool passedOn = option.scope != prep::OptionScope::kCheck &&
                          name != "--out" && name != "--force";
    // A name followed by "," or a line end, so that --sweep is not found
    // inside --sweep-temperature.
    const bool listed = prepPart.find(name + ",") != std::string::npos ||
                        prepPart.find(name + "\n") != std::string::npos;
    EXPECT_EQ(listed, passedOn) << name;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 76u) << line;
  }
}

}  // namespace
}  // namespace korvelin::study
