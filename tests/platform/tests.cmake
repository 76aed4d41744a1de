# The system-wide hotkeys of the real program, typed by xdotool while another X client has the
# focus; inside run_gui.sh, like the AT-SPI checks of tests/gui.
if(FERROW_GUI AND UNIX AND NOT APPLE)
  add_test(NAME gui.global_hotkeys_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/platform/global_hotkeys_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.global_hotkeys_atspi PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK screen_reader_process)
endif()
