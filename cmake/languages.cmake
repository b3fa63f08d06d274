# The other names of the game's languages, from po/ALIASES: one place reads and checks the file
# for every platform's code (the Linux launchers, the Windows installer, the web page).

# Sets <out> to a list of "alias target" pairs, in the file's order; stops the configure at a
# line that is not an alias and its target.
function(kelvra_language_aliases out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/ALIASES)
  # Only the lines that are not comments: a comment may hold a ";", which would split the list.
  file(STRINGS ${PROJECT_SOURCE_DIR}/po/ALIASES lines REGEX "^[ \t]*[^# \t]")
  set(pairs "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^([a-z][a-z][a-z]?(_[A-Z][a-z][a-z][a-z]|_[A-Z][A-Z])?)[ \t]+([a-z][a-z][a-z]?(_[A-Z][A-Z])?(@[a-z]+)?)$")
      message(FATAL_ERROR "po/ALIASES: not an alias and its target: ${line}")
    endif()
    list(APPEND pairs "${CMAKE_MATCH_1} ${CMAKE_MATCH_3}")
  endforeach()
  set(${out} "${pairs}" PARENT_SCOPE)
endfunction()
