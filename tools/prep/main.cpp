#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  // Whatever escapes the run is said in a line and exit 1, not an abort
  // with a core: out of memory outside an export's reading, above all.
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = prep::runPrep(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "korvelin-prep: error: out of memory\n";
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "korvelin-prep: error: " << e.what() << '\n';
  }
  return 1;
}
