# The Windows build's checks under Wine (scripts/windows/test.sh) need a process named jfw.exe.
if(WIN32)
  add_executable(ferrow_jfw_standin ${CMAKE_CURRENT_LIST_DIR}/jfw.c)
  set_target_properties(ferrow_jfw_standin PROPERTIES OUTPUT_NAME jfw)
endif()
