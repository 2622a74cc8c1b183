# The identity of the program and its package, set once when the build is
# configured, e.g.
#
#   cmake -B build-package -DUHR_APP_ID=org.example.uhr \
#         -DUHR_MAINTAINER="Jane Doe <jane@example.org>" -DUHR_HOMEPAGE=https://example.org/uhr/
#
# - UHR_APP_ID names the desktop entry (UHR_APP_ID.desktop), the AppStream
#   metainfo (its id and file name) and the program's windows (Qt's desktop
#   file name, the Wayland app id), so that desktops and software centres
#   match one to the others.
# - UHR_MAINTAINER is the package's Maintainer ("Name <address>"), also the
#   author of its changelog and the contact in its copyright file.
# - UHR_HOMEPAGE is the package's Homepage, the metainfo's homepage and the
#   copyright file's Source; left empty, it is the id's domain and last part
#   (https://example.org/uhr/ for org.example.uhr), since software centres
#   want one. UHR_BUGTRACKER, where set, is the metainfo's bug tracker.
# - The metainfo's developer is the id without its last part (org.example).
# The defaults claim no one's domain or address: example.org is reserved for
# examples, so a build from source names no real project or person, and a
# packager sets the real ones.
set(UHR_APP_ID "org.example.uhr" CACHE STRING
    "The application's id in reverse-DNS form: desktop entry, metainfo and window app id")
set(UHR_MAINTAINER "Uhr packager <packager@example.org>" CACHE STRING
    "The package's maintainer, \"Name <address>\"")
set(UHR_HOMEPAGE "" CACHE STRING "The project's home page (https://...), or empty for the id's")
set(UHR_BUGTRACKER "" CACHE STRING "The project's bug tracker (https://...), or empty for none")

# The id is a file name and a D-Bus-style name: lower-case letters, digits
# and underscores in two or more dotted parts, each starting with a letter.
if(NOT UHR_APP_ID MATCHES "^[a-z][a-z0-9_]*(\\.[a-z][a-z0-9_]*)+$")
  message(FATAL_ERROR "UHR_APP_ID \"${UHR_APP_ID}\" is no reverse-DNS id (e.g. org.example.uhr): "
                      "lower-case letters, digits and underscores in dotted parts, each starting with a letter")
endif()
if(NOT UHR_MAINTAINER MATCHES "^[^<>\n]*[^ <>\n] <[^<>@ \n]+@[^<>@ \n]+>$")
  message(FATAL_ERROR "UHR_MAINTAINER \"${UHR_MAINTAINER}\" is not of the form \"Name <address>\"")
endif()
foreach(variable UHR_HOMEPAGE UHR_BUGTRACKER)
  if(NOT "${${variable}}" STREQUAL "" AND NOT "${${variable}}" MATCHES "^https://[^ \"<>\n]+$")
    message(FATAL_ERROR "${variable} \"${${variable}}\" is not an https:// address")
  endif()
endforeach()

# The id's parts: the developer's reverse-DNS name and the program's own.
string(REPLACE "." ";" idParts "${UHR_APP_ID}")
list(POP_BACK idParts idName)
list(JOIN idParts "." UHR_DEVELOPER_ID)
if(UHR_HOMEPAGE STREQUAL "")
  list(REVERSE idParts)
  list(JOIN idParts "." idDomain)
  # A plain variable in front of the empty cache entry, for every folder.
  set(UHR_HOMEPAGE "https://${idDomain}/${idName}/")
endif()
