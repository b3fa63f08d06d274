# What every build of the game is compiled with beyond its build type: no trace of the folders
# it was built in, and, for the programs players run on Linux, the hardening Debian builds its
# own packages with.
#
#   -DKELVRA_HARDEN=OFF   leaves the hardening out (to measure what it costs, see `make bench`)
#
# The flags are the ones `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives on
# Debian 12, plus stack-clash and control-flow protection (Debian 13's defaults on amd64). They
# are set here rather than read from dpkg-buildflags so that every build gets the same ones, on
# any distribution and with a cross compiler, and a caller's own CXXFLAGS still come on top.
option(KELVRA_HARDEN "Build with Debian's hardening flags" ON)

# The folders appear in the debug information, and through it in the GNU build-id that stays
# in a stripped program: recorded as "." and "build", two builds in different places match.
# GCC tries the last map first, so the build folder wins when it lies inside the sources.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# The sanitized and fuzz builds keep their own instrumentation (cmake/checks.cmake). The
# browser's WebAssembly has no native stack or relocations to protect. MinGW's stack protector
# and fortified functions need libssp's DLL, which the Windows game does not ship; its linker
# already marks the exe for ASLR and DEP.
if(KELVRA_HARDEN AND NOT (KELVRA_SANITIZE OR KELVRA_BUILD_FUZZ OR EMSCRIPTEN OR WIN32))
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                      -Werror=format-security -Wdate-time)
  # glibc's fortified functions work only on optimised code, and warn in a -O0 build.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  # Control-flow protection is each processor's own: Intel's CET on x86, and on 64-bit Arm
  # pointer authentication with branch target identification.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    add_compile_options(-fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    add_compile_options(-mbranch-protection=standard)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
# Windows: the PE header holds the link's time unless told not to.
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()

# The time the packages stamp on their files: SOURCE_DATE_EPOCH when the caller sets it, else
# the newest changelog entry's, so that every build of one commit gives the same archives.
# CPack reads it from its environment; the project config file puts it there.
set(KELVRA_CHANGELOG ${PROJECT_SOURCE_DIR}/platforms/debian/debian/changelog)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KELVRA_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_program(KELVRA_PARSECHANGELOG dpkg-parsechangelog)
  if(KELVRA_PARSECHANGELOG)
    # A failure stops the configure by hand, as CMake 3.18 (Debian 11's, where the portable
    # Linux build is made) has no COMMAND_ERROR_IS_FATAL.
    execute_process(COMMAND ${KELVRA_PARSECHANGELOG} -l ${KELVRA_CHANGELOG} -S Timestamp
                    OUTPUT_VARIABLE KELVRA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE KELVRA_PARSECHANGELOG_STATUS)
    if(NOT KELVRA_PARSECHANGELOG_STATUS EQUAL 0)
      message(FATAL_ERROR "dpkg-parsechangelog could not read ${KELVRA_CHANGELOG}")
    endif()
  else()
    message(STATUS "No dpkg-parsechangelog (dpkg-dev): packages carry their build's time")
  endif()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVRA_CHANGELOG})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/kelvra-cpack-options.cmake)
set(KELVRA_CPACK_OPTIONS "")
if(KELVRA_SOURCE_DATE_EPOCH)
  string(APPEND KELVRA_CPACK_OPTIONS "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
         "  set(ENV{SOURCE_DATE_EPOCH} ${KELVRA_SOURCE_DATE_EPOCH})\n" "endif()\n")
endif()
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "${KELVRA_CPACK_OPTIONS}")
# Folders the install makes on its way to a file get these permissions, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
