# The hardening a distribution builds its programs with, the same flags that
# dpkg-buildflags gives with hardening=+all: a position-independent executable,
# stack protector, fortified C library calls, read-only relocations bound at
# start-up. Every build has them (make run's, the tests', the package's),
# except that the C library fortifies calls only in an optimised build without
# the sanitizers (it warns otherwise, and the sanitizers check more).
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# A packager's own flags may define _FORTIFY_SOURCE already; it stands.
if(NOT UHR_SANITIZE AND NOT "${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
