// korvelin-study: magnetometer exports in, a finished study out.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "korvelin_process.h"
#include "study.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // An unset PATH becomes "", which findKorvelin still reads as one empty entry: the working
  // folder.
  const char* path = std::getenv("PATH");
  const int status = korvelin::study::runStudy(
      args, std::cout, std::cerr, korvelin::study::runningProgramPath(),
      path != nullptr ? path : "");
  std::cout.flush();
  return status;
}
