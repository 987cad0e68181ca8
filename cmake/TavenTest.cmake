set(TAVEN_TESTING_LIBRARIES ${CMAKE_BINARY_DIR}/testlib)

# taven_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A GoogleTest executable whose cases ctest sees one by one; TAVEN_OUT names the flat
# build output (the program, its libraries and language files).
function(taven_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # NO_PRETTY_VALUES: a case is named by its suite's name generator, never by the bytes
  # of its parameter.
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

# Hidden unless marked: the library's export macro names its interface.
function(taven_hide_insides)
  set_target_properties(${ARGN} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
