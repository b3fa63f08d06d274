# Read by CPack as it starts (through the project config file): where the builder named a
# certificate or signatures, makensis signs the uninstaller before the installer takes it in,
# and the installer once it is written, through platforms/windows/sign.sh (%1: the file).
if(CPACK_GENERATOR STREQUAL "NSIS"
   AND NOT "$ENV{WINDOWS_SIGN_CERT}$ENV{WINDOWS_SIGN_KEY}$ENV{WINDOWS_SIGN_SIGNATURES}" STREQUAL "")
  set(sign "!uninstfinalize '\"${KELVRA_SIGN}\" Uninstall.exe \"%1\" \"${CPACK_PACKAGE_DIRECTORY}\"'")
  string(APPEND CPACK_NSIS_DEFINES "\n  ${sign}")
  set(sign "!finalize '\"${KELVRA_SIGN}\" ${CPACK_PACKAGE_FILE_NAME}.exe \"%1\" \"${CPACK_PACKAGE_DIRECTORY}\"'")
  string(APPEND CPACK_NSIS_DEFINES "\n  ${sign}")
endif()
