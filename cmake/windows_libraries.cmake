# Where the Windows build finds its outside libraries: the static prefix that
# scripts/windows-libs.sh builds once per machine (libcurl with Schannel,
# libbz2, liblzma, libzstd, libsodium, ISA-L), mingw-w64's own zlib, and the
# host's header-only nlohmann/json.
# Built on first use, which takes minutes; later runs only print the path.
include(${CMAKE_CURRENT_LIST_DIR}/windows_prefix.cmake)
orlix_windows_prefix(ORLIX_WINDOWS_PREFIX scripts/windows-libs.sh "Windows libraries" "the Windows libraries" manifest.txt)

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
