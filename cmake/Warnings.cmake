# korvelin_warnings: link it (PRIVATE) into every target of the project, so
# that the product, the companions, the tests, the benchmarks and the fuzz
# targets are all held to the same warnings.
add_library(korvelin_warnings INTERFACE)
target_compile_options(korvelin_warnings INTERFACE
  -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow)
if(KORVELIN_WERROR)
  target_compile_options(korvelin_warnings INTERFACE -Werror)
endif()
# GCC 12 at -O3 reports impossible overlaps in inlined std::string copies
# (a known false positive of -Wrestrict); it would fail -Werror builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(korvelin_warnings INTERFACE -Wno-restrict)
endif()
