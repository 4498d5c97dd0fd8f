# Runs one fuzz target for a few seconds; a crash, leak or sanitizer report fails the test.
file(MAKE_DIRECTORY ${CORPUS})
execute_process(COMMAND ${EXE} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=10
                        -print_final_stats=1 ${DIRS}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz target ${EXE} failed with ${rc}")
endif()
