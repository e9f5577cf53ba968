# Build helpers shared by every target of the project.

# Reuse compiled objects across builds on the same machine when ccache exists.
find_program(TAVELO_CCACHE ccache)
if(TAVELO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${TAVELO_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${TAVELO_CCACHE}")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
add_compile_definitions(QT_DEPRECATED_WARNINGS QT_NO_CAST_FROM_BYTEARRAY)

# A program records only the shared libraries it uses: a library that is linked
# but not used (say QtWebEngine, when no web view is built into the program)
# is then not loaded and relocated at every start.
add_link_options(LINKER:--as-needed)

# Our shared libraries call their own functions directly: a call or a vtable
# entry of a library's own function is bound when the library is linked
# rather than looked up in every loaded library's symbol table, at load time
# (some ten thousand vtable entries) or at the first call. Qt's libraries are
# built the same way. Data symbols are still looked up (a program's copy of a
# type's information stays the one in force), and nothing of ours replaces a
# library function by one of the same name.
add_link_options("$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>:LINKER:-Bsymbolic-functions>")

# Debug information is written compressed: some seventy test programs each
# carry the engines and the windows, and uncompressed they fill gigabytes.
# gdb and the sanitizers' symbolizer read compressed sections.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz=zlib TAVELO_HAVE_GZ)
if(TAVELO_HAVE_GZ)
  add_compile_options(-gz=zlib)
  add_link_options(-gz=zlib)
endif()

if(TAVELO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tavelo_collect_sources(<var> <dir>): every .cpp/.h below <dir>, kept up to date at build time.
function(tavelo_collect_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.h")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# tavelo_runtime_path(<target> <install folder> BUILD <entry>... INSTALL <entry>...)
# Where one of our installed programs and libraries finds our other
# libraries: BUILD in the build tree, INSTALL once installed, each entry
# relative to the file's own folder ($ORIGIN). CMake's own way, an absolute
# build-tree path that the install step rewrites in place, leaves empty
# entries in the build tree's copy (a separator after the last entry, and
# separators as padding where the build-tree path is shorter than the
# installed one), and the dynamic linker reads an empty entry as the current
# folder: a program of the build tree, which the demo and every test run,
# would load a library of that name from wherever it was started. Here the
# build-tree path is the file's own from the link on, long enough to hold
# the installed one (a repeated $ORIGIN pads it), and the install step
# writes the installed one into the installed copy.
function(tavelo_runtime_path target destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "BUILD;INSTALL")
  list(JOIN arg_BUILD ":" build)
  list(JOIN arg_INSTALL ":" installed)
  string(LENGTH "${installed}" installed_length)
  string(LENGTH "${build}" build_length)
  while(build_length LESS installed_length)
    string(APPEND build ":$ORIGIN")
    string(LENGTH "${build}" build_length)
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build}")
  if(NOT build STREQUAL installed)
    install(CODE "file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
                       OLD_RPATH \"${build}\" NEW_RPATH \"${installed}\")")
  endif()
endfunction()
