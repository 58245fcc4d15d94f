# plixa_add_module(<name> SOURCES <files...> [KERNELS <files...>])
#
# Builds the extension module plixa.py.<name> into the package folder.
#   SOURCES  binding files and logic that talk to Python (pybind11).
#   KERNELS  pure C++ files (no Python) compiled into plixa_<name>_kernels, a
#            static library the module and its GoogleTests link against.
function(plixa_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;KERNELS;LIBS" ${ARGN})
  # NO_EXTRAS: no LTO and no strip; links stay fast and incremental.
  pybind11_add_module(${name} MODULE NO_EXTRAS ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE plixa_core ${ARG_LIBS})
  if(ARG_KERNELS)
    add_library(plixa_${name}_kernels STATIC ${ARG_KERNELS})
    # Kernels use core's pure C++ layer (plixa/pure/*.hpp) and nothing of
    # Python, so the bridge's headers are not on their path.
    target_include_directories(plixa_${name}_kernels PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(plixa_${name}_kernels PUBLIC plixa_pure)
    target_compile_options(plixa_${name}_kernels PRIVATE ${PLIXA_WARNINGS})
    target_link_libraries(${name} PRIVATE plixa_${name}_kernels)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PLIXA_WARNINGS})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${PLIXA_PACKAGE_DIR})
  target_precompile_headers(${name} REUSE_FROM plixa_core)
endfunction()

# plixa_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
function(plixa_add_gtest name)
  if(NOT PLIXA_BUILD_GTESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${PLIXA_WARNINGS})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

set(PLIXA_WARNINGS -Wall -Wextra -Werror)

# plixa_add_launcher(<command> MODULE <module> [FUNCTION <function>])
#
# An extension module cannot be run with `python -m`: a module with a main
# program exposes `main()` (returning the exit status, or None for 0) and gets
# a launcher, build/bin/<command>, a two-line Python script that puts the
# build tree on sys.path and exits with plixa.py.<module>.<function>(), run
# through plixa.py.entry_point (a closed standard output ends it quietly).
function(plixa_add_launcher command)
  cmake_parse_arguments(ARG "" "MODULE;FUNCTION" "" ${ARGN})
  if(NOT ARG_FUNCTION)
    set(ARG_FUNCTION main)
  endif()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/bin/${command}
    CONTENT "#!${Python_EXECUTABLE}
import os, sys; sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
from plixa.py.${ARG_MODULE} import ${ARG_FUNCTION}; from plixa.py.entry_point import run; sys.exit(run(${ARG_FUNCTION}))
"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
