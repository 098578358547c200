# The Linux package of the launcher: a .deb built by CPack holding only the
# launcher (/usr/bin/orlix-launcher), its desktop entry, its hicolor icons,
# its AppStream metainfo and what Debian wants of every package (copyright,
# changelog, manual page, and the lintian overrides that explain what lintian
# reports but is meant so).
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
# The compilers' version notes (.comment) are of no use in a package either.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/orlix-launcher\" COMMAND_ERROR_IS_FATAL ANY)
  endif()
" COMPONENT ${package_component})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/com.orlix.launcher.desktop
        DESTINATION share/applications COMPONENT ${package_component})
set(package_sources ${CMAKE_SOURCE_DIR}/packaging/linux)
set(package_docs ${CMAKE_BINARY_DIR}/debian-docs)
install(FILES ${package_sources}/copyright ${package_docs}/changelog.gz
        DESTINATION share/doc/orlix-launcher COMPONENT ${package_component})
install(FILES ${package_docs}/orlix-launcher.1.gz DESTINATION share/man/man1 COMPONENT ${package_component})
install(FILES ${package_docs}/com.orlix.launcher.metainfo.xml DESTINATION share/metainfo
        COMPONENT ${package_component})
install(FILES ${package_sources}/lintian-overrides DESTINATION share/lintian/overrides
        RENAME orlix-launcher COMPONENT ${package_component})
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
# Debian wraps nothing: the long description's lines stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Signs the player in with an Orlix account, shows the game's news,
installs the game and keeps it up to date, and starts it.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}.deb")
set(CPACK_DEBIAN_PACKAGE_NAME orlix-launcher)
set(CPACK_DEBIAN_PACKAGE_VERSION "${orlix_debian_version}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${orlix_deb_architecture}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orlix launcher developers <launcher@orlix.invalid>")
# Not games: Debian keeps that section for games, installed under /usr/games;
# the launcher is a network client that fetches one.
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Secret Service the session store talks to over D-Bus; no library names it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)

# The changelog (with this version's entry), the manual page, both compressed,
# and the metainfo naming this version.
set(package_doc_outputs ${package_docs}/changelog.gz ${package_docs}/orlix-launcher.1.gz
    ${package_docs}/com.orlix.launcher.metainfo.xml)
add_custom_command(
  OUTPUT ${package_doc_outputs}
  COMMAND ${CMAKE_COMMAND} -DVERSION=${ORLIX_VERSION} -DDEBIAN_VERSION=${orlix_debian_version}
          "-DMAINTAINER=${CPACK_DEBIAN_PACKAGE_MAINTAINER}" -DSOURCE_DIR=${package_sources}
          -DOUTPUT_DIR=${package_docs} -P ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake ${package_sources}/changelog
          ${package_sources}/orlix-launcher.1 ${package_sources}/com.orlix.launcher.metainfo.xml
  COMMENT "Writing the package's changelog, manual page and metainfo"
  VERBATIM)
add_custom_target(linux-package-docs DEPENDS ${package_doc_outputs})

# Builds the launcher, then packages it (the `package` target would build every
# target first).
add_custom_target(linux-package
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS Launcher linux-package-docs
  COMMENT "Packaging the launcher (${CPACK_DEBIAN_FILE_NAME})"
  VERBATIM)
