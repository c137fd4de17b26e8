# The folders under src/ are layers, each built only on those before it:
#
#   platform  <  recordio  <  runtime  <  entropy
#
# The record layer raises run-time errors and runtime/ writes them out and
# ends the run over the record layer's units and console; an include from a
# folder into a later one would tie the two back into a cycle. Tests are left
# out: they exercise the layers together.
#
#   cmake -DSOURCE_DIR=<checkout> -P tests/check_layers.cmake

set(layers platform recordio runtime entropy)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: pass -DSOURCE_DIR=<checkout>")
endif()

set(faults "")
set(checked 0)
set(below "")
foreach(layer IN LISTS layers)
  list(APPEND below ${layer})
  file(GLOB sources "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" folder "${line}")
      list(FIND layers "${folder}" known)
      list(FIND below "${folder}" allowed)
      if(known GREATER_EQUAL 0 AND allowed LESS 0)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        string(APPEND faults "  ${name}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# A glob that found nothing would pass anything.
if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no sources under ${SOURCE_DIR}/src")
endif()
if(faults)
  string(REPLACE ";" " < " order "${layers}")
  message(FATAL_ERROR "includes against the layer order ${order}:\n${faults}")
endif()
message(STATUS "${checked} sources follow the layer order")
