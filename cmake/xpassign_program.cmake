# How a program of this project is installed, and how optional parts are switched.
include_guard(GLOBAL)
include(GNUInstallDirs)

# A switch NAME with the values AUTO (the default), ON and OFF (or any of CMake's spellings of
# true and false) for a part that needs PACKAGE. Sets OUT_VAR to ON when the part is to be built:
# AUTO builds it when PACKAGE is found, ON always (a missing PACKAGE is then an error).
function(xpassign_switch name package doc out_var)
  set(${name} AUTO CACHE STRING "${doc}: AUTO (when ${package} is found), ON or OFF")
  set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${${name}}" value)
  if(value STREQUAL "AUTO")
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      message(STATUS "${package} not found: ${doc} are not built (${name}=ON requires them)")
    endif()
    set(${out_var} ${${package}_FOUND} PARENT_SCOPE)
  elseif(${name})
    set(${out_var} ON PARENT_SCOPE)
  else()
    set(${out_var} OFF PARENT_SCOPE)
  endif()
endfunction()

# Installs the program TARGET into bin and its manual page into share/man/man1. The page is
# docs/man/TARGET.1 with @PROJECT_VERSION@ filled in; a program without such a page gets one made
# from its --help text when it is built.
function(xpassign_add_program target)
  get_property(done GLOBAL PROPERTY xpassign_programs)
  if(target IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY xpassign_programs ${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${target}.1)
  if(EXISTS ${source})
    configure_file(${source} ${page} @ONLY)
  else()
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
              -DVERSION=${PROJECT_VERSION} -DPAGE=${page}
              -P ${PROJECT_SOURCE_DIR}/cmake/man_from_help.cmake
      DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/man_from_help.cmake
      VERBATIM)
    add_custom_target(${target}-man ALL DEPENDS ${page})
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# Every executable named xpassign* defined in DIR or below it that was not installed yet is
# installed by xpassign_add_program, so that a new program is never left out of the package.
function(xpassign_add_all_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "^xpassign")
      xpassign_add_program(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    xpassign_add_all_programs(${subdir})
  endforeach()
endfunction()
