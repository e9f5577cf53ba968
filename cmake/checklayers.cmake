# The layer rules of the code base: nothing below core/ includes a header of
# the windows (ui/), the shell (core/base/) includes no subsystem, and core/'s
# root holds only folders. Included at configure time by core/CMakeLists.txt, and run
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
# The shell (core/base/) sits below the subsystems: it includes only the
# shell itself and its platform layer (core/desktop/). A subsystem that the
# shell must reach installs a hook or connects a signal instead.
file(GLOB _tavelo_shell_files "${TAVELO_SOURCE_DIR}/core/base/*.h" "${TAVELO_SOURCE_DIR}/core/base/*.cpp")
foreach(_file ${_tavelo_shell_files})
  file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]core/[a-z0-9_]+/")
  list(FILTER _lines EXCLUDE REGEX "[\"<]core/(base|desktop)/")
  if(_lines)
    file(RELATIVE_PATH _rel "${TAVELO_SOURCE_DIR}" "${_file}")
    list(APPEND _tavelo_layer_faults "${_rel} (the shell includes a subsystem): ${_lines}")
  endif()
endforeach()
# core/'s root: the subsystems' folders, core/base/ and the build file.
file(GLOB _tavelo_root_files LIST_DIRECTORIES false "${TAVELO_SOURCE_DIR}/core/*")
foreach(_file ${_tavelo_root_files})
  get_filename_component(_name "${_file}" NAME)
  if(NOT _name STREQUAL "CMakeLists.txt")
    list(APPEND _tavelo_layer_faults "core/${_name} (a file in core/'s root: the shell's files live in core/base/)")
  endif()
endforeach()
if(_tavelo_layer_faults)
  string(REPLACE ";" "\n  " _text "${_tavelo_layer_faults}")
  message(FATAL_ERROR "Layer rule broken (core/ includes no window header of ui/; core/base/ includes no subsystem of core/; core/'s root holds only folders):\n  ${_text}")
endif()
