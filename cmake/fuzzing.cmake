# ZP_FUZZ builds every library with clang's coverage hooks for libFuzzer and
# with AddressSanitizer and UndefinedBehaviorSanitizer, so that the fuzz
# targets (fuzz/) see faults anywhere in the project's code. scripts/fuzz.sh
# configures such a build in build-fuzz/.
option(ZP_FUZZ "Build the libFuzzer targets with sanitizers (clang only)" OFF)
if(ZP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZP_FUZZ needs clang: libFuzzer is part of clang's run-time")
  endif()
  if(NOT ZP_BUILD_TESTS)
    message(FATAL_ERROR "ZP_FUZZ needs ZP_BUILD_TESTS: the targets share the tests' helpers")
  endif()
  set(_zp_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_zp_sanitizers} -fsanitize=fuzzer-no-link)
  add_link_options(${_zp_sanitizers})
  # Every fuzz_<name> executable, for one build command.
  add_custom_target(fuzz_all)
endif()
