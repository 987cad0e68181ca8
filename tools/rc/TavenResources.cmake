# Resource scripts in the build (tools/rc compiles them; syntax in tools/rc/README.md).
#
#   taven_add_resources(TARGET SCRIPT)
#     Embeds the script's resources in TARGET (a program or a shared library); they are
#     registered at start-up under the module's own instance handle.
#
#   taven_add_resource_library(NAME SCRIPT OUTPUT FILENAME)
#     A resource container file FILENAME (e.g. TAVENLL.ENG) in the flat
#     output folder, built by the target NAME and installed beside the program.
include_guard(GLOBAL)

function(taven_add_resources target script)
  get_filename_component(script_path ${script} ABSOLUTE)
  get_filename_component(stem ${script} NAME_WE)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_resources.cpp)
  get_target_property(type ${target} TYPE)
  set(kind)
  if(NOT type STREQUAL "EXECUTABLE")
    set(kind --library)
  endif()
  add_custom_command(
    OUTPUT ${source}
    COMMAND taven_rc ${script_path} --cpp ${source} ${kind} --depfile ${source}.d
    DEPENDS taven_rc ${script_path}
    DEPFILE ${source}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  # The custom command's rule belongs to this directory; a target of another directory
  # (the platform library's parts add to it from their own folders) reaches it through a
  # target of its own here.
  add_custom_target(${target}_${stem}_resources DEPENDS ${source})
  add_dependencies(${target} ${target}_${stem}_resources)
  target_sources(${target} PRIVATE ${source})
endfunction()

function(taven_add_resource_library name script)
  cmake_parse_arguments(R "" "OUTPUT" "" ${ARGN})
  if(NOT R_OUTPUT)
    message(FATAL_ERROR "taven_add_resource_library(${name} ...): OUTPUT FILENAME is required")
  endif()
  get_filename_component(script_path ${script} ABSOLUTE)
  set(file ${TAVEN_OUT}/${R_OUTPUT})
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.d)
  add_custom_command(
    OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVEN_OUT}
    COMMAND taven_rc ${script_path} -o ${file} --depfile ${depfile}
    DEPENDS taven_rc ${script_path}
    DEPFILE ${depfile}
    COMMENT "Compiling resource library ${R_OUTPUT}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${file})
  install(FILES ${file} DESTINATION .)
endfunction()
