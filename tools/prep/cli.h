// The command line of korvelin-prep, apart from main() so that tests can
// run it with captured streams.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export_file.h"

namespace prep {

/// The commands that take an option.
enum class OptionScope { kBoth, kCheck, kConvert };

/// One option of the command line: "--name VALUE" or "--name=VALUE" when it
/// takes a value, "--name" alone when it is a flag.
struct OptionSpec {
  std::string_view name;
  bool takesValue;
  OptionScope scope;
};

/// Every option check and convert take, for programs that pass options on
/// to them (--help, -h and --version stand apart: they end the run).
[[nodiscard]] std::span<const OptionSpec> commandOptions();

/// The option called `name` ("--sweep", without "=VALUE"), or nullptr.
[[nodiscard]] const OptionSpec* findCommandOption(std::string_view name);

/// Exit status: 0 all is well (check: no problem found; convert: files
/// written), 1 a problem was found or an input or output failed, 2 the
/// command line was wrong.
int runPrep(const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err);

/// runPrep reading the exports as `reading` says, for tests: what it says
/// must not depend on it.
int runPrep(const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err, const ReadTuning& reading);

}  // namespace prep
