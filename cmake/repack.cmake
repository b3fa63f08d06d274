# Run by CPack once it has made its packages (CPACK_POST_BUILD_SCRIPTS): each .deb and .zip
# packed again from its own contents by a tool whose archives do not depend on where, when,
# under which umask or in which time zone they were made, so that the same files give the
# same bytes. The time is SOURCE_DATE_EPOCH, which the project config file sets.
#
# CPack's .deb is deterministic in its members' order, owners, times and folder permissions,
# but not in its ar container: CPack writes debian-binary, control.tar.gz and data.tar.gz to
# disk first and copies each file's mode into its ar header, so the header says 100664 under
# umask 002 and 100644 under 022, and no CPack setting changes that. dpkg-deb writes fixed ar
# headers, sorts the members, gives them to root and clamps their times.
#
# CPack's .zip lists its files in the order the file system returns them, which differs from
# one file system to another, stores their times in the zip's local-time format in the
# builder's time zone, and records the builder's user and group ids. zip is given the files
# sorted, their times set, in UTC, without the Unix extra fields (-X).
set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})

function(repack_deb deb tree)
  find_program(KELVRA_DPKG_DEB dpkg-deb REQUIRED)
  execute_process(COMMAND ${KELVRA_DPKG_DEB} --raw-extract ${deb} ${tree}
                  COMMAND_ERROR_IS_FATAL ANY)
  # Unpacked by someone other than root, the files took the umask; give them back their modes.
  execute_process(COMMAND chmod -R u+rwX,go=rX ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${KELVRA_DPKG_DEB} --root-owner-group -Zgzip -z9 --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(repack_zip zip tree)
  find_program(KELVRA_ZIP zip REQUIRED)
  file(MAKE_DIRECTORY ${tree})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${tree}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
  list(SORT files)
  string(REPLACE ";" "\n" listing "${files}")
  file(WRITE ${tree}.list "${listing}\n")
  execute_process(COMMAND chmod -R u+rwX,go=rX ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(source_date_epoch)
    execute_process(COMMAND find ${tree} -exec touch --no-dereference
                            --date=@${source_date_epoch} {} + COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE ${zip})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${KELVRA_ZIP} -X -9 -q ${zip} -@
                  INPUT_FILE ${tree}.list WORKING_DIRECTORY ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}.list)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/repack)
  file(REMOVE_RECURSE ${tree})
  if(package MATCHES "\\.deb$")
    repack_deb(${package} ${tree})
  elseif(package MATCHES "\\.zip$")
    repack_zip(${package} ${tree})
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
