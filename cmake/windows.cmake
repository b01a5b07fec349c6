# The Windows build (cross-compiled with mingw-w64): what stands in for
# dependencies.cmake there. The system stands in for the Linux packages: WinHTTP
# for libcurl, the imaging component for the image decoders, the system's IDNA
# for ICU's (and the regex engine of brelt/urlpattern/regex/ for ICU's),
# winspool for CUPS; nlohmann/json is header-only and libusb-1.0.dll is loaded
# at run time. The GTK web view has no counterpart here: the WebView2 backend
# cannot be built without its SDK.

find_package(Threads REQUIRED)

# Windows 10 (1703) declarations; functions newer than that are looked up at run time.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000003 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Header-only libraries of the build machine, seen through a folder of their
# own so that no other header of /usr/include reaches the cross compiler.
set(_zp_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_zp_host_headers}/libusb-1.0)
file(CREATE_LINK /usr/include/nlohmann ${_zp_host_headers}/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/include/libusb-1.0/libusb.h ${_zp_host_headers}/libusb-1.0/libusb.h SYMBOLIC)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_zp_host_headers})

# libusb's own interface header, for the types of the DLL that is loaded at run time.
add_library(zp_libusb_headers INTERFACE)
target_include_directories(zp_libusb_headers SYSTEM INTERFACE ${_zp_host_headers}/libusb-1.0)

if(ZP_BUILD_TESTS)
  # GoogleTest from Debian's sources, built with the cross compiler (its
  # targets come with the GTest:: names).
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
