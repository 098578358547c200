# Where the Windows build finds its outside libraries: the static prefix that
# scripts/windows-libs.sh builds once per machine (libcurl with Schannel,
# libbz2, liblzma, libzstd, libsodium, ISA-L), mingw-w64's own zlib, and the
# host's header-only nlohmann/json.
set(ORLIX_WINDOWS_PREFIX "" CACHE PATH "Prefix of the Windows libraries (scripts/windows-libs.sh prints it)")
if(NOT ORLIX_WINDOWS_PREFIX)
  # Built on first use, which takes minutes; later runs only print the path.
  message(STATUS "Windows libraries: running scripts/windows-libs.sh")
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-libs.sh
    OUTPUT_VARIABLE libs_output RESULT_VARIABLE libs_status)
  if(NOT libs_status EQUAL 0)
    message(FATAL_ERROR "scripts/windows-libs.sh failed; set ORLIX_WINDOWS_PREFIX to a prefix it built")
  endif()
  string(STRIP "${libs_output}" libs_output)
  string(REGEX REPLACE ".*\n" "" libs_prefix "${libs_output}")
  set(ORLIX_WINDOWS_PREFIX "${libs_prefix}" CACHE PATH "Prefix of the Windows libraries (scripts/windows-libs.sh prints it)" FORCE)
endif()
if(NOT EXISTS "${ORLIX_WINDOWS_PREFIX}/manifest.txt")
  message(FATAL_ERROR "ORLIX_WINDOWS_PREFIX=${ORLIX_WINDOWS_PREFIX} is not a prefix of scripts/windows-libs.sh")
endif()
message(STATUS "Windows libraries: ${ORLIX_WINDOWS_PREFIX}")

# Found below the prefix and the cross-compiler's own root, never the host's.
list(APPEND CMAKE_FIND_ROOT_PATH ${ORLIX_WINDOWS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} "${ORLIX_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# nlohmann/json is header-only: its Debian headers serve the cross-build too,
# through a directory holding only them rather than all of /usr/include.
set(host_includes ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${host_includes})
file(CREATE_LINK /usr/include/nlohmann ${host_includes}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${host_includes})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
