# The real Orca against the real program (tests/screenreader/orca_speech.py). Like the AT-SPI
# checks it runs Debian's python, and it never runs beside them: they start stand-in screen
# readers named orca, and Orca refuses to start while another process of that name runs.
if(FERROW_GUI)
  add_test(NAME screenreader.orca_speech
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/screenreader/orca_speech.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(screenreader.orca_speech PROPERTIES LABELS screenreader TIMEOUT 150
    SKIP_RETURN_CODE 77 RESOURCE_LOCK screen_reader_process)
endif()
