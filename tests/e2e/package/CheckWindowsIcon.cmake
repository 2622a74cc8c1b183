# The Windows icon is kept in the repository (the resource script is compiled
# where no SVG renderer is at hand); it must be what the drawing gives today.
#
#   cmake -DPYTHON=... -DSOURCE_DIR=... -DOUTPUT=... -P CheckWindowsIcon.cmake
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/app/make-icon.py ico ${SOURCE_DIR}/app/uhr.svg ${OUTPUT}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE_DIR}/app/uhr.ico
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "app/uhr.ico is not what app/uhr.svg draws; run app/make-icon.py ico app/uhr.svg app/uhr.ico")
endif()
