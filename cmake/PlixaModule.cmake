# plixa_unity_build(<target>)
#
# Every translation unit that includes pybind11 compiles and optimises the
# same few thousand lines of its machinery (the function dispatcher, the
# type registry, the error classes) before a line of its own: several
# seconds each, most of a clean build. A target's files are therefore
# compiled a few at a time, each batch one translation unit. A file whose
# file-local names (anonymous namespace) clash with a neighbour's is listed
# in PLIXA_COMPILED_ALONE and compiled on its own.
set(PLIXA_UNITY_BATCH_SIZE 8 CACHE STRING "Source files compiled together in one translation unit")
set(PLIXA_COMPILED_ALONE
  maps/map_charts/burden_map_driver.cpp
  maps/map_charts/colorbar_labels.cpp
  maps/map_charts/collocation_map_driver.cpp
  maps/map_charts/observation_station_map.cpp
  maps/map_charts/render_color_scale.cpp
  maps/map_charts/render_drawing.cpp
  maps/map_charts/render_grid.cpp
  maps/map_charts/render_output.cpp
  maps/map_charts/surface_map_driver.cpp
  scatter/scatter_charts/pair_file_plot.cpp
  statistics/statkit/regional_statistics.cpp
  tables/param_tables/table_factory.cpp
  timeseries/series_charts/bias_figures.cpp
  timeseries/series_charts/collocated_figures.cpp
  timeseries/series_charts/station_bias_figures.cpp
  timeseries/series_charts/station_figures.cpp
  tools/extract_sites/discovery.cpp)
function(plixa_unity_build target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${PLIXA_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    if(path IN_LIST PLIXA_COMPILED_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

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
  plixa_unity_build(${name})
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
