# The program opens libcurl, libsndfile, PortAudio, libsecret, libspeechd, OpenSSL, gumbo,
# utf8proc, inih, Enchant and cpp-httplib itself, after the first paint or at their first use
# (src/platform/linux/on_demand). A function of theirs that the program starts to call without a
# definition there links the library again, silently: the loader then opens it, and the
# libraries it brings, before main.
if(FERROW_GUI AND UNIX AND NOT APPLE AND CMAKE_READELF)
  string(REPLACE ";" "," on_demand "${FERROW_ON_DEMAND_SONAMES}")
  add_test(NAME unit.program_opens_libraries_on_demand
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DPROGRAM=$<TARGET_FILE:ferrowsocial>
            -DLIBRARIES=${on_demand} -P ${CMAKE_CURRENT_LIST_DIR}/needed_libraries.cmake)
  set_tests_properties(unit.program_opens_libraries_on_demand PROPERTIES LABELS unit)
endif()
