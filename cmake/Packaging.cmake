# Desktop integration and the Debian package. Included from src/CMakeLists.txt with the program,
# on Linux. Every destination is a GNU install dir, so `cmake --install --prefix` and the package
# (prefix /usr) lay out the same tree.

set(FERROW_APP_ID org.ferrowsocial.FerrowSocial CACHE INTERNAL "desktop, metainfo and icon name")
set(FERROW_DATA ${PROJECT_SOURCE_DIR}/data)

# The man page is written in scdoc and built with the program; Debian wants it compressed
# reproducibly (gzip -n: no name or time stamp inside).
find_program(FERROW_SCDOC scdoc REQUIRED)
set(FERROW_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/ferrowsocial.1.gz)
# The page names the installed pack's folder, so it is configured for the prefix first.
configure_file(${FERROW_DATA}/ferrowsocial.1.scd.in ${CMAKE_CURRENT_BINARY_DIR}/ferrowsocial.1.scd @ONLY)
add_custom_command(OUTPUT ${FERROW_MAN_PAGE}
  COMMAND sh -c "\"${FERROW_SCDOC}\" < \"${CMAKE_CURRENT_BINARY_DIR}/ferrowsocial.1.scd\" | gzip -9n > \"${FERROW_MAN_PAGE}\""
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/ferrowsocial.1.scd
  COMMENT "Building the man page"
  VERBATIM)
add_custom_target(ferrow_man_page ALL DEPENDS ${FERROW_MAN_PAGE})

configure_file(${FERROW_DATA}/${FERROW_APP_ID}.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/${FERROW_APP_ID}.metainfo.xml @ONLY)

install(FILES ${FERROW_DATA}/${FERROW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${FERROW_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${FERROW_DATA}/${FERROW_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${FERROW_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package (scripts/package.sh). Its dependencies are what dpkg-shlibdeps finds the
# binary linked against; the screen reader and the speech service are only recommended, since a
# machine may already run them from elsewhere.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrowsocial)
set(CPACK_PACKAGE_VENDOR "The FerrowSocial developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mastodon and Bluesky client for screen reader users")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
  "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
if(NOT DEFINED ENV{DEBEMAIL} OR "$ENV{DEBEMAIL}" STREQUAL "")
  # A reserved domain that can never receive mail (RFC 2606), until DEBEMAIL names a real one.
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "The FerrowSocial developers <ferrowsocial@ferrowsocial.invalid>")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the program opens itself (src/platform/linux/on_demand) are not seen by
# dpkg-shlibdeps: their packages, as this system names them, are added. Only the copy in this
# architecture's library folder counts: one that another program bundles in a folder of its own
# would name that program's package.
set(FERROW_ON_DEMAND_PACKAGES "")
set(FERROW_LIBRARY_FOLDERS "*")
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(FERROW_LIBRARY_FOLDERS "*/${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
foreach(soname ${FERROW_ON_DEMAND_SONAMES})
  execute_process(COMMAND dpkg-query -S "${FERROW_LIBRARY_FOLDERS}/${soname}"
    OUTPUT_VARIABLE owner ERROR_QUIET)
  string(REGEX MATCH "^[^:,]+" package "${owner}")
  if(package)
    list(APPEND FERROW_ON_DEMAND_PACKAGES ${package})
  else()
    message(WARNING "No installed package holds ${soname}: the Debian package will not depend on it")
  endif()
endforeach()
# libssl3 holds both halves of OpenSSL.
list(REMOVE_DUPLICATES FERROW_ON_DEMAND_PACKAGES)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${FERROW_ON_DEMAND_PACKAGES}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "orca, speech-dispatcher")
# CPack puts the summary on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "FerrowSocial shows three plain lists (accounts, timelines and posts), speaks\n\
every result through the screen reader, plays a short sound for most actions\n\
and names every control for the screen reader. It needs Orca.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's changelog of this native package, compressed as policy asks.
configure_file(${FERROW_DATA}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(FERROW_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${FERROW_CHANGELOG}
  COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${FERROW_CHANGELOG}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(ferrow_changelog ALL DEPENDS ${FERROW_CHANGELOG})
install(FILES ${FERROW_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ferrowsocial)
# Debian's machine-readable copyright file, uncompressed as policy asks.
install(FILES ${FERROW_DATA}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ferrowsocial)
include(CPack)
