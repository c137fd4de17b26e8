# The product's sources, grouped by layer. Tests link the same library.
set(KORVELIN_CORE_SOURCES
  src/recordio/run_error.cpp
  src/runtime/run_lifecycle.cpp
  src/runtime/console_pause.cpp
  src/recordio/units.cpp
  src/recordio/record_buffer.cpp
  src/recordio/file_names.cpp
  src/recordio/console.cpp
  src/recordio/free_form_scanner.cpp
  src/recordio/free_form_reader.cpp
  src/recordio/value_conversion.cpp
  src/recordio/number_editing.cpp
  src/recordio/record_writer.cpp
  src/entropy/read_set_store.cpp
  src/entropy/isotherm_reader.cpp
  src/entropy/branch.cpp
  src/entropy/integration.cpp
  src/entropy/progress_log.cpp
  src/entropy/result_table.cpp
  src/entropy/control_file.cpp
  src/entropy/driver.cpp
  src/entropy/run_state.cpp
)

# The operating-system seam: the shared part, then one variant per system.
set(KORVELIN_PLATFORM_SOURCES
  src/platform/os.cpp
  src/platform/command_line.cpp
)
if(WIN32)
  list(APPEND KORVELIN_PLATFORM_SOURCES src/platform/os-win32.cpp)
else()
  list(APPEND KORVELIN_PLATFORM_SOURCES src/platform/os-posix.cpp)
endif()

# The operating system held in memory, for what runs the program's layers
# without the host: tests, fuzz targets, companions. Never in the program.
set(KORVELIN_MEMORY_OS_SOURCES
  src/platform/memory_os.cpp
)

# What the companions ask the program's own reading: the reader and the
# control-file reads run over bytes in memory, or over one disk file through
# the system in use.
set(KORVELIN_PROBE_SOURCES
  src/entropy/reading_probe.cpp
)

# Unit tests live beside the code they test.
set(KORVELIN_TEST_SOURCES
  src/entropy/read_set_store_test.cpp
  src/entropy/integration_test.cpp
  src/entropy/reading_probe_test.cpp
  src/runtime/run_error_test.cpp
  src/recordio/number_editing_test.cpp
  src/recordio/value_conversion_test.cpp
  src/recordio/free_form_scanner_test.cpp
  src/recordio/free_form_reader_test.cpp
  src/recordio/units_test.cpp
  src/recordio/record_writer_test.cpp
  tests/fault_injection_test.cpp
  tests/allocation_test.cpp
)

# The seam's own tests run against the variant of the system they are built
# for; the device test covers what the record layer does with the seam's
# devices.
list(APPEND KORVELIN_TEST_SOURCES
  src/platform/command_line_test.cpp
  src/platform/os_test.cpp
  src/recordio/units_device_test.cpp
)
