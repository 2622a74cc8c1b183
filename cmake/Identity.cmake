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
# - UHR_HOMEPAGE, where set, is the package's Homepage, the metainfo's
#   homepage and the copyright file's Source; UHR_BUGTRACKER the metainfo's
#   bug tracker.
# The defaults claim no one's domain or address: example.org is reserved for
# examples, so a build from source names no real project or person, and a
# packager sets the real ones.
set(UHR_APP_ID "org.example.uhr" CACHE STRING
    "The application's id in reverse-DNS form: desktop entry, metainfo and window app id")
set(UHR_MAINTAINER "Uhr packager <packager@example.org>" CACHE STRING
    "The package's maintainer, \"Name <address>\"")
set(UHR_HOMEPAGE "" CACHE STRING "The project's home page (https://...), or empty for none")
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
