# The shipped Default sound pack, the installed tree and the pack's reproducibility.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/default_pack_test.cpp PROPERTIES
  COMPILE_DEFINITIONS FERROW_SHIPPED_SOUND_PACK="${PROJECT_SOURCE_DIR}/data/sounds/Default")

# The committed pack is what tools/sounds makes today (same sox and libvorbis as the CI machine).
find_program(FERROW_SOX sox)
if(FERROW_SOX)
  add_test(NAME DefaultSoundPack.RebuildsByteForByteFromItsScript
    COMMAND bash -c "out=$(mktemp -d) && trap 'rm -rf \"$out\"' EXIT && \
tools/sounds/make-default-pack.sh \"$out\" >/dev/null && diff -r \"$out\" data/sounds/Default"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(DefaultSoundPack.RebuildsByteForByteFromItsScript PROPERTIES
    LABELS unit TIMEOUT 120)
endif()

if(FERROW_GUI AND UNIX AND NOT APPLE)
  add_test(NAME Install.TreeUnderATemporaryPrefix
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
            ${FERROW_APP_ID} ${PROJECT_VERSION} ${FERROW_DATA_FROM_BINDIR})
  set_tests_properties(Install.TreeUnderATemporaryPrefix PROPERTIES LABELS unit TIMEOUT 120)
endif()
