# Warning flags for the project's own targets (never for third-party headers).
set(ZP_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference -Wformat=2)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports std::optional<std::string> members as maybe-uninitialized
  # at -O2 where they are not (false positives in libstdc++ inlines).
  list(APPEND ZP_WARNING_FLAGS -Wno-maybe-uninitialized)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O3 reports "literal" + std::string as an overlapping memcpy
    # inside libstdc++'s char_traits (GCC bug 105651, fixed in GCC 13).
    list(APPEND ZP_WARNING_FLAGS -Wno-restrict)
  endif()
endif()
if(ZP_WERROR)
  list(APPEND ZP_WARNING_FLAGS -Werror)
endif()

function(zp_warnings target)
  target_compile_options(${target} PRIVATE ${ZP_WARNING_FLAGS})
endfunction()
