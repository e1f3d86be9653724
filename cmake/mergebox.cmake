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

# Links `target` to `libs` (subsystem libraries whole) with the given scope
# and notes them as linked by the helpers below: mergebox_check_hand_links
# refuses every other link to a layer library.
function(mergebox_link target scope)
  mergebox_wrap_whole(wrapped ${ARGN})
  target_link_libraries(${target} ${scope} ${wrapped})
  set_property(GLOBAL APPEND PROPERTY MERGEBOX_HELPER_LINKS_OF_${target} ${ARGN})
endfunction()

# mergebox_static_package(PREFIX)
# After pkg_check_modules(PREFIX ... IMPORTED_TARGET ...): with
# MERGEBOX_STATIC_PACKAGES on, PkgConfig::PREFIX links the package's static
# archives, with the libraries they need themselves, instead of its shared
# libraries. Every shared library costs the program's start mapping and
# symbol look-ups, which a short run (a tiny update) feels. The C library's
# own parts (m, dl, pthread, rt) stay shared. A package without an archive
# stays shared, with a note.
function(mergebox_static_package prefix)
  if(NOT MERGEBOX_STATIC_PACKAGES OR NOT TARGET PkgConfig::${prefix})
    return()
  endif()
  set(archives "")
  foreach(lib ${${prefix}_STATIC_LIBRARIES})
    if(lib MATCHES "^(m|dl|pthread|rt|c)$")
      list(APPEND archives ${lib})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "MERGEBOX_ARCHIVE_${lib}" var)
    find_library(${var} NAMES lib${lib}.a HINTS ${${prefix}_STATIC_LIBRARY_DIRS})
    if(NOT ${var})
      message(STATUS "${prefix}: no static archive of ${lib}, the package links its shared libraries")
      return()
    endif()
    list(APPEND archives ${${var}})
  endforeach()
  if(archives)
    set_property(TARGET PkgConfig::${prefix} PROPERTY INTERFACE_LINK_LIBRARIES ${archives})
  endif()
endfunction()

# Removes from the list variable `var` every file that is, or is below, one
# of the given sub-paths of the current source folder.
function(mergebox_drop_paths var)
  set(kept "")
  foreach(file ${${var}})
    set(drop FALSE)
    foreach(sub ${ARGN})
      string(FIND "${file}" "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/" at)
      if(at EQUAL 0 OR file STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/${sub}")
        set(drop TRUE)
      endif()
    endforeach()
    if(NOT drop)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# The layer table -----------------------------------------------------------
# mergebox_layer(FOLDER [USES FOLDER...] [TESTS FOLDER...])
# One line of the layer table in the top CMakeLists.txt: the library (or
# program) built in FOLDER may use the libraries of the USES folders
# directly, and through them everything those may use. Lines come lowest
# first, so a line names only earlier ones. TESTS names the test folders
# when they are not tests/FOLDER; fuzz targets go to tests/fuzz/FOLDER.
# tools/check_includes.py reads the same lines and holds every #include to
# them.
set_property(GLOBAL PROPERTY MERGEBOX_LAYERS "")

function(mergebox_layer folder)
  cmake_parse_arguments(ARG "" "" "USES;TESTS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mergebox_layer(${folder}): unknown words ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_property(layers GLOBAL PROPERTY MERGEBOX_LAYERS)
  set(reach "")
  foreach(used ${ARG_USES})
    if(NOT used IN_LIST layers)
      message(FATAL_ERROR "mergebox_layer(${folder}) uses ${used}, which is not an earlier layer")
    endif()
    get_property(more GLOBAL PROPERTY MERGEBOX_REACH_${used})
    list(APPEND reach ${used} ${more})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  if(NOT ARG_TESTS)
    set(ARG_TESTS tests/${folder})
  endif()
  list(APPEND ARG_TESTS tests/fuzz/${folder})
  set_property(GLOBAL PROPERTY MERGEBOX_REACH_${folder} ${reach})
  set_property(GLOBAL PROPERTY MERGEBOX_TESTS_${folder} ${ARG_TESTS})
  set_property(GLOBAL APPEND PROPERTY MERGEBOX_LAYERS ${folder})
endfunction()

# Adds the folders of the layer table that exist, lowest first, then checks
# that each of their libraries and programs links only libraries its line
# lets it use.
function(mergebox_add_layers)
  get_property(layers GLOBAL PROPERTY MERGEBOX_LAYERS)
  foreach(folder ${layers})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
  get_property(targets GLOBAL PROPERTY MERGEBOX_LAYER_TARGETS)
  foreach(target ${targets})
    get_property(folder GLOBAL PROPERTY MERGEBOX_FOLDER_OF_${target})
    get_property(reach GLOBAL PROPERTY MERGEBOX_REACH_${folder})
    get_property(links GLOBAL PROPERTY MERGEBOX_LINKS_OF_${target})
    mergebox_check_links(${target} "${reach}" ${links})
  endforeach()
endfunction()

# The layer table's folder of the current source folder (fails when the
# folder has no line in the table).
function(mergebox_current_layer out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(layers GLOBAL PROPERTY MERGEBOX_LAYERS)
  if(NOT folder IN_LIST layers)
    message(FATAL_ERROR "${folder} has no line in the layer table of the top CMakeLists.txt")
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# Fails when one of the libraries is a layer library outside `allowed`
# (a list of layer folders); `who` names the linking target.
function(mergebox_check_links who allowed)
  foreach(lib ${ARGN})
    get_property(folder GLOBAL PROPERTY MERGEBOX_FOLDER_OF_${lib})
    if(folder AND NOT folder IN_LIST allowed)
      message(FATAL_ERROR "${who} may not link ${lib} (${folder}): the layer table does not let it use ${folder}")
    endif()
  endforeach()
endfunction()

# mergebox_library(NAME [DEPS lib...] [DIRS subdir...] [EXCLUDE subpath...])
# Builds one static library from every .cpp file of the current folder
# (and of the listed sub-folders), linked to the named lower libraries and
# outside packages. The folder must have a line in the layer table, and a
# lower library it links must be one the table lets it use. EXCLUDE names
# sub-paths (relative to the current folder) whose files the DIRS globs
# leave out, for sub-folders that form a library of their own.
function(mergebox_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;DIRS;EXCLUDE" ${ARGN})
  mergebox_current_layer(folder)
  set_property(GLOBAL APPEND PROPERTY MERGEBOX_LAYER_TARGETS ${name})
  set_property(GLOBAL PROPERTY MERGEBOX_FOLDER_OF_${name} ${folder})
  set_property(GLOBAL PROPERTY MERGEBOX_LINKS_OF_${name} ${ARG_DEPS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${ARG_DIRS})
    file(GLOB_RECURSE more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  mergebox_drop_paths(sources ${ARG_EXCLUDE})
  if(sources)
    add_library(${name} STATIC ${sources})
    mergebox_link(${name} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY MERGEBOX_SUBSYSTEMS ${name})
  else()
    # Headers only so far, or a library that only brings others.
    add_library(${name} INTERFACE)
    mergebox_link(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# mergebox_program(NAME SOURCES file... LIBS lib...)
# The program of the current folder, linked to libraries its line in the
# layer table lets it use. In a test folder (a benchmark, a fuzz target, a
# variant of the program for the tests) it may link what the tests of that
# folder's library may use.
function(mergebox_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(layers GLOBAL PROPERTY MERGEBOX_LAYERS)
  mergebox_tested_layer(tested)
  if(here IN_LIST layers OR NOT tested)
    mergebox_current_layer(folder)
    set_property(GLOBAL APPEND PROPERTY MERGEBOX_LAYER_TARGETS ${name})
    set_property(GLOBAL PROPERTY MERGEBOX_FOLDER_OF_${name} ${folder})
    set_property(GLOBAL PROPERTY MERGEBOX_LINKS_OF_${name} ${ARG_LIBS})
  else()
    get_property(reach GLOBAL PROPERTY MERGEBOX_REACH_${tested})
    mergebox_check_links(${name} "${tested};${reach}" ${ARG_LIBS})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  mergebox_link(${name} PRIVATE ${ARG_LIBS})
endfunction()

# The layer whose tests live in the current source folder (the longest
# TESTS folder that holds it), or "" when none does.
function(mergebox_tested_layer out)
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(layers GLOBAL PROPERTY MERGEBOX_LAYERS)
  set(best "")
  set(best_length 0)
  foreach(folder ${layers})
    get_property(tests GLOBAL PROPERTY MERGEBOX_TESTS_${folder})
    foreach(test ${tests})
      string(LENGTH "${test}" length)
      if((here STREQUAL test OR here MATCHES "^${test}/") AND length GREATER best_length)
        set(best ${folder})
        set(best_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Test code is compiled without optimisation when MERGEBOX_OPTIMIZE_TESTS is
# off: most of a test file's compile time is spent optimising test bodies
# that run once, while the libraries under test keep their optimisation.
function(mergebox_light_test_build target)
  if(NOT MERGEBOX_OPTIMIZE_TESTS)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# A test program's files are compiled MERGEBOX_UNITY_BATCH at a time, as one
# translation unit each (0: the whole program as one), when
# MERGEBOX_UNITY_TESTS is on: the test framework's headers and the templates
# the tests share are then compiled once per batch instead of once per file,
# which cuts the tests' compile time to about a third. So the files of one test
# program share one namespace: a helper in an anonymous namespace needs a name
# no other file of its program gives to a different helper.
function(mergebox_unity_test_build target)
  if(MERGEBOX_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MERGEBOX_UNITY_BATCH})
  endif()
endfunction()

# mergebox_test_library(NAME SOURCES file... [LIBS lib...] [OPTIMIZED])
# Test-support code shared by several test programs, linked to the
# libraries it calls (the subsystem libraries whole, as in the programs),
# which the tests of the current folder's library may use. OPTIMIZED
# compiles it like the libraries (code a benchmark times).
function(mergebox_test_library name)
  cmake_parse_arguments(ARG "OPTIMIZED" "" "SOURCES;LIBS" ${ARGN})
  mergebox_tested_layer(tested)
  if(tested)
    get_property(reach GLOBAL PROPERTY MERGEBOX_REACH_${tested})
    mergebox_check_links(${name} "${tested};${reach}" ${ARG_LIBS})
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  if(NOT ARG_OPTIMIZED)
    mergebox_light_test_build(${name})
  endif()
  mergebox_link(${name} PUBLIC ${ARG_LIBS} GTest::gmock GTest::gtest)
endfunction()

# mergebox_test(NAME LIBS lib... [EXCLUDE subpath...])
# One test executable per folder of tests/, from all its .cpp files
# (without the EXCLUDE sub-paths: folders with programs of their own, and
# support files built into a test-support library), registered with CTest
# test by test. LIBS may name the tested library, the libraries the layer
# table lets it use, and test-support libraries.
# Every test requires the fixture "checkout_unchanged" (tests/CMakeLists.txt):
# the checkout's state is recorded before the first and compared after the
# last.
function(mergebox_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  mergebox_drop_paths(sources ${ARG_EXCLUDE})
  if(NOT sources)
    return()
  endif()
  mergebox_tested_layer(tested)
  if(tested)
    get_property(reach GLOBAL PROPERTY MERGEBOX_REACH_${tested})
    mergebox_check_links(${name} "${tested};${reach}" ${ARG_LIBS})
  endif()
  # Test-support libraries go first: the subsystem libraries they link come
  # after them once, as a whole archive must.
  set(support "")
  set(layer_libs "")
  foreach(lib ${ARG_LIBS})
    get_property(folder GLOBAL PROPERTY MERGEBOX_FOLDER_OF_${lib})
    if(folder)
      list(APPEND layer_libs ${lib})
    else()
      list(APPEND support ${lib})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  mergebox_light_test_build(${name})
  mergebox_unity_test_build(${name})
  mergebox_link(${name} PRIVATE ${support} mergebox_test_support ${layer_libs} GTest::gmock GTest::gtest_main)
  mergebox_register_gtest(${name}
    PROPERTIES ENVIRONMENT "MERGEBOX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               FIXTURES_REQUIRED checkout_unchanged)
endfunction()

# mergebox_register_gtest(TARGET [PREFIX text] [PROPERTIES prop value...])
# Registers a GoogleTest program with CTest, run in its build folder: as one
# test named after the program (the default: a process per program keeps a
# clean two-core run within its time), or with MERGEBOX_TEST_EACH_CASE as one
# test per case, named PREFIX<Suite>.<Case>, each in a process of its own.
function(mergebox_register_gtest target)
  cmake_parse_arguments(ARG "" "PREFIX" "PROPERTIES" ${ARGN})
  if(MERGEBOX_TEST_EACH_CASE)
    gtest_discover_tests(${target}
      TEST_PREFIX "${ARG_PREFIX}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ${ARG_PROPERTIES})
  else()
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(ARG_PROPERTIES)
      set_tests_properties(${target} PROPERTIES ${ARG_PROPERTIES})
    endif()
  endif()
endfunction()

# Refuses, at the end of the configure step, every link to a layer library
# that did not come through mergebox_library, mergebox_program, mergebox_test
# or mergebox_test_library, which check it against the layer table: a
# hand-written target_link_libraries (plain or in a generator expression
# such as $<LINK_LIBRARY:WHOLE_ARCHIVE,lib>) would pass by the table.
function(mergebox_check_hand_links)
  get_property(layer_targets GLOBAL PROPERTY MERGEBOX_LAYER_TARGETS)
  set(folders ${PROJECT_SOURCE_DIR})
  set(problems "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_property(by_helpers GLOBAL PROPERTY MERGEBOX_HELPER_LINKS_OF_${target})
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      # Every word of the entries, generator expressions taken apart.
      string(REGEX REPLACE "[$<>,:]" ";" words "${links};${interface_links}")
      foreach(word ${words})
        if(word IN_LIST layer_targets AND NOT word IN_LIST by_helpers)
          get_property(folder_of GLOBAL PROPERTY MERGEBOX_FOLDER_OF_${word})
          if(folder_of)
            list(APPEND problems "${target} links ${word} (${folder_of}) by hand")
          endif()
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(problems)
    list(REMOVE_DUPLICATES problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "A link to a layer library goes through mergebox_library, mergebox_program or "
                        "mergebox_test, which hold it to the layer table in CMakeLists.txt:\n  ${text}")
  endif()
endfunction()
