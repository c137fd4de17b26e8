// korvelin-study: from magnetometer exports to a finished study in one
// command. It runs korvelin-prep's check and convert (the same code the
// companion runs), korvelin itself as a separate process in the converted
// folder, korvelin-report on the table, and writes index.html.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace korvelin::study {

/// The whole of korvelin-study on the arguments after the program name.
/// Returns the exit status: 0 the study is done and index.html written; 1
/// convert refused the exports (prep's findings printed, nothing written),
/// korvelin ended with a run-time error (its report printed, no page), the
/// report or an output failed, or the output folder holds files and
/// --force is not given; 2 a usage error. `korvelinSearchPath` is the PATH
/// korvelin is looked for on after the folder of `programPath`.
int runStudy(const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const std::string& programPath,
             const std::string& korvelinSearchPath);

}  // namespace korvelin::study
