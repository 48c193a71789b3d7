# SPDX-License-Identifier: MIT
# Run by CPack on the installed tree before it becomes the package: the
# programs without the compiler's notes, man pages compressed, and the
# changelog and copyright in the package's doc folder, as Debian's policy
# has them.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB programs ${root}/${CPACK_QWD_BINDIR}/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_QWD_STRIP} --remove-section=.comment --remove-section=.note
                          ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB pages ${root}/${CPACK_QWD_MANDIR}/man*/*.[0-9])
file(MAKE_DIRECTORY ${root}/${CPACK_QWD_DOCDIR})
file(COPY_FILE ${CPACK_QWD_CHANGELOG} ${root}/${CPACK_QWD_DOCDIR}/changelog.Debian)
file(COPY_FILE ${CPACK_QWD_DEB_DOCS}/copyright ${root}/${CPACK_QWD_DOCDIR}/copyright)
foreach(file ${pages} ${root}/${CPACK_QWD_DOCDIR}/changelog.Debian)
  # -n: no name or time in the header, so the same tree gives the same bytes.
  execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
