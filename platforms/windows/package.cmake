# The Windows game as players get it: a zip to unpack anywhere, and an installer.
#
#   cd build-windows && cpack -G ZIP     # kelvra-<version>-windows-x86_64.zip
#   cd build-windows && cpack -G NSIS    # kelvra-<version>-windows-x86_64-setup.exe
#
# The game opens its pictures and lengths file by bare names in the folder it runs in, so
# everything sits in one folder: kelvra.exe, the two SDL DLLs, the data, a README and the
# licences. The installer's Start-menu shortcut starts the game with that folder as its working
# folder.
set(KELVRA_SDL_DLLS $<TARGET_FILE:SDL2::SDL2> $<TARGET_FILE:SDL2_image::SDL2_image>)

# The exe's icon, version information and manifest, compiled by MinGW's windres.
enable_language(RC)
set(KELVRA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KELVRA_MANIFEST ${CMAKE_BINARY_DIR}/kelvra.manifest)
configure_file(${KELVRA_PACKAGING_DIR}/kelvra.manifest.in ${KELVRA_MANIFEST} @ONLY)
configure_file(${KELVRA_PACKAGING_DIR}/kelvra.rc.in ${CMAKE_BINARY_DIR}/kelvra.rc @ONLY)
target_sources(kelvra PRIVATE ${CMAKE_BINARY_DIR}/kelvra.rc)
# windres reads the icon and the manifest itself: rebuild the resources when either changes.
set_source_files_properties(${CMAKE_BINARY_DIR}/kelvra.rc PROPERTIES
  OBJECT_DEPENDS "${KELVRA_PACKAGING_DIR}/kelvra.ico;${KELVRA_MANIFEST}")

# The DLLs beside the built exe too, so that build-windows/kelvra.exe runs as it is.
add_custom_command(TARGET kelvra POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELVRA_SDL_DLLS} $<TARGET_FILE_DIR:kelvra>)

install(TARGETS kelvra RUNTIME DESTINATION .)
install(FILES ${KELVRA_SDL_DLLS} DESTINATION .)
install(FILES ${KELVRA_DATA_FILES}
  DESTINATION .)
# Each language's data folder beside the English one, as real files: a zip carries no links
# Windows can follow. Only the pictures with words differ; the rest are small.
foreach(code IN LISTS KELVRA_LANGUAGES)
  foreach(name IN LISTS KELVRA_DATA_NAMES)
    get_filename_component(file ${PROJECT_SOURCE_DIR}/assets/${code}/${name} REALPATH)
    install(FILES ${file} DESTINATION ${code} RENAME ${name})
  endforeach()
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt DESTINATION . RENAME README.txt)
# The licences of everything inside: the game's, and those platforms/windows/build-sdl.sh gathered
# from Debian's packages for SDL2 and SDL2_image and for the MinGW-w64 and GCC runtimes.
set(KELVRA_LICENSES_DIR ${CMAKE_BINARY_DIR}/licenses)
foreach(name libsdl2 libsdl2-image mingw-w64 gcc-mingw-w64)
  if(NOT EXISTS ${KELVRA_LICENSES_DIR}/${name}.txt)
    message(FATAL_ERROR "${KELVRA_LICENSES_DIR}/${name}.txt is missing: make windows runs "
                        "platforms/windows/build-sdl.sh ${CMAKE_BINARY_DIR}, which puts it there")
  endif()
  install(FILES ${KELVRA_LICENSES_DIR}/${name}.txt DESTINATION licenses)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE.txt DESTINATION licenses RENAME kelvra.txt)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME kelvra)
set(CPACK_PACKAGE_VENDOR "Kelvra developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kelvra - Morsela si Ivu, a ring-and-peg puzzle game")
set(CPACK_PACKAGE_FILE_NAME "kelvra-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/repack.cmake)

# The installer: Program Files\Kelvra, a Start-menu folder "Kelvra" with the game and the
# uninstaller (MUI_STARTMENUPAGE_DEFAULTFOLDER: NSIS would name it after the long title).
# A 64-bit installer for a 64-bit game: it also runs where only 64-bit Wine is installed.
# The installed files get the time they are installed at, not the build's.
# KELVRA_VERSION is the installer's version, which the installer's words (below) and upgrade.nsh name.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\nSetDateSave off\n  !define MUI_STARTMENUPAGE_DEFAULTFOLDER Kelvra
  !define KELVRA_VERSION '${PROJECT_VERSION}'")
# The language page (platforms/windows/languages.nsh.in), after the licence: the game's own licence,
# where CPack would show a text of its own saying there is none.
set(KELVRA_NSIS_LANGUAGES "")
set(index 1)
foreach(code IN LISTS KELVRA_LANGUAGES)
  string(APPEND KELVRA_NSIS_LANGUAGES "  !insertmacro \${MACRO} ${code} ${index}\n")
  math(EXPR index "${index} + 1")
endforeach()
# The languages' other names, from po/ALIASES, by which the page finds its first choice.
kelvra_language_aliases(pairs)
set(KELVRA_NSIS_ALIASES "")
foreach(pair IN LISTS pairs)
  string(APPEND KELVRA_NSIS_ALIASES "  !insertmacro \${MACRO} ${pair}\n")
endforeach()
# The page's words in each language the installer has, from the catalogues, in a file that
# languages.nsh includes, and the languages CPack's template lacks, loaded after its own
# (platforms/windows/installer_words.py). Each speaks NSIS's standard pages too: NSIS's own file
# for the language, else one of the game's (platforms/windows/nsis_language.py).
find_program(KELVRA_MSGFMT msgfmt REQUIRED)
set(KELVRA_NSIS_TEMPLATE ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
set(KELVRA_NSIS_WORDS ${CMAKE_BINARY_DIR}/installer-words.nsh)
file(GLOB KELVRA_NSIS_CATALOGUES CONFIGURE_DEPENDS ${KELVRA_PACKAGING_DIR}/po/*.po)
add_custom_command(OUTPUT ${KELVRA_NSIS_WORDS} ${CMAKE_BINARY_DIR}/installer-languages.nsh
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/nsis-languages
  COMMAND ${CMAKE_COMMAND} -E env MSGFMT=${KELVRA_MSGFMT} /usr/bin/python3
          ${KELVRA_PACKAGING_DIR}/installer_words.py ${CMAKE_BINARY_DIR} ${KELVRA_NSIS_TEMPLATE}
          ${KELVRA_PACKAGING_DIR}/package.cmake ${PROJECT_SOURCE_DIR}/po
  DEPENDS ${KELVRA_PACKAGING_DIR}/installer_words.py ${KELVRA_PACKAGING_DIR}/nsis_language.py
          ${KELVRA_PACKAGING_DIR}/package.cmake ${KELVRA_CATALOGUES} ${KELVRA_NSIS_CATALOGUES}
          ${PROJECT_SOURCE_DIR}/po/LINGUAS ${PROJECT_SOURCE_DIR}/po/scripts.tsv ${KELVRA_NSIS_TEMPLATE}
  COMMENT "Translating the installer's language page")
add_custom_target(kelvra_installer_words ALL DEPENDS ${KELVRA_NSIS_WORDS})
configure_file(${KELVRA_PACKAGING_DIR}/languages.nsh.in ${CMAKE_BINARY_DIR}/languages.nsh @ONLY)
string(APPEND CPACK_NSIS_DEFINES "\n  !include '${CMAKE_BINARY_DIR}/languages.nsh'")
# Run over an installed game, the installer replaces it (platforms/windows/upgrade.nsh.in).
string(APPEND CPACK_NSIS_DEFINES "\n  !include '${CMAKE_BINARY_DIR}/upgrade.nsh'")
# The welcome and finish pages show the board and its rings, the other pages' header the icon,
# each drawn by art/icon.py at the size the page shows it, so never scaled.
string(APPEND CPACK_NSIS_DEFINES "
  !define MUI_WELCOMEFINISHPAGE_BITMAP '${KELVRA_PACKAGING_DIR}/welcome.bmp'
  !define MUI_WELCOMEFINISHPAGE_BITMAP_STRETCH NoStretchNoCrop
  !define MUI_UNWELCOMEFINISHPAGE_BITMAP '${KELVRA_PACKAGING_DIR}/welcome.bmp'
  !define MUI_UNWELCOMEFINISHPAGE_BITMAP_STRETCH NoStretchNoCrop
  !define MUI_HEADERIMAGE_BITMAP '${KELVRA_PACKAGING_DIR}/header.bmp'
  !define MUI_HEADERIMAGE_BITMAP_STRETCH NoStretchNoCrop
  !define MUI_HEADERIMAGE_RIGHT")
# NSIS picks the installer's language before .onInit, and may be told another only there: the
# installer speaks the language the game is to speak (KelvraInstallerLanguage). CPack's template
# defines .onInit itself and offers no place in it, so CPack is given a copy of its template whose
# .onInit starts with that call, and with the look at the game installed before
# (KelvraPreviousInstall), which may keep a later version.
file(READ ${KELVRA_NSIS_TEMPLATE} template)
string(REGEX MATCHALL "\nFunction \\.onInit\n" found "${template}")
list(LENGTH found found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "${KELVRA_NSIS_TEMPLATE}: no single .onInit to call "
                      "KelvraInstallerLanguage from")
endif()
# The languages the template lacks, loaded after its last.
string(REGEX MATCH "[^\n]*!insertmacro MUI_LANGUAGE [^\n]*\n(\n|[^\n]*!insertmacro MUI_LANGUAGE [^\n]*\n)*" languages "${template}")
if(NOT languages)
  message(FATAL_ERROR "${KELVRA_NSIS_TEMPLATE}: no MUI_LANGUAGE lines to load more languages after")
endif()
string(REPLACE "${languages}" "${languages}  !include '${CMAKE_BINARY_DIR}/installer-languages.nsh'\n"
       template "${template}")
string(REPLACE "\nFunction .onInit\n"
       "\nFunction .onInit\n  Call KelvraInstallerLanguage\n  Call KelvraPreviousInstall\n"
       template "${template}")
file(WRITE ${CMAKE_BINARY_DIR}/nsis-template/NSIS.template.in "${template}")
set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis-template)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVRA_NSIS_TEMPLATE})
set(CPACK_NSIS_LICENSE_PAGE "!insertmacro MUI_PAGE_LICENSE '${PROJECT_SOURCE_DIR}/LICENSE.txt'
  Page custom KelvraLanguagePage KelvraLanguageLeave")
# The game's icon for the installer and the uninstaller too.
set(CPACK_NSIS_MUI_ICON ${CMAKE_CURRENT_LIST_DIR}/kelvra.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_CURRENT_LIST_DIR}/kelvra.ico)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kelvra)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kelvra)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
configure_file(${KELVRA_PACKAGING_DIR}/upgrade.nsh.in ${CMAKE_BINARY_DIR}/upgrade.nsh @ONLY)
set(CPACK_NSIS_PACKAGE_NAME "Kelvra - Morsela si Ivu")
set(CPACK_NSIS_DISPLAY_NAME "Kelvra - Morsela si Ivu")
set(CPACK_NSIS_INSTALLED_ICON_NAME kelvra.exe)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# A shortcut's working folder is the output path when it is made: the chosen language's data
# folder. CPack writes these lines into a quoted CMake string, hence the single quotes and
# doubled backslashes.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  Call KelvraEnterGameFolder
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Kelvra.lnk' '$INSTDIR\\kelvra.exe'
  SetOutPath '$INSTDIR']])
# The game installed before goes first, by its own uninstaller, and the game's language is
# recorded for the next installer (upgrade.nsh).
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "  Call KelvraRemovePrevious")
# CPack's uninstaller removes Software\<vendor>\Kelvra but leaves the vendor's key: these lines
# run after that removal, so the vendor's key goes too when nothing else is in it.
# Settings > Apps shows the size the installed files take, which CPack's entry leaves out:
# NSIS knows the core section's size in KiB, the unit the entry's EstimatedSize is in.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [[
  Call KelvraRecordLanguage
  SectionGetSize 0 $0
  WriteRegDWORD SHCTX 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvra' 'EstimatedSize' $0]])
# The installer and its uninstaller are NSIS's own code, its LZMA decoder among it: NSIS's
# licences, from Debian's nsis package, are installed beside the others, and leave with them.
set(KELVRA_NSIS_LICENCE /usr/share/doc/nsis/copyright)
if(NOT EXISTS ${KELVRA_NSIS_LICENCE})
  message(FATAL_ERROR "${KELVRA_NSIS_LICENCE} is missing: make windows installs Debian's nsis")
endif()
string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS
       "\n  File '/oname=$INSTDIR\\\\licenses\\\\nsis.txt' '${KELVRA_NSIS_LICENCE}'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "  Delete '$INSTDIR\\\\licenses\\\\nsis.txt'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Kelvra.lnk'
  DeleteRegKey /ifempty SHCTX 'Software\\Kelvra developers']])
# Authenticode, where the builder names a certificate and its key or the signatures of an earlier
# build (platforms/windows/sign.sh, which reads them from the environment when CPack runs):
# kelvra.exe in the staging folder, the uninstaller as makensis makes it, and the installer.
set(KELVRA_SIGN ${KELVRA_PACKAGING_DIR}/sign.sh)
set(CPACK_PRE_BUILD_SCRIPTS ${KELVRA_PACKAGING_DIR}/sign-staged.cmake)
# The installer's own file name says what it is.
# (CPACK_PROJECT_CONFIG_FILE comes from cmake/build-flags.cmake.)
file(APPEND ${CPACK_PROJECT_CONFIG_FILE}
     "if(CPACK_GENERATOR STREQUAL \"NSIS\")\n"
     "  set(CPACK_PACKAGE_FILE_NAME \"\${CPACK_PACKAGE_FILE_NAME}-setup\")\n"
     "endif()\n"
     "set(KELVRA_SIGN \"${KELVRA_SIGN}\")\n"
     "include(\"${KELVRA_PACKAGING_DIR}/sign-installer.cmake\")\n")
include(CPack)
