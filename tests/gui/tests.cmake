# AT-SPI checks of the real program, run inside run_gui.sh with Debian's python (pyatspi lives
# there, not in a python that may come first on PATH).
if(FERROW_GUI)
  add_test(NAME gui.main_window_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/main_window_atspi.py $<TARGET_FILE:ferrowsocial>)
  # Both start stand-in screen readers, which every copy of the program on the machine sees.
  set_tests_properties(gui.main_window_atspi PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK screen_reader_process)
endif()
if(FERROW_GUI)
  add_test(NAME gui.timeline_reading_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/timeline_reading_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.timeline_reading_atspi PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK screen_reader_process)
endif()
