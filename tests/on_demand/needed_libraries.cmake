# Fails when PROGRAM lists one of LIBRARIES (file names separated by commas), which it should
# open on demand, as needed.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
string(REPLACE "," ";" libraries "${LIBRARIES}")
if(NOT "libcurl.so.4" IN_LIST libraries)
  message(FATAL_ERROR "the libraries opened on demand were not found (${LIBRARIES}): the build "
                      "no longer reads their names from src/platform/linux/on_demand")
endif()
set(listed "")
foreach(library ${libraries})
  string(REPLACE "." "\\." pattern "${library}")
  if(dynamic MATCHES "NEEDED[^\n]*\\[${pattern}\\]")
    list(APPEND listed ${library})
  endif()
endforeach()
if(listed)
  message(FATAL_ERROR "${PROGRAM} needs ${listed} at exec: a function of theirs it calls, or a "
                      "datum it reads, has no definition in src/platform/linux/on_demand")
endif()
message(STATUS "opened on demand: ${LIBRARIES}")
