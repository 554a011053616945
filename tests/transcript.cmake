# Runs the runner in a fresh copy of the package and compares its standard output and standard
# error, where the externals' own streams go too (--echo), with expected files.
# -DPROGRAM=<path> -DARGS=<list, ';'-separated> -DEXPECTED=<path without extension>
# -DEXTERNALS=<the built externals folder> -DSOURCE=<the package's sources> -DWORK=<folder for the copy>
# [-DINPUT=<file given as standard input>]
cmake_policy(SET CMP0054 NEW)
# A package without docs, so that every run writes the pages it loads, as a first load does.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXTERNALS}/" DESTINATION "${WORK}/externals")
file(COPY "${SOURCE}/help" "${SOURCE}/media" "${SOURCE}/extras" DESTINATION "${WORK}")
set(input)
if(DEFINED INPUT)
  set(input INPUT_FILE "${INPUT}")
endif()
execute_process(COMMAND "${PROGRAM}" --package "${WORK}" --echo ${ARGS} ${input} WORKING_DIRECTORY "${WORK}"
                OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${stdout}${stderr}")
endif()
foreach(stream stdout stderr)
  file(READ "${EXPECTED}.${stream}" want)
  if(NOT "${${stream}}" STREQUAL "${want}")
    message(FATAL_ERROR "${stream} differs from ${EXPECTED}.${stream}:\n--- got\n${${stream}}--- want\n${want}")
  endif()
endforeach()
