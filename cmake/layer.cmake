# Static libraries made from the files of one folder, so that new files need
# no edit here. Files of the other platform (*_windows.cpp on Linux, *_linux.cpp
# on Windows) and main.cpp are left out.

function(_zp_add_static name)
  set(_sources ${ARGN})
  if(NOT _sources)
    # A part whose files are still to come builds as an empty library.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "")
    set(_sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  zp_warnings(${name})
endfunction()

function(_zp_filter out)
  if(WIN32)
    list(FILTER ${out} EXCLUDE REGEX "_linux\\.cpp$")
  else()
    list(FILTER ${out} EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  list(FILTER ${out} EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${${out}} PARENT_SCOPE)
endfunction()

# Every *.cpp of dir, except those that match one of EXCLUDE's name prefixes.
function(zp_layer_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  _zp_filter(_sources)
  foreach(prefix ${ARG_EXCLUDE})
    list(FILTER _sources EXCLUDE REGEX "/${prefix}[^/]*\\.cpp$")
  endforeach()
  _zp_add_static(${name} ${_sources})
endfunction()

# The *.cpp files of dir whose names begin with one of the given prefixes.
function(zp_prefix_library name dir)
  set(_sources)
  foreach(prefix ${ARGN})
    file(GLOB _matched CONFIGURE_DEPENDS "${dir}/${prefix}*.cpp")
    list(APPEND _sources ${_matched})
  endforeach()
  _zp_filter(_sources)
  _zp_add_static(${name} ${_sources})
endfunction()
