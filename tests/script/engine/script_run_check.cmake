# Runs build/tools/script_run on the fixtures in tests/fixtures/script_run
# (cmake -DRUNNER=... -P script_run_check.cmake, from tests/fixtures).
function(expect_run expected_rc expected_out expected_err)
  execute_process(COMMAND ${RUNNER} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL expected_rc OR NOT out STREQUAL expected_out OR NOT err STREQUAL expected_err)
    message(FATAL_ERROR "script_run ${ARGN}:\n exit ${rc} (want ${expected_rc})\n"
                        " stdout [${out}] (want [${expected_out}])\n stderr [${err}] (want [${expected_err}])")
  endif()
endfunction()

expect_run(0 "hello 42\n" "" script_run/hello.lua)
expect_run(0 "x+y+2" "" script_run/args.lua x y)
expect_run(0 "49 ff\n" "" script_run/modules.lua 7)
expect_run(1 "" "script_run/raise.lua:2: broken after 1\n" script_run/raise.lua)
expect_run(1 "" "cannot open script_run/none.lua: (unsupported)\n" script_run/none.lua)
