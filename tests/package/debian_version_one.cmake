# Prints the Debian version of -DVERSION=<launcher version> (fails on a version
# that is not a semantic version).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/debian_version.cmake)
orlix_debian_version("${VERSION}" debian)
message("${debian}")
