# Helpers shared by the subsystem folders.

# The subsystem libraries are linked whole: the static registration objects
# of services and hooks sit in files that nothing else references, and a
# plain static link would drop them. Other libraries link as usual.
set_property(GLOBAL PROPERTY MERGEBOX_SUBSYSTEMS "")

function(mergebox_wrap_whole out)
  get_property(subsystems GLOBAL PROPERTY MERGEBOX_SUBSYSTEMS)
  set(result "")
  foreach(lib ${ARGN})
    if(lib IN_LIST subsystems)
      list(APPEND result "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    else()
      list(APPEND result ${lib})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Removes from the list variable `var` every file below one of the given
# sub-paths of the current source folder.
function(mergebox_drop_paths var)
  set(kept "")
  foreach(file ${${var}})
    set(drop FALSE)
    foreach(sub ${ARGN})
      string(FIND "${file}" "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/" at)
      if(at EQUAL 0)
        set(drop TRUE)
      endif()
    endforeach()
    if(NOT drop)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# mergebox_library(NAME [DEPS lib...] [DIRS subdir...] [EXCLUDE subpath...])
# Builds one static library from every .cpp file of the current folder
# (and of the listed sub-folders), linked to the named lower libraries.
# EXCLUDE names sub-paths (relative to the current folder) whose files the
# DIRS globs leave out, for sub-folders that form a library of their own.
function(mergebox_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;DIRS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${ARG_DIRS})
    file(GLOB_RECURSE more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  mergebox_drop_paths(sources ${ARG_EXCLUDE})
  mergebox_wrap_whole(deps ${ARG_DEPS})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${deps})
    set_property(GLOBAL APPEND PROPERTY MERGEBOX_SUBSYSTEMS ${name})
  else()
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
endfunction()

# mergebox_test(NAME LIBS lib... [EXCLUDE subpath...])
# One test executable per folder of tests/, from all its .cpp files
# (without those below the EXCLUDE sub-paths, which have programs of their
# own), registered with CTest test by test. Every test requires the
# fixture "checkout_unchanged" (tests/CMakeLists.txt): the checkout's state
# is recorded before the first and compared after the last.
function(mergebox_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  mergebox_drop_paths(sources ${ARG_EXCLUDE})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  mergebox_wrap_whole(libs ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${libs} mergebox_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "MERGEBOX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               FIXTURES_REQUIRED checkout_unchanged)
endfunction()
