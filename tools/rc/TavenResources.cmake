# Resource scripts in the build (tools/rc compiles them; syntax in tools/rc/README.md).
#
#   taven_add_resources(TARGET SCRIPT [INCLUDE_DIRS DIR...])
#     Embeds the script's resources in TARGET (a program or a shared library); they are
#     registered at start-up under the module's own instance handle.
#
#   taven_add_resource_library(NAME SCRIPT OUTPUT FILENAME [INCLUDE_DIRS DIR...])
#     A resource container file FILENAME (e.g. TAVENLL.ENG) in the flat
#     output folder, built by the target NAME and installed beside the program.
#
#   INCLUDE_DIRS: the folders the script's #include lines may read from (taven_rc -I).
include_guard(GLOBAL)

# The -I arguments for the folders given.
function(_taven_rc_include_args out)
  set(args)
  foreach(dir ${ARGN})
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND args -I ${dir})
  endforeach()
  set(${out} ${args} PARENT_SCOPE)
endfunction()

function(taven_add_resources target script)
  cmake_parse_arguments(R "" "" "INCLUDE_DIRS" ${ARGN})
  _taven_rc_include_args(includes ${R_INCLUDE_DIRS})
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
    COMMAND taven_rc ${script_path} --cpp ${source} ${kind} ${includes} --depfile ${source}.d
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
  cmake_parse_arguments(R "" "OUTPUT" "INCLUDE_DIRS" ${ARGN})
  _taven_rc_include_args(includes ${R_INCLUDE_DIRS})
  if(NOT R_OUTPUT)
    message(FATAL_ERROR "taven_add_resource_library(${name} ...): OUTPUT FILENAME is required")
  endif()
  get_filename_component(script_path ${script} ABSOLUTE)
  set(file ${TAVEN_OUT}/${R_OUTPUT})
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.d)
  add_custom_command(
    OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVEN_OUT}
    COMMAND taven_rc ${script_path} -o ${file} ${includes} --depfile ${depfile}
    DEPENDS taven_rc ${script_path}
    DEPFILE ${depfile}
    COMMENT "Compiling resource library ${R_OUTPUT}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${file})
  install(FILES ${file} DESTINATION .)
endfunction()
