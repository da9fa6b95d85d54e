# Registers a GoogleTest program's cases with ctest, one process per suite.
#
# Included by ctest (through the include file kx_discover_suites writes) when
# the program is newer than the list made from it: the program lists its
# cases, and this writes, for each suite,
#   - a test "<prefix><Suite>" that runs the whole suite in one process
#     (tests/support/suiterun.py) and keeps each case's result and output,
#     with the fixture "kxsuite:<prefix><Suite>";
#   - a test "<prefix><Suite>.<Case>" for each case, named as
#     gtest_discover_tests names it, that requires that fixture and reports
#     the case's kept result and output (tests/support/caseresult.sh).
# So `ctest -R '^gcode\.'`, a suite's name or one case's full name select
# what they did with a process per case: ctest adds the suite's run to any
# case it selects. The names of a case are made here exactly as CMake's
# GoogleTestAddTests.cmake makes them (pretty values and type parameters).

# ctest reads this with the policies of old CMake versions; "@name@" is
# expanded only where string(CONFIGURE) asks for it.
cmake_policy(VERSION 3.25)

function(kx_suite_tests_quote out)
  set(args "")
  foreach(arg IN LISTS ARGN)
    if(arg MATCHES "[^-./:a-zA-Z0-9_=]")
      string(APPEND args " [==[${arg}]==]")
    else()
      string(APPEND args " ${arg}")
    endif()
  endforeach()
  set(${out} "${args}" PARENT_SCOPE)
endfunction()

# kx_suite_tests_escape(<out> <placeholder out> <text> <bracket> <stem>)
#   <text> with every <bracket> replaced by a placeholder that the text does
#   not hold (<stem> and underscores); the placeholder is empty when the text
#   holds no <bracket>.
function(kx_suite_tests_escape out placeholder_out text bracket stem)
  set(placeholder "")
  if(text MATCHES "\\${bracket}")
    set(placeholder "${stem}")
    while(text MATCHES "${placeholder}")
      string(APPEND placeholder "_")
    endwhile()
    string(REPLACE "${bracket}" "${placeholder}" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
  set(${placeholder_out} "${placeholder}" PARENT_SCOPE)
endfunction()

# kx_suite_tests_write(EXECUTABLE <file> [EXECUTOR <cmd...>] WORKING_DIR <dir>
#   PREFIX <prefix> CTEST_FILE <file> RESULTS <dir> PYTHON <python>
#   RUNNER <suiterun.py> REPORTER <caseresult.sh> CASE_TIMEOUT <s>
#   DISCOVERY_TIMEOUT <s> ENVIRONMENT <var=value;...>)
function(kx_suite_tests_write)
  cmake_parse_arguments(PARSE_ARGV 0 KXS ""
      "EXECUTABLE;EXECUTOR;WORKING_DIR;PREFIX;CTEST_FILE;RESULTS;PYTHON;RUNNER;REPORTER;CASE_TIMEOUT;DISCOVERY_TIMEOUT;ENVIRONMENT"
      "")
  if(NOT EXISTS "${KXS_EXECUTABLE}")
    message(FATAL_ERROR "Test program ${KXS_EXECUTABLE} does not exist")
  endif()
  execute_process(
    COMMAND ${KXS_EXECUTOR} "${KXS_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${KXS_WORKING_DIR}"
    TIMEOUT ${KXS_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${KXS_EXECUTOR} ${KXS_EXECUTABLE} failed (${result}):\n${output}${errors}")
  endif()

  # The list in CMake's own way: square brackets and semicolons escaped so
  # that the lines are list items.
  kx_suite_tests_escape(output open_sb "${output}" "[" "__osb")
  kx_suite_tests_escape(output close_sb "${output}" "]" "__csb")
  string(REPLACE [[;]] [[\;]] output "${output}")
  string(REPLACE "\n" ";" output "${output}")

  # Suites in listing order; for each, its raw case names and ctest names.
  set(suites "")
  set(suite "")
  set(suite_index -1)
  foreach(line IN LISTS output)
    if(line MATCHES "gtest_main\\.cc" OR line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^  ")
      string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
      if(line MATCHES "#")
        string(REGEX REPLACE "/.*" "" pretty_suite "${line}")
        string(REGEX REPLACE ".*/[0-9]+[ .#]+TypeParam = (.*)" "\\1" type_parameter "${line}")
        set(template "@KXS_PREFIX@@pretty_suite@.@pretty_test@<@type_parameter@>")
      else()
        set(pretty_suite "${suite}")
        set(template "@KXS_PREFIX@@pretty_suite@.@pretty_test@")
      endif()
      string(REGEX REPLACE "^DISABLED_" "" pretty_suite "${pretty_suite}")
      math(EXPR suite_index "${suite_index} + 1")
      list(APPEND suites ${suite_index})
      set(suite_${suite_index}_name "${suite}")
      set(suite_${suite_index}_cases "")
      set(suite_${suite_index}_count 0)
    else()
      string(STRIP "${line}" test)
      if(test MATCHES "#")
        string(REGEX REPLACE "/[0-9]+[ #]+GetParam\\(\\) = " "/" pretty_test "${test}")
      else()
        string(REGEX REPLACE " +#.*" "" pretty_test "${test}")
      endif()
      string(REGEX REPLACE "^DISABLED_" "" pretty_test "${pretty_test}")
      string(REGEX REPLACE " +#.*" "" test "${test}")
      string(CONFIGURE "${template}" testname)
      if(open_sb)
        string(REPLACE "${open_sb}" "[" testname "${testname}")
        string(REPLACE "${open_sb}" "[" test "${test}")
      endif()
      if(close_sb)
        string(REPLACE "${close_sb}" "]" testname "${testname}")
        string(REPLACE "${close_sb}" "]" test "${test}")
      endif()
      set(i ${suite_${suite_index}_count})
      set(suite_${suite_index}_raw_${i} "${suite}.${test}")
      set(suite_${suite_index}_test_${i} "${testname}")
      if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
        set(suite_${suite_index}_disabled_${i} TRUE)
      else()
        set(suite_${suite_index}_disabled_${i} FALSE)
      endif()
      math(EXPR suite_${suite_index}_count "${i} + 1")
    endif()
  endforeach()

  set(script "")
  foreach(s IN LISTS suites)
    set(name "${suite_${s}_name}")
    if(open_sb)
      string(REPLACE "${open_sb}" "[" name "${name}")
    endif()
    if(close_sb)
      string(REPLACE "${close_sb}" "]" name "${name}")
    endif()
    set(runner_name "${KXS_PREFIX}${name}")
    set(fixture "kxsuite:${runner_name}")
    set(results "${KXS_RESULTS}/${s}")
    math(EXPR last "${suite_${s}_count} - 1")
    set(runnable "")
    set(enabled 0)
    foreach(i RANGE ${last})
      if(NOT suite_${s}_disabled_${i})
        list(APPEND runnable "${i}=${suite_${s}_raw_${i}}")
        math(EXPR enabled "${enabled} + 1")
      endif()
    endforeach()
    # The suite's run bounds each case itself; ctest's bound is the last guard.
    math(EXPR suite_timeout "${KXS_CASE_TIMEOUT} * (${enabled} + 1)")
    set(executor "")
    if(KXS_EXECUTOR)
      set(executor "--executor=${KXS_EXECUTOR}")
    endif()
    kx_suite_tests_quote(runner_args ${KXS_PYTHON} ${KXS_RUNNER}
        --results ${results} --case-timeout ${KXS_CASE_TIMEOUT}
        ${executor} --suite ${name} ${KXS_EXECUTABLE} ${runnable})
    string(APPEND script
        "add_test([==[${runner_name}]==]${runner_args})\n"
        "set_tests_properties([==[${runner_name}]==] PROPERTIES WORKING_DIRECTORY [==[${KXS_WORKING_DIR}]==]"
        " ENVIRONMENT [==[${KXS_ENVIRONMENT}]==]"
        " FIXTURES_SETUP [==[${fixture}]==] TIMEOUT ${suite_timeout})\n")
    foreach(i RANGE ${last})
      set(testname "${suite_${s}_test_${i}}")
      string(APPEND script
          "add_test([==[${testname}]==] /bin/sh ${KXS_REPORTER} [==[${results}/${i}]==] [==[${suite_${s}_raw_${i}}]==] [==[${runner_name}]==])\n"
          "set_tests_properties([==[${testname}]==] PROPERTIES FIXTURES_REQUIRED [==[${fixture}]==]"
          " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT 60)\n")
      if(suite_${s}_disabled_${i})
        string(APPEND script "set_tests_properties([==[${testname}]==] PROPERTIES DISABLED TRUE)\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE "${KXS_CTEST_FILE}" "${script}")
endfunction()
