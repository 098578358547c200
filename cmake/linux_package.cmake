# The Linux package of the launcher: a .deb built by CPack holding only the
# launcher (/usr/bin/orlix-launcher), its desktop entry and its hicolor icons.
# Its runtime libraries are Debian's, declared as dependencies (dpkg-shlibdeps)
# rather than carried. Build it with `cmake --build build --target linux-package`;
# it lands in build/Orlix-Launcher-<ORLIX_VERSION>-<architecture>.deb.

include(${CMAKE_CURRENT_LIST_DIR}/debian_version.cmake)
orlix_debian_version("${ORLIX_VERSION}" orlix_debian_version)

# Everything the package holds is in this component; install rules of anything
# else (tests, tools, the googletest sources) stay out of it.
set(package_component launcher)
set(icon_sizes 16 24 32 48 64 128 256)

install(TARGETS Launcher RUNTIME DESTINATION bin COMPONENT ${package_component})
# install(TARGETS) cannot rename, and only it strips (CPACK_STRIP_FILES): the
# stripped file takes its packaged name afterwards.
install(CODE [[
  set(bin_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(RENAME "${bin_dir}/Launcher" "${bin_dir}/orlix-launcher")
]] COMPONENT ${package_component})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/com.orlix.launcher.desktop
        DESTINATION share/applications COMPONENT ${package_component})
foreach(size IN LISTS icon_sizes)
  install(FILES ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/orlix-launcher.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT ${package_component})
endforeach()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE orlix_deb_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE dpkg_failed ERROR_QUIET)
if(dpkg_failed OR orlix_deb_architecture STREQUAL "")
  set(orlix_deb_architecture amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${package_component};/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_NAME orlix-launcher)
set(CPACK_PACKAGE_VENDOR Orlix)
set(CPACK_PACKAGE_VERSION "${ORLIX_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "Orlix-Launcher-${ORLIX_VERSION}-${orlix_deb_architecture}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Launcher of the game Orlix")
set(CPACK_PACKAGE_DESCRIPTION
    "Signs the player in, shows the game's news, installs and updates the game, starts it and keeps itself current.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}.deb")
set(CPACK_DEBIAN_PACKAGE_NAME orlix-launcher)
set(CPACK_DEBIAN_PACKAGE_VERSION "${orlix_debian_version}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${orlix_deb_architecture}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orlix launcher developers <launcher@orlix.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Secret Service the session store talks to over D-Bus; no library names it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)

# Builds the launcher, then packages it (the `package` target would build every
# target first).
add_custom_target(linux-package
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS Launcher
  COMMENT "Packaging the launcher (${CPACK_DEBIAN_FILE_NAME})"
  VERBATIM)
