# librsync for the Windows build: the DLL, its import library and headers
# that scripts/windows-librsync.sh builds once per machine, in a cache of
# its own beside the static libraries' (so neither invalidates the other).
# The DLL is copied into the build's bin/ before anything links it, so
# Launcher.exe, orlix-invoke.exe, orlix-publish.exe and the tests find it
# beside them; the installer carries it with its licence.
set(ORLIX_WINDOWS_LIBRSYNC "" CACHE PATH "Prefix of librsync for Windows (scripts/windows-librsync.sh prints it)")
if(NOT ORLIX_WINDOWS_LIBRSYNC)
  message(STATUS "librsync for Windows: running scripts/windows-librsync.sh")
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-librsync.sh
    OUTPUT_VARIABLE librsync_output RESULT_VARIABLE librsync_status)
  if(NOT librsync_status EQUAL 0)
    message(FATAL_ERROR "scripts/windows-librsync.sh failed; set ORLIX_WINDOWS_LIBRSYNC to a prefix it built")
  endif()
  string(STRIP "${librsync_output}" librsync_output)
  string(REGEX REPLACE ".*\n" "" librsync_prefix "${librsync_output}")
  set(ORLIX_WINDOWS_LIBRSYNC "${librsync_prefix}" CACHE PATH
      "Prefix of librsync for Windows (scripts/windows-librsync.sh prints it)" FORCE)
endif()
set(ORLIX_LIBRSYNC_DLL "${ORLIX_WINDOWS_LIBRSYNC}/bin/librsync.dll")
set(ORLIX_LIBRSYNC_NOTICE "${ORLIX_WINDOWS_LIBRSYNC}/COPYING")
if(NOT EXISTS "${ORLIX_LIBRSYNC_DLL}" OR NOT EXISTS "${ORLIX_WINDOWS_LIBRSYNC}/lib/librsync.dll.a")
  message(FATAL_ERROR "ORLIX_WINDOWS_LIBRSYNC=${ORLIX_WINDOWS_LIBRSYNC} is not a prefix of scripts/windows-librsync.sh")
endif()
message(STATUS "librsync for Windows: ${ORLIX_WINDOWS_LIBRSYNC}")

add_library(orlix_librsync SHARED IMPORTED GLOBAL)
set_target_properties(orlix_librsync PROPERTIES
  IMPORTED_LOCATION "${ORLIX_LIBRSYNC_DLL}"
  IMPORTED_IMPLIB "${ORLIX_WINDOWS_LIBRSYNC}/lib/librsync.dll.a"
  INTERFACE_INCLUDE_DIRECTORIES "${ORLIX_WINDOWS_LIBRSYNC}/include")

set(librsync_in_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/librsync.dll)
add_custom_command(OUTPUT ${librsync_in_bin}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORLIX_LIBRSYNC_DLL} ${librsync_in_bin}
  DEPENDS ${ORLIX_LIBRSYNC_DLL}
  COMMENT "Placing librsync.dll beside the programs"
  VERBATIM)
add_custom_target(orlix_librsync_dll DEPENDS ${librsync_in_bin})
