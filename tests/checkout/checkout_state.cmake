# Records or compares the checkout's `git status --porcelain`, so that the
# test run shows it leaves the source tree as it found it.
#   cmake -DSOURCE_DIR=<tree> -DSTATE_FILE=<file> -DMODE=record|compare -P checkout_state.cmake
# Outside a git work tree (a source archive) or without git there is
# nothing to compare, and both modes pass.
find_program(GIT git)
set(status "no git work tree")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=all
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_QUIET)
  if(result EQUAL 0)
    set(status "${output}")
  endif()
endif()

if(MODE STREQUAL "record")
  file(WRITE ${STATE_FILE} "${status}")
elseif(MODE STREQUAL "compare")
  if(NOT EXISTS ${STATE_FILE})
    message(FATAL_ERROR "no recorded state: the recording test did not run")
  endif()
  file(READ ${STATE_FILE} before)
  if(NOT before STREQUAL status)
    message(FATAL_ERROR "the tests changed the checkout.\nBefore:\n${before}\nAfter:\n${status}")
  endif()
else()
  message(FATAL_ERROR "MODE must be record or compare")
endif()
