# librsync for the Windows build: the DLL, its import library and headers
# that scripts/windows-librsync.sh builds once per machine, in a cache of
# its own beside the static libraries' (so neither invalidates the other).
# The DLL is copied into the build's bin/ before anything links it, so
# Launcher.exe, orlix-invoke.exe, orlix-publish.exe and the tests find it
# beside them; the installer carries it with its licence.
include(${CMAKE_CURRENT_LIST_DIR}/windows_prefix.cmake)
orlix_windows_prefix(ORLIX_WINDOWS_LIBRSYNC scripts/windows-librsync.sh "librsync for Windows"
                     "librsync for Windows" bin/librsync.dll lib/librsync.dll.a)
# Cache entries: the installer's rules (cmake/windows_installer.cmake) read them
# from the top directory.
set(ORLIX_LIBRSYNC_DLL "${ORLIX_WINDOWS_LIBRSYNC}/bin/librsync.dll" CACHE INTERNAL "librsync.dll the programs load")

# The notice the installer puts beside the DLL: Debian's copyright record
# (who holds it, under which licence, where the source is) and the licence's
# whole text, with Windows line ends.
set(ORLIX_LIBRSYNC_NOTICE ${CMAKE_BINARY_DIR}/librsync-LICENSE.txt CACHE INTERNAL "librsync's notice")
file(READ "${ORLIX_WINDOWS_LIBRSYNC}/copyright" librsync_copyright)
file(READ "${ORLIX_WINDOWS_LIBRSYNC}/COPYING" librsync_licence)
string(CONCAT librsync_notice
  "Orlix Launcher ships librsync.dll, built unchanged from Debian's source package of librsync\n"
  "with Debian's patches, as a library of its own. You may replace it with another build of\n"
  "the same library version.\n\n" "${librsync_copyright}" "\n" "${librsync_licence}")
string(REPLACE "\r\n" "\n" librsync_notice "${librsync_notice}")
string(REPLACE "\n" "\r\n" librsync_notice "${librsync_notice}")
file(WRITE ${ORLIX_LIBRSYNC_NOTICE}.new "${librsync_notice}")
file(COPY_FILE ${ORLIX_LIBRSYNC_NOTICE}.new ${ORLIX_LIBRSYNC_NOTICE} ONLY_IF_DIFFERENT)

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
