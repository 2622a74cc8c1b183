# Makes the Debian package from a release build of the program alone, in a
# build folder of its own that later runs only bring up to date.
#
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... [-DUHR_APP_ID=... -DUHR_MAINTAINER=...
#         -DUHR_HOMEPAGE=... -DUHR_BUGTRACKER=...] -P BuildPackage.cmake
#
# The package lands in BUILD_DIR as the only .deb there. The identity given
# (cmake/Identity.cmake) is the package's, as the tests expect it. A lock keeps two
# test runs (plain and sanitizer) from building in the folder at once.
foreach(variable SOURCE_DIR BUILD_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "BuildPackage.cmake: ${variable} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${BUILD_DIR})
file(LOCK ${BUILD_DIR}/.package-lock GUARD PROCESS TIMEOUT 1800)

# The build takes as many jobs as the caller allows (CMAKE_BUILD_PARALLEL_LEVEL)
# or else one per processor.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
unset(ENV{DESTDIR})
set(identity "")
foreach(variable UHR_APP_ID UHR_MAINTAINER UHR_HOMEPAGE UHR_BUGTRACKER)
  if(DEFINED ${variable})
    list(APPEND identity "-D${variable}=${${variable}}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR}
                        -DCMAKE_BUILD_TYPE=Release -DUHR_BUILD_TESTS=OFF ${identity}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --parallel ${jobs}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "BuildPackage.cmake: the release build failed:\n${output}")
endif()

file(GLOB oldPackages ${BUILD_DIR}/*.deb)
if(oldPackages)
  file(REMOVE ${oldPackages})
endif()
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${BUILD_DIR} --config ${BUILD_DIR}/CPackConfig.cmake
                WORKING_DIRECTORY ${BUILD_DIR}
                COMMAND_ERROR_IS_FATAL ANY)
