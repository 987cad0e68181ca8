set(TAVEN_TESTING_LIBRARIES ${CMAKE_BINARY_DIR}/testlib)

# taven_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A GoogleTest executable whose cases ctest sees one by one; TAVEN_OUT names the flat
# build output (the program, its libraries and language files).
function(taven_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY TAVEN_TESTS ${name})
  # NO_PRETTY_VALUES: a case is named by its suite's name generator, never by the bytes
  # of its parameter. A case that calls GTEST_SKIP counts as skipped, not passed (the
  # discovery marks every case so); .ci/check-skips fails CI on the skips it must not have.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "TAVEN_OUT=${TAVEN_OUT}")
endfunction()

# taven_testing_library(TARGET)
# A shared library hides everything but its marked interface. Tests that reach its insides
# link TARGET_testing instead: the same sources with every name visible; a shared copy
# keeps the file name, in a folder of its own, so the library finds itself by name as
# before. A copy links the copies of what TARGET links, so a test process holds one window
# system. Call it after the last source is added to TARGET and after the copies of the
# libraries it links.
function(taven_testing_library target)
  set(copy ${target}_testing)
  get_target_property(type ${target} TYPE)
  get_target_property(sources ${target} SOURCES)
  if(type STREQUAL "SHARED_LIBRARY")
    add_library(${copy} SHARED ${sources})
  else()
    add_library(${copy} STATIC ${sources})
  endif()
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                   INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libraries ${target} ${property})
    if(NOT libraries)
      continue()
    endif()
    set(mapped)
    foreach(library IN LISTS libraries)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" name "${library}")
      if(TARGET ${name}_testing)
        string(REPLACE "${name}" "${name}_testing" library "${library}")
      endif()
      list(APPEND mapped "${library}")
    endforeach()
    set_property(TARGET ${copy} PROPERTY ${property} "${mapped}")
  endforeach()
  get_target_property(depends ${target} MANUALLY_ADDED_DEPENDENCIES)
  if(depends)
    add_dependencies(${copy} ${depends})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    set_target_properties(${copy} PROPERTIES
      OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${TAVEN_TESTING_LIBRARIES})
  endif()
endfunction()

# Every library in what TARGET links, and what they link, into the variable OUT.
function(taven_linked_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(properties INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property IN LISTS properties)
      get_target_property(libraries ${t} ${property})
      foreach(library IN LISTS libraries)
        string(REGEX REPLACE "^\\$<(LINK_ONLY|TARGET_FILE):(.*)>$" "\\2" library "${library}")
        list(APPEND todo ${library})
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A test that links a shared testing copy runs with the copies' folder first in its search
# path, so it loads the copy of every library that has one (also when the test is run to
# list its cases, right after its link). It must link that copy too, or nothing orders it
# after the copy's link and a parallel build runs it on a half-written file. Called once
# every test is added.
function(taven_check_test_links)
  get_property(tests GLOBAL PROPERTY TAVEN_TESTS)
  foreach(test IN LISTS tests)
    taven_linked_closure(${test} linked)
    set(copies FALSE)
    foreach(t IN LISTS linked)
      get_target_property(type ${t} TYPE)
      if(t MATCHES "_testing$" AND type STREQUAL "SHARED_LIBRARY")
        set(copies TRUE)
      endif()
    endforeach()
    if(NOT copies)
      continue()
    endif()
    foreach(t IN LISTS linked)
      if(TARGET ${t}_testing AND NOT ${t}_testing IN_LIST linked)
        get_target_property(type ${t}_testing TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
          message(FATAL_ERROR "${test} links ${t} beside testing copies: give what links ${t} "
                              "a testing copy (taven_testing_library) so the test links ${t}_testing")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# Hidden unless marked: the library's export macro names its interface.
function(taven_hide_insides)
  set_target_properties(${ARGN} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
