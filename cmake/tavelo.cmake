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
