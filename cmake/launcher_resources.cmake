# orlix_launcher_resources(<target>): the Windows resources of the launcher
# executable (icon, manifest, version information from ORLIX_VERSION).
function(orlix_launcher_resources target)
  # The version resource holds four numbers: major, minor, patch and 0; a
  # pre-release or build suffix shows only in the version texts.
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" numbers "${ORLIX_VERSION}")
  if(NOT numbers)
    message(FATAL_ERROR "ORLIX_VERSION \"${ORLIX_VERSION}\" does not start with major.minor.patch")
  endif()
  set(ORLIX_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
  set(resources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/resources/windows)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${resources}/launcher.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres finds the icon and the manifest through the include path.
  set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_OPTIONS "-I${resources}")
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${resources}/orlix.ico ${resources}/launcher.manifest)
endfunction()
