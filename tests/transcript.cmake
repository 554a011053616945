# Runs a program and compares its standard output and standard error with expected files.
# -DPROGRAM=<path> -DARGS=<list, ';'-separated> -DEXPECTED=<path without extension>
cmake_policy(SET CMP0054 NEW)
execute_process(COMMAND "${PROGRAM}" ${ARGS} OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${stdout}${stderr}")
endif()
foreach(stream stdout stderr)
  file(READ "${EXPECTED}.${stream}" want)
  if(NOT "${${stream}}" STREQUAL "${want}")
    message(FATAL_ERROR "${stream} differs from ${EXPECTED}.${stream}:\n--- got\n${${stream}}--- want\n${want}")
  endif()
endforeach()
