# A short run of each render fuzz target (label "fuzz"); new inputs go to the build folder,
# the fixtures only seed the corpus.
if(FERROW_FUZZ)
  set(render_corpus ${CMAKE_CURRENT_BINARY_DIR}/render_fuzz_corpus)
  file(MAKE_DIRECTORY ${render_corpus})
  add_test(NAME render_fuzz_short
    COMMAND render_fuzz -max_total_time=20 -max_len=4096 ${render_corpus}
            ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/render)
  set_tests_properties(render_fuzz_short PROPERTIES LABELS fuzz TIMEOUT 120)
endif()
