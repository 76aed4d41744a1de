# The Links dialog in the real program, read through AT-SPI (see tests/gui/tests.cmake).
if(FERROW_GUI)
  add_test(NAME gui.links_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/integrations/links_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.links_atspi PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK screen_reader_process)
endif()
