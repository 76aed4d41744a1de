# The Bluesky client against a real local AT Protocol network (tests/peer: PLC, PDS, AppView and a
# chat stand-in). The network is started once before these tests and stopped after them; a
# developer can run them alone with tests/peer/run.sh and the test program.
add_executable(ferrow_bluesky_peer_tests ${CMAKE_CURRENT_SOURCE_DIR}/peer/bluesky_network_checks.cpp)
target_sources(ferrow_bluesky_peer_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/peer/bluesky_live_checks.cpp)
target_sources(ferrow_bluesky_peer_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/peer/peer_network.cpp)
target_link_libraries(ferrow_bluesky_peer_tests PRIVATE ferrow_test_support ferrow_layout_installed
  GTest::gtest_main)
set_target_properties(ferrow_bluesky_peer_tests PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# One state folder per machine, as the ports are fixed; not under the build folder, which may lie
# under /root where the postgres user cannot reach.
set(FERROW_BLUESKY_PEER_STATE /tmp/ferrow-bluesky-peer)
add_test(NAME peer.bluesky_network_start COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/peer/start.sh)
add_test(NAME peer.bluesky_network_stop COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/peer/stop.sh)
set_tests_properties(peer.bluesky_network_start PROPERTIES FIXTURES_SETUP bluesky_network
  LABELS peer TIMEOUT 600 ENVIRONMENT FERROW_PEER_STATE=${FERROW_BLUESKY_PEER_STATE})
set_tests_properties(peer.bluesky_network_stop PROPERTIES FIXTURES_CLEANUP bluesky_network
  LABELS peer TIMEOUT 60 ENVIRONMENT FERROW_PEER_STATE=${FERROW_BLUESKY_PEER_STATE})
gtest_discover_tests(ferrow_bluesky_peer_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
  PROPERTIES LABELS peer TIMEOUT 120 FIXTURES_REQUIRED bluesky_network
  ENVIRONMENT FERROW_BLUESKY_PEER=${FERROW_BLUESKY_PEER_STATE}/ready.json)
# The GUI test of a Bluesky account (tests/gui/tests.cmake, included before this file) reads the
# same network.
if(TEST gui.bluesky_home_atspi)
  set_tests_properties(gui.bluesky_home_atspi PROPERTIES
    ENVIRONMENT FERROW_BLUESKY_PEER=${FERROW_BLUESKY_PEER_STATE}/ready.json)
endif()
