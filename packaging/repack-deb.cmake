# Run by CPack once it has made the .deb (CPACK_POST_BUILD_SCRIPTS): the package packed again
# by dpkg-deb from its own contents, so that the same files give the same bytes.
#
# CPack's own archive is deterministic in its members' order, owners, times and folder
# permissions, but not in its ar container: CPack writes debian-binary, control.tar.gz and
# data.tar.gz to disk first and copies each file's mode into its ar header, so the header says
# 100664 under umask 002 and 100644 under 022, and no CPack setting changes that. dpkg-deb
# writes fixed ar headers, sorts the members, gives them to root and clamps their times to
# SOURCE_DATE_EPOCH (which the project config file sets).
find_program(KELVRA_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/repack)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${KELVRA_DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  # Unpacked by someone other than root, the files took the umask; give them back their modes.
  execute_process(COMMAND chmod -R u+rwX,go=rX ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${KELVRA_DPKG_DEB} --root-owner-group -Zgzip -z9 --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
