# Sets MARROWIN_CLANGXX and MARROWIN_LIBFUZZER_WORKS once for every fuzzer of the build.
# The fuzzers are built with clang beside the g++ build; clang alone is not enough, since
# libFuzzer's runtime comes with libclang-rt, so a tiny target is built to find out.
find_program(MARROWIN_CLANGXX NAMES clang++ clang++-14)
if(MARROWIN_CLANGXX AND NOT DEFINED MARROWIN_LIBFUZZER_WORKS)
  set(probe_dir ${CMAKE_BINARY_DIR}/libfuzzer-probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${MARROWIN_CLANGXX} -fsanitize=fuzzer,address probe.cpp -o probe
    WORKING_DIRECTORY ${probe_dir} RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(MARROWIN_LIBFUZZER_WORKS ON CACHE INTERNAL "clang can build libFuzzer targets")
  else()
    set(MARROWIN_LIBFUZZER_WORKS OFF CACHE INTERNAL "clang can build libFuzzer targets")
  endif()
endif()
