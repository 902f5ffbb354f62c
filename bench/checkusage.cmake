# Runs a benchmark with a wrong command line and fails unless it ends at once
# with exit code 2 and the usage line on stderr.
#   PROGRAM  the benchmark     ARGS  its arguments, as one string
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${args} TIMEOUT 30
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result STREQUAL "2")
    message(FATAL_ERROR "${PROGRAM} ${ARGS}: exit ${result}, not 2\n${output}${errors}")
endif()
if(NOT errors MATCHES "usage: ")
    message(FATAL_ERROR "${PROGRAM} ${ARGS}: no usage line on stderr\n${errors}")
endif()
if(NOT output STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${ARGS}: started measuring before it refused its command line\n${output}")
endif()
message("ok: ${PROGRAM} ${ARGS}: exit 2\n${errors}")
