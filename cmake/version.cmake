# One version for the whole game: project(VERSION) names it, and every place a player or a
# packager reads it from must say the same, or the build stops, naming both values.
#
#   kelvra_check_version(SOURCE_DIR VERSION)     from CMakeLists.txt, at every configure
#   cmake -DKELVRA_SOURCE=DIR -DKELVRA_VERSION=X.Y.Z -P cmake/version.cmake    the same, alone
#
# The places: CHANGELOG.md's newest version heading (a "## Not yet released" section may stand
# above it), the AppStream file's newest <release>, platforms/debian/debian/changelog's top entry, and
# every versioned file name README.md gives (kelvra_X.Y.Z_amd64.deb, kelvra-X.Y.Z-...).
# `make version VERSION=X.Y.Z` (release/version.py) writes a new version into all of them.

# Stops the configure when WHAT, a place, says VALUE where project(VERSION) says VERSION.
function(kelvra_version_place what value version)
  if(value STREQUAL "")
    set(value "no version")
  endif()
  if(NOT value STREQUAL version)
    message(FATAL_ERROR "${what} says ${value}, but project(VERSION) in CMakeLists.txt says "
                        "${version}: write one version in both")
  endif()
endfunction()

function(kelvra_check_version source version)
  file(STRINGS ${source}/CHANGELOG.md headings REGEX "^## [0-9]")
  list(GET headings 0 heading)
  string(REGEX MATCH "^## ([0-9][^ ,]*)" _ "${heading}")
  kelvra_version_place("CHANGELOG.md's newest version heading" "${CMAKE_MATCH_1}" ${version})

  file(READ ${source}/platforms/debian/org.kelvra.kelvra.metainfo.xml metainfo)
  string(REGEX MATCH "<release [^>]*version=\"([^\"]*)\"" _ "${metainfo}")
  kelvra_version_place("platforms/debian/org.kelvra.kelvra.metainfo.xml's newest <release>"
                       "${CMAKE_MATCH_1}" ${version})

  file(STRINGS ${source}/platforms/debian/debian/changelog top LIMIT_COUNT 1)
  # The source package's version: the upstream version and Debian's revision after a dash.
  string(REGEX MATCH "^kelvra \\(([^)]*)-[0-9][^)-]*\\)" _ "${top}")
  kelvra_version_place("platforms/debian/debian/changelog's top entry" "${CMAKE_MATCH_1}" ${version})

  file(READ ${source}/README.md readme)
  string(REGEX MATCHALL "kelvra(-data)?[-_][0-9]+\\.[0-9][.0-9]*[-_][A-Za-z0-9_.-]*" names "${readme}")
  foreach(name ${names})
    string(REGEX MATCH "^kelvra(-data)?[-_]([0-9]+(\\.[0-9]+)+)" _ "${name}")
    kelvra_version_place("README.md's file name ${name}" "${CMAKE_MATCH_2}" ${version})
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kelvra_check_version("${KELVRA_SOURCE}" "${KELVRA_VERSION}")
endif()
