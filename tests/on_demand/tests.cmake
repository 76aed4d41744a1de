# The program opens libcurl, libsndfile and PortAudio itself after the first paint
# (src/platform/linux/on_demand). A function of theirs that the program starts to call without a
# definition there links the library again, silently: the loader then opens it, and the thirty-odd
# libraries it brings, before main.
if(FERROW_GUI AND UNIX AND NOT APPLE AND CMAKE_READELF)
  add_test(NAME unit.program_opens_libraries_on_demand
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DPROGRAM=$<TARGET_FILE:ferrowsocial>
            -P ${CMAKE_CURRENT_LIST_DIR}/needed_libraries.cmake)
  set_tests_properties(unit.program_opens_libraries_on_demand PROPERTIES LABELS unit)
endif()
