# Run by CPack once the game is installed into its staging folder, before the zip or the
# installer is made of it (CPACK_PRE_BUILD_SCRIPTS): kelvra.exe, stripped, signed where the
# builder named a certificate or signatures (platforms/windows/sign.sh). Without them it does
# nothing: the packages are the same bytes as without this script.
if(NOT "$ENV{WINDOWS_SIGN_CERT}$ENV{WINDOWS_SIGN_KEY}$ENV{WINDOWS_SIGN_SIGNATURES}" STREQUAL "")
  file(GLOB_RECURSE exes ${CPACK_TEMPORARY_DIRECTORY}/kelvra.exe)
  list(LENGTH exes found)
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "no single kelvra.exe to sign in ${CPACK_TEMPORARY_DIRECTORY}: ${exes}")
  endif()
  execute_process(COMMAND ${KELVRA_SIGN} kelvra.exe ${exes} ${CPACK_PACKAGE_DIRECTORY}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
