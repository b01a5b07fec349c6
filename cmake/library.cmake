# One folder is one library. zp_library(<folder> LINK <libraries...>) makes the
# static library named after the folder ("printing/logo" -> printing_logo) from
# every .cpp in it, except main.cpp and the files of the other platform
# (*_windows.cpp on Linux, *_linux.cpp on Windows; and *_icu.cpp on Windows,
# which builds without ICU). New files need no edit here.
#
# A library sees only its own headers and those of what it links: its headers
# are linked, one by one, into an include root of its own in the build tree
# (<build>/include/<library>/<folder>/<header>), and that root is the only
# include folder it publishes. An include against the direction of the links
# therefore fails to compile (tests/layering proves it). Its private headers
# (*_private.h: what only its own files share, such as the types of a library
# it wraps) go into a second root that it does not publish.

if(WIN32)
  set(ZP_PLATFORM_SUFFIX "_windows")
  set(ZP_UNBUILT_SOURCES "_(linux|icu)\\.cpp$")
else()
  set(ZP_PLATFORM_SUFFIX "_linux")
  set(ZP_UNBUILT_SOURCES "_windows\\.cpp$")
endif()

# The library name of a folder relative to the project root.
function(zp_library_name out folder)
  string(REPLACE "/" "_" _name "${folder}")
  set(${out} ${_name} PARENT_SCOPE)
endfunction()

# The .cpp files of folder (relative to the project root) that this platform builds.
function(zp_folder_sources out folder)
  file(GLOB _sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
  list(FILTER _sources EXCLUDE REGEX "${ZP_UNBUILT_SOURCES}")
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${_sources} PARENT_SCOPE)
endfunction()

# Links the headers of folder into fresh include roots, one for the headers
# the library publishes and one for its private headers (*_private.h, which
# only its own files see); returns the two roots.
function(zp_include_roots out_public out_private name folder)
  set(_public ${PROJECT_BINARY_DIR}/include/${name})
  set(_private ${PROJECT_BINARY_DIR}/include-private/${name})
  file(REMOVE_RECURSE ${_public} ${_private})
  file(MAKE_DIRECTORY ${_public}/${folder} ${_private}/${folder})
  file(GLOB _headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.h"
       "${PROJECT_SOURCE_DIR}/${folder}/*.inc")
  foreach(header ${_headers})
    get_filename_component(_file ${header} NAME)
    if(_file MATCHES "_private\\.h$")
      file(CREATE_LINK ${header} ${_private}/${folder}/${_file} SYMBOLIC)
    else()
      file(CREATE_LINK ${header} ${_public}/${folder}/${_file} SYMBOLIC)
    endif()
  endforeach()
  set(${out_public} ${_public} PARENT_SCOPE)
  set(${out_private} ${_private} PARENT_SCOPE)
endfunction()

# zp_library(folder [NAME name] [EXCLUDE regex...] [LINK libraries...]
#            [PRIVATE_LINK libraries...])
# PRIVATE_LINK libraries are linked too, but their headers reach only the
# library's own files, not those of whoever links it.
function(zp_library folder)
  cmake_parse_arguments(ARG "" "NAME" "EXCLUDE;LINK;PRIVATE_LINK" ${ARGN})
  zp_library_name(_name ${folder})
  if(ARG_NAME)
    set(_name ${ARG_NAME})
  endif()
  zp_folder_sources(_sources ${folder})
  foreach(regex ${ARG_EXCLUDE})
    list(FILTER _sources EXCLUDE REGEX "${regex}")
  endforeach()
  zp_include_roots(_root _private_root ${_name} ${folder})
  if(NOT _sources)
    # A folder of headers only.
    add_library(${_name} INTERFACE)
    set(_scope INTERFACE)
  else()
    add_library(${_name} STATIC ${_sources})
    set(_scope PUBLIC)
    zp_warnings(${_name})
    target_include_directories(${_name} PRIVATE ${_private_root})
    if(ARG_PRIVATE_LINK)
      target_link_libraries(${_name} PRIVATE ${ARG_PRIVATE_LINK})
    endif()
  endif()
  target_include_directories(${_name} ${_scope} ${_root})
  if(ARG_LINK)
    target_link_libraries(${_name} ${_scope} ${ARG_LINK})
  endif()
endfunction()
