# Runs inside cpack after the packages' files were staged, one tree per package: moves the game's
# command to games/ as Debian keeps games, strips the programs, compresses the man pages and adds
# the copyright file and the changelog that every Debian package carries, in the package's own
# documentation folder.
find_program(GZIP gzip REQUIRED)
find_program(DATE date REQUIRED)
execute_process(COMMAND ${DATE} -u -R -d "${CPACK_WYNBALL_RELEASE_DATE} 12:00:00" OUTPUT_VARIABLE when
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

function(finish_package root package)
  set(game "${root}/${CPACK_WYNBALL_BINDIR}/${CPACK_WYNBALL_COMMAND}")
  if(EXISTS "${game}")
    file(MAKE_DIRECTORY "${root}/games")
    file(RENAME "${game}" "${root}/games/${CPACK_WYNBALL_COMMAND}")
    file(GLOB left "${root}/${CPACK_WYNBALL_BINDIR}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${root}/${CPACK_WYNBALL_BINDIR}")
    endif()
  endif()
  file(GLOB programs "${root}/games/*" "${root}/${CPACK_WYNBALL_BINDIR}/*")
  foreach(program ${programs})
    execute_process(COMMAND ${CPACK_WYNBALL_STRIP} --strip-unneeded --remove-section=.comment
                            --remove-section=.note "${program}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  file(GLOB pages "${root}/${CPACK_WYNBALL_MANDIR}/man*/*.[0-9]")
  foreach(page ${pages})
    execute_process(COMMAND ${GZIP} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  set(doc "${root}/${CPACK_WYNBALL_DOCROOT}/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_WYNBALL_COPYRIGHT}" "${doc}/copyright")
  file(WRITE "${doc}/changelog"
"${package} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${when}
")
  execute_process(COMMAND ${GZIP} -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${doc}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# Each component is staged in a folder of its own name beneath the temporary install folder.
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER "${component}" upper)
  set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(EXISTS "${root}")
    finish_package("${root}" "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  endif()
endforeach()
