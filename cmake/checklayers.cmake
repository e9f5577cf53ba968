# The layer rule of the code base: nothing below core/ includes a header of
# the windows (ui/). Included at configure time by core/CMakeLists.txt, and run
# as a test with `cmake -DTAVELO_SOURCE_DIR=<top> -P cmake/checklayers.cmake`.
if(NOT TAVELO_SOURCE_DIR)
  set(TAVELO_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
endif()
file(GLOB_RECURSE _tavelo_core_files "${TAVELO_SOURCE_DIR}/core/*.h" "${TAVELO_SOURCE_DIR}/core/*.cpp")
set(_tavelo_layer_faults "")
foreach(_file ${_tavelo_core_files})
  file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*ui/")
  if(_lines)
    file(RELATIVE_PATH _rel "${TAVELO_SOURCE_DIR}" "${_file}")
    list(APPEND _tavelo_layer_faults "${_rel}: ${_lines}")
  endif()
endforeach()
if(_tavelo_layer_faults)
  string(REPLACE ";" "\n  " _text "${_tavelo_layer_faults}")
  message(FATAL_ERROR "core/ must not include window headers (ui/):\n  ${_text}")
endif()
