# The user and shell part on Qt 6 Widgets: windows and procedures, the
# message queue and loop, timers, metrics and colours, icon images, the
# notification area and the end of a session. No moc is needed: the Qt
# objects here override virtual functions and connect lambdas only. The
# notification area shows its icons through the desktop layer's trays; the
# shell still watches the bus for a StatusNotifierItem host and the X server
# for an XEmbed tray itself (xcb, on Qt's own connection).
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

add_library(win32 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DispatchGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Metrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Timers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowProcedures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Windows.cpp
)
# Every header of the folder that the kernel part does not hold.
uhr_layer(win32 HEADERS *.h)
target_link_libraries(win32 PUBLIC win32_kernel desktop rtl Qt6::Widgets Qt6::DBus PRIVATE PkgConfig::XCB)

# The seams of the tests: a library that the tests link and the program does not,
# with an include folder of its own that only they see.
add_library(win32_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/testing/Win32Testing.cpp)
uhr_include_folder(win32_testing HEADERS testing/Win32Testing.h)
target_link_libraries(win32_testing PUBLIC win32 win32_kernel_testing)
