# What `cmake --install` puts on a system, and the Debian package made of
# exactly those files (`make package`).
include(GNUInstallDirs)

# Debian's way with documents: the man page and the changelog compressed with
# gzip -9n (no name, no time stamp, so the same bytes on every build), and a
# copyright file in its machine-readable format.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(GRAYTOP_MAINTAINER "marrowsuite developers <graytop@marrowsuite.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)
configure_file(cmake/debian/changelog.in ${PACKAGE_DOCS}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PACKAGE_DOCS}/graytop.1.gz
                   COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/graytop.1
                           > ${PACKAGE_DOCS}/graytop.1.gz
                   DEPENDS docs/graytop.1)
add_custom_command(OUTPUT ${PACKAGE_DOCS}/changelog.Debian.gz
                   COMMAND ${GZIP_PROGRAM} -9n -c ${PACKAGE_DOCS}/changelog.Debian
                           > ${PACKAGE_DOCS}/changelog.Debian.gz
                   DEPENDS ${PACKAGE_DOCS}/changelog.Debian)
add_custom_target(package_docs ALL DEPENDS ${PACKAGE_DOCS}/graytop.1.gz
                                           ${PACKAGE_DOCS}/changelog.Debian.gz)

install(TARGETS graytop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PACKAGE_DOCS}/graytop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/graytop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/graytop.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/graytop.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES README.md cmake/debian/copyright ${PACKAGE_DOCS}/changelog.Debian.gz
              docs/graytop.rules.yml
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The service that writes the metrics for node_exporter (installed, never
# enabled). Its ExecStart names the binary where this install puts it, so
# the unit is made when installing, under the prefix of that install
# (/usr for the package, whose files CPack installs under DESTDIR).
install(CODE "
  set(GRAYTOP_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/data/graytop.service.in\"
                 \"${PACKAGE_DOCS}/graytop.service\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES \"${PACKAGE_DOCS}/graytop.service\")")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME graytop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${GRAYTOP_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GRAYTOP_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime dependencies come from the libraries the binary links, and
# the text libraries it opens with dlopen, which shlibdeps cannot see: the
# versions are those that have every function it calls.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libxft2 (>> 2.1.1), libfontconfig1 (>= 2.12.6), libfribidi0 (>= 0.19.2)")
# fontconfig always brings some face; DejaVu's have the monospace text above
# scale 1 and the Hebrew, Arabic and emoji that the fixed fonts lack.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "X11 window listing the longest-running processes")
# Debian's long description: lines of at most 80 columns, "." between paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "graytop reads /proc, sorts the processes oldest first and shows the top N"
  "of them in one small window: PID, start time, age and command, with an"
  "entry that sets N and buttons for a new live snapshot or example data."
  "Every snapshot is also printed as a table on standard output."
  "."
  "It is drawn with plain Xlib, offers twelve colour themes with an optional"
  "rounded look, can log process counts to a CSV file and capture its own"
  "window to a PNG file.")
include(CPack)
