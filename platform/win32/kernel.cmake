# The kernel part: the clock, the time source and the locale texts. It links
# no Qt, so everything above it that only needs these builds without a display.
add_library(win32_kernel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/KernelClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KernelLocale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeSource.cpp
)
uhr_layer(win32_kernel HEADERS Kernel.h TimeSource.h Types.h)
target_link_libraries(win32_kernel PUBLIC rtl)

# The seams of the tests: a library that the tests link and the program does not,
# with an include folder of its own that only they see.
add_library(win32_kernel_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/testing/KernelTesting.cpp)
uhr_include_folder(win32_kernel_testing HEADERS testing/KernelTesting.h)
uhr_layer_seams(win32_kernel win32_kernel_testing HEADERS testing/KernelSeams.h)
target_link_libraries(win32_kernel_testing PUBLIC win32_kernel)
