# Runs inside cpack after the game was installed into the package's staging folder: moves the
# command to games/ as Debian keeps games, strips it, compresses the man page and adds the
# copyright file and the changelog that every Debian package carries.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/${CPACK_WYNBALL_BINDIR}")
  set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")  # staging without the prefix folder
endif()
find_program(GZIP gzip REQUIRED)
find_program(DATE date REQUIRED)

file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/${CPACK_WYNBALL_BINDIR}/${CPACK_WYNBALL_COMMAND}" "${root}/games/${CPACK_WYNBALL_COMMAND}")
file(GLOB left "${root}/${CPACK_WYNBALL_BINDIR}/*")
if(NOT left)
  file(REMOVE_RECURSE "${root}/${CPACK_WYNBALL_BINDIR}")
endif()
execute_process(COMMAND ${CPACK_WYNBALL_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note
                        "${root}/games/${CPACK_WYNBALL_COMMAND}" COMMAND_ERROR_IS_FATAL ANY)

file(GLOB pages "${root}/${CPACK_WYNBALL_MANDIR}/man*/*.[0-9]")
foreach(page ${pages})
  execute_process(COMMAND ${GZIP} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(doc "${root}/${CPACK_WYNBALL_DOCDIR}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_WYNBALL_COPYRIGHT}" "${doc}/copyright")
execute_process(COMMAND ${DATE} -u -R -d "${CPACK_WYNBALL_RELEASE_DATE} 12:00:00" OUTPUT_VARIABLE when
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${doc}/changelog"
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${when}
")
execute_process(COMMAND ${GZIP} -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${doc}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
