# The target `installer`: build/windows/Orlix-Launcher-setup-<version>.exe,
# the player's per-user installer of Launcher.exe, the WebView2 loader and
# librsync.dll with its licence
# (packaging/windows/launcher-installer.nsi, compiled by makensis from
# Debian's nsis package). Not part of `all`: only packaging needs makensis.
#
# With ORLIX_AUTHENTICODE on (the release tool's signed builds) Launcher.exe is
# signed before it is packed, and the installer script signs the uninstaller
# and the installer, all through tools/signing/authenticode.py, which takes
# the identity from the environment (never from this cache).

find_program(MAKENSIS makensis)
# The loader the installer ships: the genuine one; tests that run the
# installed launcher under Wine ship the stand-in runtime's instead.
set(ORLIX_INSTALLER_WEBVIEW2_LOADER "${ORLIX_WEBVIEW2_LOADER}" CACHE FILEPATH
    "The WebView2Loader.dll that the installer puts beside Launcher.exe")

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" numbers "${ORLIX_VERSION}")
set(installer_version_numbers "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0")
set(installer_script ${CMAKE_SOURCE_DIR}/packaging/windows/launcher-installer.nsi)
set(installer_icon ${CMAKE_SOURCE_DIR}/src/resources/windows/orlix.ico)
set(installer_output ${CMAKE_BINARY_DIR}/Orlix-Launcher-setup-${ORLIX_VERSION}.exe)
option(ORLIX_AUTHENTICODE "Sign Launcher.exe, the uninstaller and the installer (identity from the environment)" OFF)

set(installer_launcher $<TARGET_FILE:Launcher>)
set(installer_signing "")
if(ORLIX_AUTHENTICODE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(sign_script ${CMAKE_SOURCE_DIR}/tools/signing/authenticode.py)
  set(installer_launcher ${CMAKE_BINARY_DIR}/authenticode/Launcher.exe)
  add_custom_command(
    OUTPUT ${installer_launcher}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Launcher> ${installer_launcher}
    COMMAND ${Python3_EXECUTABLE} ${sign_script} sign ${installer_launcher}
    DEPENDS Launcher ${sign_script}
    COMMENT "Signing Launcher.exe (Authenticode)"
    VERBATIM)
  set(installer_signing "-DSIGN_COMMAND=\"${Python3_EXECUTABLE}\" \"${sign_script}\" sign")
endif()

if(MAKENSIS)
  add_custom_command(
    OUTPUT ${installer_output}
    COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8
            -DVERSION=${ORLIX_VERSION}
            -DVERSION_NUMBERS=${installer_version_numbers}
            -DLAUNCHER_EXE=${installer_launcher}
            ${installer_signing}
            -DLOADER_DLL=${ORLIX_INSTALLER_WEBVIEW2_LOADER}
            -DRSYNC_DLL=${ORLIX_LIBRSYNC_DLL}
            -DRSYNC_NOTICE=${ORLIX_LIBRSYNC_NOTICE}
            -DICON=${installer_icon}
            -DOUTFILE=${installer_output}
            ${installer_script}
    DEPENDS Launcher ${installer_launcher} ${installer_script} ${installer_icon} ${ORLIX_INSTALLER_WEBVIEW2_LOADER}
            ${ORLIX_LIBRSYNC_DLL} ${ORLIX_LIBRSYNC_NOTICE}
    COMMENT "Packing the Windows installer (makensis)"
    VERBATIM)
  add_custom_target(installer DEPENDS ${installer_output})
else()
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E echo "makensis is missing: install Debian's nsis package (scripts/deps.sh does)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
