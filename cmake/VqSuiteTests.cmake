# Run after a test program is built: lists its GoogleTest suites and writes a ctest file
# that registers one test per suite, named <PREFIX><Suite>. One process per suite rather
# than per case: a test program's start (loading, relocations, the sanitizers' set-up)
# costs about a second, more than most suites' cases together.
# Variables: EXE (the program), PREFIX, OUT (the file written), WORKDIR.
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${rc}):\n${listing}${errors}")
endif()
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a full stop; its
  # cases follow, indented.
  if(line MATCHES "^([^ #]+)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${PREFIX}${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES WORKING_DIRECTORY "
      "[==[${WORKDIR}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
