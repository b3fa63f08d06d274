# Checked builds, each in a build folder of its own:
#   -DKELVRA_SANITIZE=ON    everything with AddressSanitizer and UndefinedBehaviorSanitizer
#   -DKELVRA_BUILD_FUZZ=ON  the same, with coverage for libFuzzer, and the fuzz target (clang)
option(KELVRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KELVRA_BUILD_FUZZ "Build the libFuzzer target (needs clang)" OFF)
option(KELVRA_BUILD_BENCH "Build the benchmarks" OFF)

if(KELVRA_SANITIZE OR KELVRA_BUILD_FUZZ)
  set(KELVRA_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${KELVRA_SANITIZERS} -fno-omit-frame-pointer)
  add_link_options(${KELVRA_SANITIZERS})
endif()

if(KELVRA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz target needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
