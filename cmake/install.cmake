# Install rules and packaging.
#
#   cmake --install <build dir> --prefix <prefix>   bin/partigen, share/man/man1/partigen.1.gz,
#                                                   share/doc/partigen/copyright, share/partigen/blank.ka1
#   cd <build dir> && cpack -G DEB                  a .deb with the same files under /usr

include(GNUInstallDirs)

# The installed program is always stripped, as with --strip: its symbols are
# most of its size and serve only a debugger, which can use the build tree's.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
install(TARGETS partigen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where Debian packages keep their licence.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# A blank ka1 file to copy: ka1 files are patched, never created, and the
# program names this one when a ka1 file is missing.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/blank.ka1 DESTINATION ${CMAKE_INSTALL_DATADIR}/partigen)

# Man pages are installed compressed, as Debian packages carry them. -n keeps
# the name and time stamp out of the archive, so the bytes are reproducible.
set(PARTIGEN_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/docs/partigen.1)
find_program(PARTIGEN_GZIP gzip)
if(PARTIGEN_GZIP)
  set(PARTIGEN_MAN_GZ ${CMAKE_CURRENT_BINARY_DIR}/partigen.1.gz)
  add_custom_command(
    OUTPUT ${PARTIGEN_MAN_GZ}
    COMMAND ${PARTIGEN_GZIP} -9 -n -c ${PARTIGEN_MAN_PAGE} > ${PARTIGEN_MAN_GZ}
    DEPENDS ${PARTIGEN_MAN_PAGE}
    COMMENT "Compressing the man page"
    VERBATIM)
  add_custom_target(partigen_man ALL DEPENDS ${PARTIGEN_MAN_GZ})
  install(FILES ${PARTIGEN_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  # Nothing to build, but the target exists for the release build preset.
  add_custom_target(partigen_man)
  install(FILES ${PARTIGEN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME partigen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure the harmonics of a recorded tone as additive-synthesis levels")
set(CPACK_PACKAGE_DESCRIPTION
    "partigen turns a recorded tone into the levels of its harmonics for additive \
synthesis. With --auto it finds the period of the tone in a WAV recording (any \
chunks, 8- to 32-bit integer or float samples, any number of channels), \
analyses whole periods of its steady part, follows a vibrato, prints the \
levels on a 0..127 scale, writes a resynthesis that plays at the tone's \
pitch, and can draw the analysis as an SVG picture (--plot), report it as \
JSON (--json) and patch the levels into a ka1 file. Without it, a stretch \
of a mono 8- or 16-bit PCM file is analysed as exactly one period.")
set(CPACK_PACKAGE_CONTACT "partigen developers <partigen@invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
