# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model),
# tested under wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zp_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_zp_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zp_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_zp_mingw}-windres)

# Libraries and headers come from the mingw-w64 tree only, never from /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${_zp_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static (libgcc, libstdc++, winpthread), so that an .exe needs no
# DLL of the compiler next to it and runs under wine as it is.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests start every test program through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/with-wine.sh)
