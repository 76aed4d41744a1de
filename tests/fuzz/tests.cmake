# A short run of each fuzz target (label "fuzz"); new inputs go to the build folder, the seed
# corpus in tests/fuzz/corpus/<target>/ is only read. scripts/fuzz.sh --long runs them longer.
if(FERROW_FUZZ)
  set(FERROW_FUZZ_SECONDS 6 CACHE STRING "Seconds of each fuzz target's short run")
  # The libraries the targets drive are instrumented too, or the fuzzer would see the coverage
  # of the target files alone. Programs that link them need the sanitizer runtime.
  foreach(library ferrow_base ferrow_platform ferrow_core)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link,address)
    target_link_options(${library} INTERFACE -fsanitize=address)
  endforeach()
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
  foreach(source IN LISTS fuzz_sources)
    get_filename_component(target ${source} NAME_WE)
    set(found ${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus/${target})
    file(MAKE_DIRECTORY ${found})
    # A target may bring a dictionary of the tokens its input is made of.
    set(dictionary)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${target}.dict)
      set(dictionary -dict=${CMAKE_CURRENT_LIST_DIR}/${target}.dict)
    endif()
    add_test(NAME ${target}_short
      COMMAND ${target} -max_total_time=${FERROW_FUZZ_SECONDS} -max_len=16384 -timeout=10
              -rss_limit_mb=2048 ${dictionary} ${found} ${CMAKE_CURRENT_LIST_DIR}/corpus/${target})
    set_tests_properties(${target}_short PROPERTIES LABELS fuzz TIMEOUT 120)
  endforeach()
endif()
