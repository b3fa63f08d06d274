# Installing the game like a desktop game, and in Debian's layout for its packages.
#
#   cmake --install build --prefix /usr/local     # bin/kelvra starts the game from any folder
#   cmake --install build --component debian --prefix /usr   # what debian/rules installs
#
# The game opens its pictures and lengths file by bare names in the folder it runs in, so the
# real program goes to a folder of its own and the command is a small script that changes into
# the data folder and starts it. The script finds both from its own location, so the same
# files work under any prefix and from an unpacked copy of the package.
#
# The files come in two layouts, as two install components of the same build:
#   prefix   (what a plain `cmake --install` installs) bin/kelvra, libexec/kelvra/kelvra and
#            share/kelvra/ under any prefix;
#   debian   (only on request; what the packages hold) Debian's layout for games under /usr:
#            games/kelvra, libexec/kelvra/kelvra and share/games/kelvra/.
include(GNUInstallDirs)

set(KELVRA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/tools/lib/kelvra-language.sh ${PROJECT_SOURCE_DIR}/po/ALIASES)
set(KELVRA_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)

# The language function every launcher carries inside it (the installed one and the portable
# folder's start script), so that all choose the data folder alike, and after it the aliases
# of po/ALIASES that it reads, without the file's comments (`make run` reads the file itself).
file(READ ${PROJECT_SOURCE_DIR}/tools/lib/kelvra-language.sh KELVRA_LANGUAGE_FUNCTION)
string(STRIP "${KELVRA_LANGUAGE_FUNCTION}" KELVRA_LANGUAGE_FUNCTION)
kelvra_language_aliases(pairs)
list(JOIN pairs "\n" KELVRA_LANGUAGE_ALIASES)
string(APPEND KELVRA_LANGUAGE_FUNCTION "\n# The aliases of po/ALIASES, for kelvra_language_folder.\n"
       "kelvra_language_aliases='${KELVRA_LANGUAGE_ALIASES}\n'")

foreach(dir BINDIR DATADIR LIBEXECDIR MANDIR DOCDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix for the launcher")
  endif()
endforeach()

# gzip -n leaves the name and time out of the header, so the same text gives the same bytes.
function(kelvra_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9 -n -c ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${output}")
endfunction()

# The AppStream description names its developer both ways: AppStream 1.0 (Debian 13 on) reads
# <developer>, and reads the older <developer_name> as a note only; AppStream before 1.0
# (Debian 12's 0.16) knows only <developer_name>, and passes <developer> over. So one file reads
# right to every release's software centre and checkers, whatever is installed where it is built.
set(KELVRA_METAINFO_ENGLISH ${KELVRA_GENERATED_DIR}/english/${KELVRA_APP_ID}.metainfo.xml)
set(KELVRA_METAINFO ${KELVRA_GENERATED_DIR}/${KELVRA_APP_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${KELVRA_PACKAGING_DIR}/${KELVRA_APP_ID}.metainfo.xml)
file(READ ${KELVRA_PACKAGING_DIR}/${KELVRA_APP_ID}.metainfo.xml KELVRA_METAINFO_TEXT)
# The game's homepage is the address its release is published at, which only the release
# knows (RELEASE_URL): an http or https address and nothing else, as it goes into XML.
set(KELVRA_HOMEPAGE "" CACHE STRING "The game's homepage, for the AppStream file")
if(KELVRA_HOMEPAGE)
  if(NOT KELVRA_HOMEPAGE MATCHES "^https?://[A-Za-z0-9._~:/?#@!$()*+,;=%-]+$"
     OR KELVRA_HOMEPAGE MATCHES "[&'\"<>]")
    message(FATAL_ERROR "KELVRA_HOMEPAGE must be an http or https address: ${KELVRA_HOMEPAGE}")
  endif()
  string(REPLACE "  <launchable " "  <url type=\"homepage\">${KELVRA_HOMEPAGE}</url>\n  <launchable "
         KELVRA_METAINFO_TEXT "${KELVRA_METAINFO_TEXT}")
endif()
# Through a file: CMake 3.18's file(CONFIGURE) refuses a "<" in its content.
file(WRITE ${KELVRA_METAINFO_ENGLISH}.in "${KELVRA_METAINFO_TEXT}")
configure_file(${KELVRA_METAINFO_ENGLISH}.in ${KELVRA_METAINFO_ENGLISH} @ONLY)

# The desktop file's and the AppStream file's texts in every language, from the same catalogues
# as the pictures' words (po/LINGUAS lists them), merged in by gettext's msgfmt.
find_program(KELVRA_MSGFMT msgfmt REQUIRED)
set(KELVRA_DESKTOP ${KELVRA_GENERATED_DIR}/${KELVRA_APP_ID}.desktop)
add_custom_command(OUTPUT ${KELVRA_DESKTOP}
  COMMAND ${KELVRA_MSGFMT} --desktop --template=${KELVRA_PACKAGING_DIR}/${KELVRA_APP_ID}.desktop
          -d ${PROJECT_SOURCE_DIR}/po -o ${KELVRA_DESKTOP}
  DEPENDS ${KELVRA_PACKAGING_DIR}/${KELVRA_APP_ID}.desktop ${KELVRA_CATALOGUES}
          ${PROJECT_SOURCE_DIR}/po/LINGUAS
  COMMENT "Translating ${KELVRA_APP_ID}.desktop")
add_custom_command(OUTPUT ${KELVRA_METAINFO}
  COMMAND ${KELVRA_MSGFMT} --xml --template=${KELVRA_METAINFO_ENGLISH}
          -d ${PROJECT_SOURCE_DIR}/po -o ${KELVRA_METAINFO}
  DEPENDS ${KELVRA_METAINFO_ENGLISH} ${KELVRA_CATALOGUES} ${PROJECT_SOURCE_DIR}/po/LINGUAS
  COMMENT "Translating ${KELVRA_APP_ID}.metainfo.xml")

add_custom_target(kelvra_package_files ALL DEPENDS ${KELVRA_DESKTOP} ${KELVRA_METAINFO})

# One layout of the installed game: its launcher, program, data, manual page, menu entry, icon
# and AppStream description, in the given folders relative to the prefix. The rest of the
# arguments go to every install() call (COMPONENT and EXCLUDE_FROM_ALL).
#   man_program, man_data  how the manual page names the program and the data folder
#   man_note               a sentence that ends in a new line, at the end of the manual
#                          page's FILES section, or empty
function(kelvra_install_layout layout bindir programdir datadir man_program man_data man_note)
  set(options ${ARGN})

  # Paths from the launcher's folder to the data and to the program, whatever the prefix.
  file(RELATIVE_PATH KELVRA_DATA_FROM_BIN "/kelvra-prefix/${bindir}" "/kelvra-prefix/${datadir}")
  file(RELATIVE_PATH KELVRA_PROGRAM_FROM_BIN "/kelvra-prefix/${bindir}"
       "/kelvra-prefix/${programdir}/kelvra")
  configure_file(${KELVRA_PACKAGING_DIR}/kelvra-launcher.in
                 ${KELVRA_GENERATED_DIR}/${layout}/kelvra @ONLY)

  set(KELVRA_MAN_PROGRAM "${man_program}")
  set(KELVRA_MAN_DATA "${man_data}")
  set(KELVRA_MAN_PREFIX_NOTE "${man_note}")
  configure_file(${KELVRA_PACKAGING_DIR}/kelvra.6.in
                 ${KELVRA_GENERATED_DIR}/${layout}/kelvra.6 @ONLY)
  kelvra_gzip(${KELVRA_GENERATED_DIR}/${layout}/kelvra.6 ${KELVRA_GENERATED_DIR}/${layout}/kelvra.6.gz)
  add_custom_target(kelvra_manual_${layout} ALL DEPENDS ${KELVRA_GENERATED_DIR}/${layout}/kelvra.6.gz)

  install(TARGETS kelvra RUNTIME DESTINATION ${programdir} ${options})
  # A stripped program loses the compilers' version strings too, as Debian's own do.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${programdir}/kelvra\" COMMAND_ERROR_IS_FATAL ANY)
  endif()" ${options})
  install(PROGRAMS ${KELVRA_GENERATED_DIR}/${layout}/kelvra DESTINATION ${bindir} ${options})
  install(FILES ${KELVRA_DATA_FILES}
    DESTINATION ${datadir} ${options})
  # Each language's folder: its pictures with words, and relative links to the English
  # folder's other files, installed as links, so the languages share them without copies.
  foreach(code ${KELVRA_LANGUAGES})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/${code} DESTINATION ${datadir} ${options})
  endforeach()
  install(FILES ${KELVRA_GENERATED_DIR}/${layout}/kelvra.6.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 ${options})
  install(FILES ${KELVRA_DESKTOP}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications ${options})
  install(FILES ${KELVRA_PACKAGING_DIR}/kelvra.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps ${options})
  install(FILES ${KELVRA_METAINFO}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo ${options})
endfunction()

kelvra_install_layout(prefix
  "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBEXECDIR}/kelvra" "${CMAKE_INSTALL_DATADIR}/kelvra"
  "\\fIPREFIX\\fP/${CMAKE_INSTALL_LIBEXECDIR}/kelvra/kelvra"
  "\\fIPREFIX\\fP/${CMAKE_INSTALL_DATADIR}/kelvra"
  "\\fIPREFIX\\fP is the folder the game was installed into, such as \\fI/usr/local\\fP.\n"
  COMPONENT prefix)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT prefix)

# Debian's games layout: commands in /usr/games and data in /usr/share/games/<game>. A program
# that only the command starts belongs in one folder of its own under /usr/libexec (the FHS,
# which Debian follows; lintian flags such programs under /usr/lib). The source package in
# debian/ installs this component and adds the copyright file and changelogs itself.
kelvra_install_layout(debian
  games libexec/kelvra share/games/kelvra
  /usr/libexec/kelvra/kelvra /usr/share/games/kelvra ""
  COMPONENT debian EXCLUDE_FROM_ALL)
include(${PROJECT_SOURCE_DIR}/platforms/portable/install.cmake)
