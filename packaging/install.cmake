# Installing the game like a desktop game, and packing it as a .deb.
#
#   cmake --install build --prefix /usr/local     # bin/kelvra starts the game from any folder
#   cd build && cpack -G DEB                      # kelvra_<version>_<arch>.deb
#
# The game opens its pictures and lengths file by bare names in the folder it runs in, so the
# real program goes to libexec/kelvra/ and bin/kelvra is a small script that changes into
# share/kelvra/ and starts it. The script finds both from its own location, so the same
# files work under any prefix and from an unpacked copy of the package.
include(GNUInstallDirs)

set(KELVRA_APP_ID org.kelvra.Kelvra)
set(KELVRA_DATA_DIR "${CMAKE_INSTALL_DATADIR}/kelvra")
set(KELVRA_PROGRAM_DIR "${CMAKE_INSTALL_LIBEXECDIR}/kelvra")

# Paths from bin/ to the data and to the program; with the usual relative install dirs
# these are ../share/kelvra and ../libexec/kelvra/kelvra whatever the prefix.
file(RELATIVE_PATH KELVRA_DATA_FROM_BIN "/kelvra-prefix/${CMAKE_INSTALL_BINDIR}"
     "/kelvra-prefix/${KELVRA_DATA_DIR}")
file(RELATIVE_PATH KELVRA_PROGRAM_FROM_BIN "/kelvra-prefix/${CMAKE_INSTALL_BINDIR}"
     "/kelvra-prefix/${KELVRA_PROGRAM_DIR}/kelvra")
foreach(dir BINDIR DATADIR LIBEXECDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix for the launcher")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kelvra-launcher.in
               ${CMAKE_BINARY_DIR}/launcher/kelvra @ONLY)

install(TARGETS kelvra RUNTIME DESTINATION ${KELVRA_PROGRAM_DIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/kelvra DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/assets/lungimi.in
  ${PROJECT_SOURCE_DIR}/assets/background.png
  ${PROJECT_SOURCE_DIR}/assets/help.png
  ${PROJECT_SOURCE_DIR}/assets/background_joc2.png
  ${PROJECT_SOURCE_DIR}/assets/game_over.png
  ${PROJECT_SOURCE_DIR}/assets/inel_1.png
  ${PROJECT_SOURCE_DIR}/assets/inel_2.png
  ${PROJECT_SOURCE_DIR}/assets/inel_3.png
  ${PROJECT_SOURCE_DIR}/assets/inel_4.png
  ${PROJECT_SOURCE_DIR}/assets/inel_5.png
  DESTINATION ${KELVRA_DATA_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${KELVRA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kelvra.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${KELVRA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvra)
set(CPACK_PACKAGE_VENDOR "Kelvra developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ring-and-peg puzzle game")
set(CPACK_PACKAGE_DESCRIPTION
    "Three pegs, five rings on the first one: move them one at a time with the mouse, never a wider ring onto a narrower one, until all five stand on another peg.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvra developers <kelvra@localhost>" CACHE STRING
    "Maintainer field of the .deb")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the libraries the program links, found by dpkg-shlibdeps (dpkg-dev; CPack also needs `file`).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
