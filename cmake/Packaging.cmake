# The Debian package of the program (CPack, generator DEB): /usr/bin/uhr,
# its desktop entry, AppStream metainfo, icons and manual pages, as the
# install rules of app/ lay them out, and the package's own documents below.
#
#   cpack -G DEB            (in a release build folder; make package does it)
#
# The package depends on the shared libraries the executable links, as
# dpkg-shlibdeps finds them, and on the fonts and the icon theme it needs.
include(GNUInstallDirs)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "uhr")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Uhr developers")
set(CPACK_PACKAGE_CONTACT "${UHR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop clock with two stopwatches")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Uhr is a small desktop clock with a German user interface: one window shows\n"
  "today's date and the time, four times a second, and two independent\n"
  "stopwatches that count to the millisecond. Hidden into the notification\n"
  "area, it leaves an icon whose tip shows the date and time and whose menu\n"
  "brings the window back or ends the program.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# A package is made from what is built already; making it builds nothing
# (the tests make one while others run from the same build folder).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The identity comes from cmake/Identity.cmake.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${UHR_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Liberation Sans stands in for Arial (the same metrics), DejaVu Sans for
# MS Sans Serif; the icons go into the hicolor theme.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, hicolor-icon-theme")

# The package's documents: the licence in the machine-readable copyright
# format and the changelog, compressed as Debian's are, both naming the
# maintainer.
find_program(UHR_GZIP gzip REQUIRED)
set(UHR_PACKAGE_DOC_DIR ${CMAKE_BINARY_DIR}/package-doc)
set(UHR_COPYRIGHT_SOURCE "Source: ${UHR_HOMEPAGE}\n")
configure_file(packaging/copyright.in ${UHR_PACKAGE_DOC_DIR}/copyright @ONLY)
configure_file(packaging/changelog.in ${UHR_PACKAGE_DOC_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${UHR_PACKAGE_DOC_DIR}/changelog.gz
  COMMAND ${UHR_GZIP} -9nc ${UHR_PACKAGE_DOC_DIR}/changelog > ${UHR_PACKAGE_DOC_DIR}/changelog.gz
  DEPENDS ${UHR_PACKAGE_DOC_DIR}/changelog)
add_custom_target(uhr_package_doc ALL DEPENDS ${UHR_PACKAGE_DOC_DIR}/changelog.gz)
install(FILES ${UHR_PACKAGE_DOC_DIR}/copyright ${UHR_PACKAGE_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/uhr)

include(CPack)
