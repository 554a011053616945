# Reads a Pd external's dynamic symbols: it defines only <class>_setup, since Pd's loader makes
# every external's symbols global, and leaves no renamed API function (maxapi_*) for Pd to bind.
# -DEXTERNAL=<path of <class>.pd_linux> -DCLASS=<class> -DNM=<nm>
execute_process(COMMAND "${NM}" -D --defined-only "${EXTERNAL}" OUTPUT_VARIABLE defined RESULT_VARIABLE rc1)
execute_process(COMMAND "${NM}" -D --undefined-only "${EXTERNAL}" OUTPUT_VARIABLE undefined RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${EXTERNAL}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" defined_names "${defined}")
list(TRANSFORM defined_names STRIP)
if(NOT defined_names STREQUAL "${CLASS}_setup")
  message(FATAL_ERROR "${EXTERNAL} defines ${defined_names}: it must define ${CLASS}_setup alone")
endif()
string(REGEX MATCHALL "maxapi_[A-Za-z_0-9]+" renamed "${undefined}")
if(renamed)
  message(FATAL_ERROR "${EXTERNAL} leaves API functions undefined: ${renamed}")
endif()
