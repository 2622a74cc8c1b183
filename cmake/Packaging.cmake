# The Debian package of the program (CPack, generator DEB): /usr/bin/uhr,
# its desktop entry and its icon, as the install rules of app/ lay them out.
#
#   cpack -G DEB            (in a build folder; make package does it)
#
# The package depends on exactly the shared libraries the executable links,
# as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "uhr")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Uhr")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Uhr: Datum, Uhrzeit und zwei Stoppuhren")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Eine kleine Uhr für den Desktop: Datum und Uhrzeit, viermal in der Sekunde\n"
  "aufgefrischt, zwei Stoppuhren auf die Millisekunde und ein Symbol im\n"
  "Infobereich der Taskleiste, in das sich das Fenster ausblenden lässt.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# A package is made from what is built already; making it builds nothing
# (the tests make one while others run from the same build folder).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Uhr developers <uhr@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The layout asks for Arial and MS Sans Serif: Liberation Sans is metric-
# compatible with Arial; DejaVu Sans stands in for MS Sans Serif, for which
# no metric-compatible free family exists.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2 | fonts-liberation, fonts-dejavu-core")

include(CPack)
