# AT-SPI checks of the real program, run inside run_gui.sh with Debian's python (pyatspi lives
# there, not in a python that may come first on PATH). They start stand-in screen readers, which
# every copy of the program run by the same user sees, so they never run at the same time
# (run_gui.sh also gives each run a process namespace of its own where the system allows one).
if(FERROW_GUI)
  foreach(check main_window_atspi timeline_reading_atspi draft_kill_atspi actions_atspi
                lists_atspi profile_atspi)
    add_test(NAME gui.${check}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
              ${CMAKE_CURRENT_SOURCE_DIR}/gui/${check}.py $<TARGET_FILE:ferrowsocial>)
    set_tests_properties(gui.${check} PROPERTIES LABELS gui TIMEOUT 120
      RESOURCE_LOCK screen_reader_process)
  endforeach()
endif()
if(FERROW_GUI)
  add_test(NAME gui.filters_managers_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/filters_managers_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.filters_managers_atspi PROPERTIES LABELS gui TIMEOUT 180
    RESOURCE_LOCK screen_reader_process)
endif()

# Timelines opened on demand, in the real program.
if(FERROW_GUI)
  add_test(NAME gui.dynamic_user_timeline_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/dynamic_user_timeline_atspi.py
            $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.dynamic_user_timeline_atspi PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK screen_reader_process)
endif()
if(FERROW_GUI)
  add_test(NAME gui.post_details_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/post_details_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.post_details_atspi PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK screen_reader_process)
endif()
# The Options dialog opened by keyboard, read and confirmed.
if(FERROW_GUI)
  add_test(NAME gui.options_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/options_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.options_atspi PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK screen_reader_process)
endif()

# A Bluesky account's Home on the local AT Protocol network of the peer tests, whose fixture
# starts it (tests/peer/tests.cmake names its ready file).
if(FERROW_GUI)
  add_test(NAME gui.bluesky_home_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/bluesky_home_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.bluesky_home_atspi PROPERTIES LABELS "gui;peer" TIMEOUT 180
    RESOURCE_LOCK screen_reader_process FIXTURES_REQUIRED bluesky_network)
endif()

# Adding Mastodon accounts by keyboard on an empty data folder: the code typed, and the code
# brought back by the browser's redirect.
if(FERROW_GUI)
  add_test(NAME gui.accounts_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/accounts_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.accounts_atspi PROPERTIES LABELS gui TIMEOUT 180
    RESOURCE_LOCK screen_reader_process)
endif()

# A mention pushed on the event stream arrives live in the real program.
if(FERROW_GUI)
  add_test(NAME gui.live_mention_atspi
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_gui.sh /usr/bin/python3
            ${CMAKE_CURRENT_SOURCE_DIR}/gui/live_mention_atspi.py $<TARGET_FILE:ferrowsocial>)
  set_tests_properties(gui.live_mention_atspi PROPERTIES LABELS gui TIMEOUT 120
    RESOURCE_LOCK screen_reader_process)
endif()
