# Included by platforms/debian/install.cmake, whose desktop entry, icon and data lists it takes.
# The portable Linux folder (platforms/portable/build.sh, which adds SDL beside the program): its
# start script at the top with the menu entry and icon it installs, the program in lib/, where
# it finds SDL through its RUNPATH, the data in data/ and the licences in licenses/.
configure_file(${CMAKE_CURRENT_LIST_DIR}/kelvra-portable.in ${KELVRA_GENERATED_DIR}/portable/kelvra
               @ONLY)
set(portable COMPONENT portable EXCLUDE_FROM_ALL)
install(PROGRAMS ${KELVRA_GENERATED_DIR}/portable/kelvra DESTINATION . ${portable})
install(TARGETS kelvra RUNTIME DESTINATION lib ${portable})
install(FILES ${KELVRA_DATA_FILES} DESTINATION data ${portable})
foreach(code ${KELVRA_LANGUAGES})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/${code} DESTINATION data ${portable})
endforeach()
install(FILES ${KELVRA_DESKTOP} ${KELVRA_PACKAGING_DIR}/kelvra.png DESTINATION . ${portable})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README-linux.txt DESTINATION . RENAME README.txt ${portable})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE.txt DESTINATION licenses RENAME kelvra.txt
        ${portable})
