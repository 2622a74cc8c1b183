# The lag probe (LagProbe.cpp), an X client of its own that the desktop
# benchmarks and the end-to-end tests both run; defined once for both.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(UHR_XDAMAGE REQUIRED IMPORTED_TARGET xdamage x11)
add_executable(uhr_lag_probe ${CMAKE_CURRENT_LIST_DIR}/LagProbe.cpp)
target_link_libraries(uhr_lag_probe PRIVATE PkgConfig::UHR_XDAMAGE)
