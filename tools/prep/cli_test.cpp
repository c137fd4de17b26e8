/*
 * Runs runPrep end to end with captured streams and checks its exit status and what it writes: 2
 * with the usage line for a bad command line, 1 for a problem or an unread input, 0 otherwise.
 * Fixtures write exports into temporary folders, either from a variant's export set through
 * ExportFolder or as text built inside the test, and pass their paths as arguments. Convert cases
 * also look into the out folder, both at what was written and at whether it exists at all. One
 * test holds the exported option table against what the parser accepts, one option at a time. The
 * helpers run and concat keep no state between calls, so each test sets up and removes its own
 * folders.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "export_file.h"
#include "text.h"
#include "variant_exports.h"

namespace prep {
namespace {

namespace fs = std::filesystem;
using variants::Variant;

// What one runPrep call left behind: its exit status and the full text written to each of the two
// streams.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Each call gets fresh string streams, so a result holds only that run's output; the overload
// without ReadTuning is the one exercised here.
CliRun run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = runPrep(args, out, err);
  return {status, out.str(), err.str()};
}

// Writes one variant's exports into a fresh folder and removes it after.
class ExportFolder {
 public:
  // The folder name joins the running test's name and the variant's name, keeping tests and
  // variants apart; whatever an earlier run left there is removed first. Files are written in
  // binary mode so their bytes, line ends included, reach the disk unchanged, and files_ keeps
  // their paths in the order the export set lists them.
  explicit ExportFolder(Variant variant) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("korvelin-prep-cli-" + std::string(info->name()) + "-" +
             variants::variantName(variant));
    fs::remove_all(path_);
    fs::create_directories(path_ / "in");
    for (const auto& file : variants::makeExportSet(variant).files) {
      std::ofstream(path_ / "in" / file.name, std::ios::binary) << file.content;
      files_.push_back((path_ / "in" / file.name).string());
    }
  }
  // The error_code overload of remove_all reports failure instead of throwing, so a folder that
  // cannot be removed never makes the destructor throw.
  ~ExportFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::vector<std::string>& files() const { return files_; }
  // Only a path inside the folder; nothing creates it here, so the out folder exists only once
  // convert has made it.
  std::string out() const { return (path_ / "out").string(); }

 private:
  fs::path path_;
  std::vector<std::string> files_;
};

// `a` is taken by value and grown in place; b's elements follow a's, so concat({"check"}, files)
// puts the command first and the files after it.
std::vector<std::string> concat(std::vector<std::string> a,
                                const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Cli, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The forms vary on purpose: "--mass=-1" uses the equals form, and "--moment-column" given last
  // with nothing after it must be refused as lacking a value rather than be read as a file name.
  const Case kCases[] = {
      {{}, "no command"},
      {{"inspect", "a.dat"}, "unknown command"},
      {{"check"}, "no export named"},
      {{"check", "--wide", "a.dat"}, "unknown option --wide"},
      {{"check", "--out", "d", "a.dat"}, "belong to convert"},
      {{"check", "--sweep", "up", "a.dat"}, "belong to convert"},
      {{"convert", "a.dat"}, "needs --out"},
      {{"convert", "--json", "--out", "d", "a.dat"}, "belong to check"},
      {{"convert", "--control", "K.inp", "--out", "d", "a.dat"}, "belong to check"},
      {{"convert", "--out", "d", "--sweep", "sideways", "a.dat"}, "up or down"},
      {{"convert", "--out", "d", "--fields", "1,,2", "a.dat"}, "--fields"},
      {{"convert", "--out", "d", "--mass=-1", "a.dat"}, "above zero"},
      {{"convert", "--out", "d", "--mass-unit", "lb", "a.dat"}, "g, mg or ug"},
      {{"convert", "--round-step", "0.5", "--out", "d", "a.dat"},
       "belong to check"},
      {{"check", "--branch", "2", "a.dat"}, "belong to convert"},
      {{"convert", "--out", "d", "--branch", "0", "a.dat"},
       "--branch needs a whole number from 1"},
      {{"convert", "--out", "d", "--branch", "1.5", "a.dat"},
       "--branch needs a whole number from 1"},
      {{"check", "--temperature-range", "300", "a.dat"}, "LOW:HIGH"},
      {{"check", "--temperature-range", "310:300", "a.dat"}, "LOW:HIGH"},
      {{"check", "--json=yes", "a.dat"}, "takes no value"},
      {{"check", "a.dat", "--moment-column"}, "needs a value"},
      {{"check", "--demag-factor", "1.2", "--volume", "1", "a.dat"},
       "--demag-factor needs a number from 0 to 1"},
      {{"check", "--demag-factor", "0.3", "a.dat"},
       "--demag-factor needs the sample's volume"},
      {{"check", "--demag-factor", "0.3", "--demag-prism", "1,1,1", "a.dat"},
       "not both"},
      {{"check", "--demag-prism", "1,1", "a.dat"},
       "--demag-prism needs three edges"},
      {{"check", "--demag-prism", "1,1,1", "--density", "7", "--volume", "1",
        "a.dat"},
       "give --density or --volume, not both"},
      {{"check", "--density", "7.9", "a.dat"},
       "--density and --volume serve --demag-factor or --demag-prism"},
      {{"check", "--from-temperature-sweeps", "a.dat"}, "belong to convert"},
      {{"convert", "--out", "d", "--temperatures", "5:300", "a.dat"},
       "LOW:HIGH:STEP"},
      {{"convert", "--out", "d", "--temperatures", "300:5:5", "a.dat"},
       "LOW:HIGH:STEP"},
      {{"convert", "--out", "d", "--temperatures", "5:300:5", "a.dat"},
       "belong to --from-temperature-sweeps"},
      {{"convert", "--out", "d", "--from-temperature-sweeps",
        "--sweep-temperature", "sideways", "a.dat"},
       "--sweep-temperature takes up or down"},
      {{"convert", "--out", "d", "--from-temperature-sweeps", "--sweep", "down",
        "a.dat"},
       "--sweep-temperature chooses the temperature sweeps"},
  };
  // Every case must exit with 2, show its own message on stderr and repeat the usage line there;
  // SCOPED_TRACE names the case in any failure.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: korvelin-prep"), std::string::npos);
  }
}

// korvelin-study splits its command line by the exported table, so the
// table must say what the parser does: each option known, taking a value
// or refusing one as listed, and refused by the command it does not serve.
TEST(Cli, TheOptionTableIsWhatTheParserGoesBy) {
  // A value each option accepts, so that only its command is in question.
  const std::map<std::string_view, std::string> kValues = {
      {"--field-column", "H"},
      {"--temperature-column", "T"},
      {"--moment-column", "M"},
      {"--cluster-gap", "1"},
      {"--temperature-range", "1:2"},
      {"--demag-factor", "0.3"},
      {"--demag-prism", "1,1,1"},
      {"--density", "7"},
      {"--volume", "1"},
      {"--control", "K.inp"},
      {"--round-step", "0.5"},
      {"--out", "d"},
      {"--fields", "1"},
      {"--sweep", "up"},
      {"--branch", "2"},
      {"--mass", "1"},
      {"--mass-unit", "g"},
      {"--temperatures", "5:300:5"},
      {"--sweep-temperature", "up"}};
  // An empty table would let the loop below pass without testing anything, so the table must hold
  // options, and a name it lacks gives nullptr.
  ASSERT_FALSE(commandOptions().empty());
  EXPECT_EQ(findCommandOption("--bogus"), nullptr);
  for (const OptionSpec& option : commandOptions()) {
    const std::string name(option.name);
    SCOPED_TRACE(name);
    // Pointer equality: the lookup must return the table's own entry, not an equal one found
    // elsewhere.
    EXPECT_EQ(findCommandOption(name), &option);
    std::vector<std::string> given = {name};
    if (option.takesValue) {
      const auto value = kValues.find(option.name);
      ASSERT_NE(value, kValues.end()) << "give the test a value for it";
      given.push_back(value->second);
      // The option placed after the file with nothing following it must be refused as lacking its
      // value.
      EXPECT_NE(run({"check", "a.dat", name}).err.find(name + " needs a value"),
                std::string::npos);
    } else {
      // A flag given with "=x" must be refused, not accepted with the value dropped.
      EXPECT_NE(run({"check", name + "=x", "a.dat"})
                    .err.find(name + " takes no value"),
                std::string::npos);
    }
    // The same option goes to both commands, convert with --out supplied, so that only the
    // option's scope can make either one refuse it. Exit status is not compared: a.dat does not
    // exist, and only the messages about options are in question.
    const CliRun check = run(concat({"check"}, concat(given, {"a.dat"})));
    const CliRun convert =
        run(concat({"convert", "--out", "d"}, concat(given, {"a.dat"})));
    for (const CliRun* r : {&check, &convert}) {
      EXPECT_EQ(r->err.find("unknown option"), std::string::npos) << r->err;
      EXPECT_EQ(r->err.find("is not handled"), std::string::npos) << r->err;
    }
    // check refuses an option as convert's exactly when it is scoped to convert, and convert
    // refuses one as check's exactly when it is scoped to check; a kBoth option passes both
    // commands.
    EXPECT_EQ(check.err.find("belong to convert") != std::string::npos,
              option.scope == OptionScope::kConvert)
        << check.err;
    EXPECT_EQ(convert.err.find("belong to check") != std::string::npos,
              option.scope == OptionScope::kCheck)
        << convert.err;
  }
}

TEST(Cli, HelpAndVersion) {
  // --help after a command still ends the run with 0 and prints the usage on stdout, which
  // includes the sweep option's spelling.
  const CliRun help = run({"check", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--sweep up|down"), std::string::npos);
  const CliRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind from position 0 only matches at the start, so the version line must begin with the
  // program's name and a space.
  EXPECT_EQ(version.out.rfind("korvelin-prep ", 0), 0u);
}

TEST(Cli, CheckExitsWithOneOnAProblemAndNamesFileAndLine) {
  ExportFolder clean(Variant::kClean);
  const CliRun ok = run(concat({"check"}, clean.files()));
  EXPECT_EQ(ok.status, 0) << ok.out;
  // The clean variant gives six exports, and a check of all of them counts no problem.
  EXPECT_NE(ok.out.find("6 files, 0 problems"), std::string::npos);

  // Asked for round values, korvelin misses rows of the drifting exports.
  ExportFolder drift(Variant::kDrift);
  EXPECT_EQ(run({"check", drift.files()[0]}).status, 0);
  const CliRun bad = run({"check", "--round-step", "0.5", drift.files()[0]});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find(drift.files()[0] + ":8: problem: isotherm at 287.76 K"),
            std::string::npos)
      << bad.out;
}

// The summary of a check never calls an export fine that it did not read.
// Two isotherms, 300 K and 301 K, each a rise to 2 kOe and back: enough for
// convert to write a study, so that each broken copy below fails for the
// one fault it holds. `twice` repeats the moment column, title and cells.
std::string cleanStudy(const std::string& header, const std::string& moment,
                       bool twice = false) {
  std::string text = header +
                     "[Data]\nTime,Comment,Magnetic Field (Oe),"
                     "Temperature (K),Moment (emu)" +
                     (twice ? ",Moment (emu)\n" : "\n");
  int line = 0;
  for (const char* temperature : {"300", "301"}) {
    for (const char* field : {"0", "1000", "2000", "1000", "0"}) {
      // An empty `moment` gives each row "0." followed by its field, 1000 Oe giving 0.1000; any
      // other text is written unchanged into every row, so " " makes the whole column blank.
      const std::string cell =
          moment.empty() ? std::string("0.") + field : moment;
      // Time counts the rows from 1 and Comment is left empty.
      text += std::to_string(++line) + ",," + field + "," + temperature +
              "," + cell + (twice ? "," + cell : "") + "\n";
    }
  }
  return text;
}

TEST(Cli, ConvertRefusesBadInputNamingTheFileAndWritesNothing) {
  const std::string ok = "INFO,12.3,SAMPLE_MASS\n";
  std::string binary = cleanStudy(ok, "");
  binary[binary.size() / 2] = '\0';
  struct Case {
    const char* name;
    std::string content;
    const char* err;  // what stderr must contain
  };
  const Case kCases[] = {
      {"a NUL byte in the middle", binary, "bad.dat:6: error: holds NUL bytes"},
      // Bytes of no text: the first NUL names its line.
      {"a binary file", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10),
       "bad.dat:1: error: holds NUL bytes"},
      // Not held in memory: refused once it passes 16 MiB.
      {"one line of 17 MiB", std::string(17u << 20, '1'),
       "bad.dat:1: error: a line longer than 16 MiB"},
      {"a million columns",
       "[Data]\n" + std::string(1000000, ',') + "\n1,2,3\n",
       "bad.dat:2: error: more than 65,536 column titles"},
      {"zero mass in the header", cleanStudy("INFO,0,SAMPLE_MASS\n", ""),
       "bad.dat:1: error: the sample mass must be above zero and finite"},
      {"negative mass in the header", cleanStudy("INFO,-5,SAMPLE_MASS\n", ""),
       "bad.dat:1: error: the sample mass must be above zero and finite"},
      {"infinite mass in the header",
       cleanStudy("INFO,1e999,SAMPLE_MASS\n", ""),
       "bad.dat:1: error: the sample mass must be above zero and finite"},
      // Milligrams: 1e-47 g, a float zero in korvelin's control file.
      {"a mass below korvelin's floats",
       cleanStudy("INFO,1e-44,SAMPLE_MASS\n", ""),
       "bad.dat:1: error: the sample mass 1e-47 g is beyond what korvelin "
       "holds"},
      {"an all-empty moment column", cleanStudy(ok, " "),
       "bad.dat:3: error: no moment column"},
      // Two columns of one title and both with data: which one is meant
      // is the user's choice, never a guess.
      {"the moment column twice", cleanStudy(ok, "", true),
       "bad.dat:3: error: more than one moment column"},
      // "nan" and "inf" are no numbers to the table, so a column of them
      // holds no data.
      {"NaN moments", cleanStudy(ok, "nan"),
       "bad.dat:3: error: no moment column"},
      {"infinite moments", cleanStudy(ok, "inf"),
       "bad.dat:3: error: no moment column"},
      // Numbers beyond a double, or beyond the float korvelin holds, are
      // infinities spelled otherwise.
      {"moments beyond a double", cleanStudy(ok, "0.73035e873"),
       "bad.dat:3: error: no moment column"},
      {"moments beyond a float", cleanStudy(ok, "-1e39"),
       "bad.dat:3: error: no moment column"},
  };
  const fs::path folder = fs::temp_directory_path() / "korvelin-prep-bad";
  // Each case starts from an empty folder holding only bad.dat, so an out folder can exist
  // afterwards only if convert made it. Every refusal must exit 1, name the file and line, say
  // nothing was written and leave no out folder.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "bad.dat", std::ios::binary) << c.content;
    const CliRun r = run({"convert", "--out", (folder / "out").string(),
                          (folder / "bad.dat").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder / "out"));
  }
  fs::remove_all(folder);
}

// One cell that korvelin would hold as infinity, among good ones: its row
// is left out and said so, like a row with "inf" in it, and no "inf" is
// written for korvelin to read as something else.
TEST(Cli, ARowKorvelinWouldHoldAsInfinityIsLeftOut) {
  struct Case {
    const char* name;
    const char* fieldUnit;
    const char* row;  // between the rows at 1000 and 2000 Oe at 300 K
  };
  const Case kCases[] = {
      {"a moment beyond a double", "Oe", "0,,1500,300,0.73035e873"},
      {"a field in tesla beyond a float in oersted", "T",
       "0,,1e35,300,0.15"},
  };
  const fs::path folder = fs::temp_directory_path() / "korvelin-prep-inf";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // In tesla every field is written scaled by 1e-4, 2000 Oe becoming 0.2; the bad row's 1e35 T
    // is 1e39 Oe, above the largest float of about 3.4e38.
    const double scale = std::string(c.fieldUnit) == "T" ? 1.0e-4 : 1.0;
    std::string text = std::string("INFO,12.3,SAMPLE_MASS\n[Data]\n"
                                   "Time,Comment,Magnetic Field (") +
                       c.fieldUnit + "),Temperature (K),Moment (emu)\n";
    for (const char* temperature : {"300", "301"}) {
      // Six rows at each temperature, fields 0, 1000, 1500, 2000, 1000 and 0; only the 1500 row at
      // 300 K is the case's row, the others carry a moment of field times 1e-4 emu.
      for (const int field : {0, 1000, 1500, 2000, 1000, 0}) {
        text += field == 1500 && std::string(temperature) == "300"
                    ? std::string(c.row)
                    : "0,," + format("%g", field * scale) + "," +
                          temperature + "," + format("%g", field * 1e-4);
        text += "\n";
      }
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "bad.dat", std::ios::binary) << text;
    const std::string path = (folder / "bad.dat").string();
    const CliRun check = run({"check", path});
    EXPECT_NE(check.out.find("bad.dat:6: warning: 1 data row lacks a number"),
              std::string::npos)
        << check.out;
    const CliRun r =
        run({"convert", "--out", (folder / "out").string(), path});
    // ASSERT rather than EXPECT: the output file is read next and must exist.
    ASSERT_EQ(r.status, 0) << r.err;
    // T300.00K.dat is the written file whose rows are searched; no "inf" may appear in it.
    const std::string written =
        readFileBytes((folder / "out" / "T300.00K.dat").string());
    EXPECT_EQ(written.find("inf"), std::string::npos) << written;
    EXPECT_EQ(written.find(",6,"), std::string::npos) << written;
    EXPECT_NE(written.find(",7,"), std::string::npos) << written;
  }
  fs::remove_all(folder);
}

TEST(Cli, AFileThatCannotBeReadIsCountedAndFailsTheCheck) {
  ExportFolder clean(Variant::kClean);
  // The words file sits inside the export folder, named from the out path, so the destructor
  // removes it too. It holds a header and no [Data] section: it opens but gives nothing to check.
  const std::string words = clean.out() + "-words.dat";
  std::ofstream(words) << "[Header]\nTITLE,words only\n";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* err;
    const char* summary;
  };
  const Case kCases[] = {
      {"missing, beside a clean one", {"no-such-export.dat", clean.files()[0]},
       "korvelin-prep: no-such-export.dat: error: cannot open the file\n",
       "2 files, 1 not read, 0 problems, 0 warnings: korvelin-prep could not "
       "read 1 export\n"},
      {"missing alone", {"no-such-export.dat"},
       "korvelin-prep: no-such-export.dat: error: cannot open the file\n",
       "1 file, 1 not read, 0 problems, 0 warnings: korvelin-prep could not "
       "read 1 export\n"},
      {"no data in it", {words}, "",
       "1 file, 1 not read, 0 problems, 0 warnings: korvelin-prep could not "
       "read 1 export\n"},
      // A name the system refuses to look up once ended the program with
      // an uncaught exception.
      {"name too long for the system", {std::string(5000, 'n')},
       "error: cannot open the file\n",
       "1 file, 1 not read, 0 problems, 0 warnings: korvelin-prep could not "
       "read 1 export\n"},
  };
  // Every case must exit 1 and end stdout with a summary that counts the unread file; an empty
  // `err` leaves stderr uncompared for that case.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const CliRun r = run(concat({"check"}, c.files));
    EXPECT_EQ(r.status, 1);
    if (*c.err != '\0') {
      EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    }
    // Guards the substr below: with a shorter output the start position would wrap around and
    // substr would throw.
    ASSERT_GE(r.out.size(), std::string(c.summary).size());
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.summary).size()),
              c.summary);
  }
  const CliRun json = run({"check", "--json", "no-such-export.dat"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out,
            "{\"files\":[],\n\"unread\":[{\"path\":\"no-such-export.dat\","
            "\"line\":0,\"error\":\"cannot open the file\"}],\n"
            "\"problems\":0,\"warnings\":0}\n");
}

TEST(Cli, CheckJsonCarriesTheFindings) {
  ExportFolder swept(Variant::kSwept);
  // The swept variant carries one problem, beyond capacity, so check exits 1, and each listed key
  // and value must appear verbatim in the JSON.
  const CliRun r = run({"check", "--json", swept.files()[0]});
  EXPECT_EQ(r.status, 1);
  for (const char* key :
       {"\"code\":\"capacity\"", "\"beyondCapacity\":701",
        "\"points\":100,\"asMeant\":100", "\"risingBranch\":100",
        "\"moment\":{\"value\":5,\"title\":\"Moment (emu)\"", "\"grams\":0.0123",
        "\"separator\":\"comma\",\"decimalMark\":\".\",\"lineEnds\":\"CR LF\"",
        "\"commentRows\":[]",
        "\"problems\":1,\"warnings\":0}"}) {
    EXPECT_NE(r.out.find(key), std::string::npos) << key << "\n" << r.out;
  }
}

TEST(Cli, ConvertWritesOnceAndRefusesAFullFolder) {
  ExportFolder header(Variant::kHeaderNumbers);
  const std::vector<std::string> args =
      concat({"convert", "--out", header.out(), "--fields", "0.5,1,2"},
             header.files());
  // The first run writes into an out folder that does not exist yet; the second run with the same
  // arguments finds files there and exits 1, and --force lets a third run write over them.
  const CliRun first = run(args);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("mass 0.0123 g, 6 temperatures, fields 0.5 1 2 T"),
            std::string::npos)
      << first.out;
  const CliRun second = run(args);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("already holds files"), std::string::npos);
  EXPECT_EQ(run(concat(args, {"--force"})).status, 0);

  // The checked result is clean.
  std::vector<std::string> converted;
  // Only .dat files are collected, so the control file written beside them is left out of the
  // check; the six written exports must then pass it with status 0.
  for (const auto& entry : fs::directory_iterator(header.out())) {
    if (entry.path().extension() == ".dat") {
      converted.push_back(entry.path().string());
    }
  }
  EXPECT_EQ(converted.size(), 6u);
  EXPECT_EQ(run(concat({"check"}, converted)).status, 0);
}

TEST(Cli, ConvertedDriftIsCleanAgainstItsOwnControlFile) {
  ExportFolder drift(Variant::kDrift);
  // ASSERT: every later step reads the converted files and the control file written with them.
  ASSERT_EQ(run(concat({"convert", "--out", drift.out()}, drift.files())).status,
            0);
  std::vector<std::string> converted;
  for (const auto& entry : fs::directory_iterator(drift.out())) {
    if (entry.path().extension() == ".dat") {
      converted.push_back(entry.path().string());
    }
  }
  // Measured means such as 289.78 K are no round values, but they are what
  // the written control file asks for, and what check asks for unless told.
  const CliRun plain = run(concat({"check"}, converted));
  EXPECT_EQ(plain.status, 0) << plain.out;
  const CliRun round = run(concat({"check", "--round-step", "0.5"}, converted));
  EXPECT_EQ(round.status, 1);
  EXPECT_NE(round.out.find("[temperature-window]"), std::string::npos);
  const std::string control = drift.out() + "/KORVELIN.inp";
  const CliRun checked = run(concat({"check", "--control", control}, converted));
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("at the control file's temperatures"),
            std::string::npos);

  // The raw exports against their nominal control file: the same finding,
  // now naming the control file.
  const std::string raw = (fs::path(drift.files()[0]).parent_path() / "KORVELIN.inp").string();
  std::ofstream(raw) << variants::makeExportSet(Variant::kDrift).rawControlFile;
  const CliRun nominal = run({"check", "--control", raw, drift.files()[1]});
  EXPECT_EQ(nominal.status, 1);
  EXPECT_NE(
      nominal.out.find("asked for 290.000 K, the control file's temperature"),
      std::string::npos)
      << nominal.out;
  // A control file that does not exist also fails the check with 1.
  EXPECT_EQ(run({"check", "--control", "missing.inp", drift.files()[1]}).status, 1);

  // A control file korvelin would stop on: its report, and no check.
  const std::string broken =
      (fs::path(drift.files()[0]).parent_path() / "broken.inp").string();
  // Three short CR LF lines that korvelin would stop on; stderr must hold exactly the one line
  // relaying korvelin's end-of-file error, and no check is run.
  std::ofstream(broken, std::ios::binary) << "0.0123\r\n5 1\r\n1 2 3\r\n";
  const CliRun refused = run({"check", "--control", broken, drift.files()[1]});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "korvelin-prep: " + broken +
                             ": error: korvelin cannot read it: run-time error "
                             "F6501: READ(KORVELIN.inp) - end of file "
                             "encountered\n");

  // A file of megabytes is no control file, even one that starts as a good
  // one: refused before it is taken into memory whole.
  const std::string huge =
      (fs::path(drift.files()[0]).parent_path() / "huge.inp").string();
  // A good control file followed by 16 MiB of line ends passes the size limit, so it is refused on
  // its size alone although its start is valid.
  std::ofstream(huge, std::ios::binary)
      << variants::makeExportSet(Variant::kDrift).rawControlFile
      << std::string(std::size_t{16} << 20, '\n');
  const CliRun tooLarge = run({"check", "--control", huge, drift.files()[1]});
  EXPECT_EQ(tooLarge.status, 1);
  EXPECT_EQ(tooLarge.err, "korvelin-prep: " + huge +
                              ": error: larger than 16 MiB; korvelin's control "
                              "files are a few kilobytes\n");
}

TEST(Cli, AmbiguousColumnsStopConvertUntilNamed) {
  const fs::path dir = fs::temp_directory_path() / "korvelin-prep-cli-ambiguous";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "two.dat").string();
  // Two moments, and nothing that tells which one the user measured.
  std::ofstream(file) << "[Data]\nTime,Field (Oe),Temperature (K),"
                         "Moment A (emu),Moment B (emu)\n"
                         "1,0,300,0,0\n2,1000,300,0.1,0.11\n3,20000,300,0.2,0.21\n"
                         "4,0,305,0,0\n5,1000,305,0.1,0.1\n6,20000,305,0.2,0.2\n";
  const std::string out = (dir / "out").string();
  const CliRun refused = run({"convert", "--mass", "0.01", "--out", out, file});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(file + ":2: error: more than one moment column"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(out));
  // Naming one of the two columns settles the choice, and the same convert then succeeds.
  const CliRun named = run({"convert", "--mass", "0.01", "--moment-column",
                         "Moment B (emu)", "--out", out, file});
  EXPECT_EQ(named.status, 0) << named.err;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace prep

namespace prep {
namespace {

// Two field-held sweeps, the second starting warmer, the first with the
// edges of a plate in its header.
TEST(Cli, CheckOnTemperatureSweepsAndTheDemagnetisingCorrection) {
  const fs::path dir = fs::temp_directory_path() / "korvelin-prep-cli-sweeps";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Writes one sweep held at `field`, from `from` up to 300 K in 5 K steps, with a moment of field
  // times 1e-5 divided by T, and returns its path. The extra header line of a.dat puts its rows
  // one line lower than b.dat's.
  const auto write = [&](const char* name, const std::string& header,
                         double field, double from) {
    std::string text = "[Header]\n" + header +
                       "INFO,12.3,SAMPLE_MASS\n[Data]\n"
                       "Comment,Temperature (K),Magnetic Field (Oe),"
                       "Moment (emu)\n";
    // Adding 5.0 to whole-number doubles stays exact, so 300 is reached and the last row is
    // written.
    for (double t = from; t <= 300.0; t += 5.0) {
      text += "," + std::to_string(t) + "," + std::to_string(field) + "," +
              std::to_string(field * 1.0e-5 / t) + "\n";
    }
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  // a.dat: 1000 Oe from 5 K, with a SAMPLE_SIZE header line; b.dat: 40000 Oe from 100 K, so
  // together the sweeps span 5 to 300 K.
  const std::string a =
      write("a.dat", "INFO,(0.25, 2.49, 2.5),SAMPLE_SIZE\n", 1000.0, 5.0);
  const std::string b = write("b.dat", "", 40000.0, 100.0);

  // The edges given match a.dat's SAMPLE_SIZE and no --volume is passed, so the volume in the
  // notes comes from the edges alone.
  const CliRun r = run({"check", "--demag-prism", "0.25,2.49,2.5", a, b});
  SCOPED_TRACE(r.out);
  // N of a 0.25 x 2.49 x 2.5 mm plate along its 2.5 mm edge is 0.0974 and
  // V = 1.556 mm3: 4 pi N / V = 786.5 Oe per emu. The largest moment of
  // b.dat, 4e4 * 1e-5 / 100 K = 0.004 emu on its first row (line 5, its
  // header one line shorter than a.dat's), gives 3.146 Oe.
  EXPECT_NE(r.out.find("a.dat:2: note: SAMPLE_SIZE gives the edges 0.25 x 2.49 "
                       "x 2.5 mm: a prism with N = "),
            std::string::npos);
  EXPECT_NE(r.out.find(" or 0.097 with the field along the first, second or "
                       "third edge"),
            std::string::npos);
  EXPECT_NE(r.out.find("b.dat:5: note: with N = 0.09739 and V = 0.001556 cm3 "
                       "the field inside the sample lies up to 3.146 Oe from "
                       "the applied one (4e+04 Oe applied, 0.004 emu)"),
            std::string::npos);
  EXPECT_NE(r.out.find("b.dat:5: note: the sweep at 4e+04 Oe covers 100 to 300 "
                       "K of the 5 to 300 K the sweeps span"),
            std::string::npos);
  EXPECT_NE(r.out.find("convert --from-temperature-sweeps builds isotherms"),
            std::string::npos);
  fs::remove_all(dir);
}

TEST(Cli, CheckSaysTheSweepRouteRefusesTwoSweepsAtOneField) {
  // KORVELIN_REAL_DATA is a macro naming the folder of real exports; status is not checked, only
  // that check warns the sweep route would refuse the pair.
  const std::string real = KORVELIN_REAL_DATA;
  const CliRun r = run({"check", real + "/fc7.dat", real + "/zfc7.dat"});
  EXPECT_NE(r.out.find("warning: --from-temperature-sweeps would refuse these "
                       "exports: two warming sweeps at 100 Oe"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace prep
