# The fuzz targets: each NAME has its source and the layers it links. The
# fuzz project builds them with libFuzzer; the ordinary tests replay their
# stored inputs (fuzz/replay).
set(UHR_FUZZ_TARGETS format_clock_time layout_reader shell_notify_icon locale_info status_notifier)

set(UHR_FUZZ_SOURCE_format_clock_time ${CMAKE_CURRENT_LIST_DIR}/FormatClockTimeFuzzer.cpp)
set(UHR_FUZZ_LIBS_format_clock_time timekeeping)

set(UHR_FUZZ_SOURCE_layout_reader ${CMAKE_CURRENT_LIST_DIR}/LayoutReaderFuzzer.cpp)
set(UHR_FUZZ_LIBS_layout_reader components vcl win32)

set(UHR_FUZZ_SOURCE_shell_notify_icon ${CMAKE_CURRENT_LIST_DIR}/ShellNotifyIconFuzzer.cpp)
set(UHR_FUZZ_LIBS_shell_notify_icon win32 win32_testing)

set(UHR_FUZZ_SOURCE_locale_info ${CMAKE_CURRENT_LIST_DIR}/LocaleInfoFuzzer.cpp)
set(UHR_FUZZ_LIBS_locale_info win32_kernel win32_kernel_testing)

# The tray item's calls are built with libdbus itself, so that every type the
# wire carries is reached.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DBUS1 REQUIRED IMPORTED_TARGET dbus-1)
set(UHR_FUZZ_SOURCE_status_notifier ${CMAKE_CURRENT_LIST_DIR}/StatusNotifierFuzzer.cpp)
find_package(Qt6 REQUIRED COMPONENTS DBus)
set(UHR_FUZZ_LIBS_status_notifier desktop Qt6::DBus PkgConfig::DBUS1)
