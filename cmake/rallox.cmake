# Helpers every package uses to declare its library, tests, benchmarks and fuzz targets.

include(${CMAKE_CURRENT_LIST_DIR}/embed.cmake)

# Outside Debug builds a library compiles its sources in batches (unity build): the headers its
# files share are parsed once per batch instead of once per file. The Debug test build (and CI)
# compiles every file on its own, so a missing include or a clash of file-local names still shows
# there first.
option(RALLOX_UNITY_BUILD "Compile each library's sources in batches (not in Debug builds)" ON)
set(RALLOX_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

# rallox_unity(<target>...)
function(rallox_unity)
  if(RALLOX_UNITY_BUILD AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    foreach(target IN LISTS ARGN)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${RALLOX_UNITY_BATCH_SIZE})
      # In a batch a source is no longer the main file, so g++ would warn about every class of a
      # source that holds a type of that source's anonymous namespace; compiled alone it does not.
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endforeach()
  endif()
endfunction()

# rallox_package(<target> [SOURCES ...] [DEPS ...])
# Declares the library of a package whose headers live in include/<package>/.
# A package without sources becomes an INTERFACE library.
function(rallox_package target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    rallox_unity(${target})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# rallox_tests(<package-target> SOURCES ... [NAME program] [LIBS ...] [LABELS ...] [ENVIRONMENT ...])
# A GoogleTest program of a package (by default <package-target>_tests; a package may add a
# second one under another NAME, e.g. for the tests that need a GL context). Every test carries
# the package label plus LABELS ("gl" for tests that need an OpenGL context, "window" for tests
# that need a window) and runs with ENVIRONMENT (VAR=value entries).
function(rallox_tests target)
  if(NOT RALLOX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  set(exe ${target}_tests)
  if(ARG_NAME)
    set(exe ${ARG_NAME})
  endif()
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${target} ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    TEST_LIST ${exe}_TESTS)
  # gtest_discover_tests splits a list-valued property into separate arguments, so a second
  # label would be read as a property name. The properties are set instead by a script that
  # CTest runs after the discovered tests are defined.
  set(properties "LABELS \"${target};${ARG_LABELS}\"")
  if(ARG_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT \"${ARG_ENVIRONMENT}\"")
  endif()
  set(properties_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_properties.cmake)
  file(WRITE ${properties_script}
    "if(${exe}_TESTS)\n"
    "  set_tests_properties(\${${exe}_TESTS} PROPERTIES ${properties})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_script})
endfunction()

# rallox_benchmark(<name> SOURCES ... LIBS ...)
function(rallox_benchmark name)
  if(NOT RALLOX_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# rallox_fuzzer(<name> SOURCES ... LIBS ... [SECONDS n] [LEAK_SUPPRESSIONS file])
# Builds a libFuzzer target when RALLOX_FUZZ is on and registers a short smoke run with CTest
# (label "fuzz"), so every target keeps compiling and gets a few seconds of fuzzing in CI.
# Seed inputs, when present, live in fuzz/<name>/ next to the package's CMakeLists.txt.
# LEAK_SUPPRESSIONS names a LeakSanitizer suppressions file, for leaks inside system libraries.
function(rallox_fuzzer name)
  if(NOT RALLOX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SECONDS;LEAK_SUPPRESSIONS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 5)
  endif()
  set(leak_options "")
  if(ARG_LEAK_SUPPRESSIONS)
    set(leak_options LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_LEAK_SUPPRESSIONS}:print_suppressions=0)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus_${name})
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name})
  set(dirs ${corpus})
  if(EXISTS ${seeds})
    list(APPEND dirs ${seeds})
  endif()
  add_test(NAME fuzz.${name}
    # The fuzz build compiles UBSan in recovering mode, which only prints its findings;
    # halt_on_error makes them fail the run like every other sanitizer report.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
            ${leak_options} ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DCORPUS=${corpus}
            "-DDIRS=${dirs}" -DSECONDS=${ARG_SECONDS}
            -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.cmake)
  set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz")
endfunction()
