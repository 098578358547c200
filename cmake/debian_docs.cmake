# The documents the Debian package ships beside the launcher, made at build
# time and compressed as Debian wants them (gzip -9n: no name, no time):
#   changelog.gz   packaging/linux/changelog, with an entry for this version
#                  on top when its latest entry is for another one
#   orlix-launcher.1.gz   the manual page
#   com.orlix.launcher.metainfo.xml   the AppStream metainfo, naming this release
# Run: cmake -DVERSION=<launcher version> -DDEBIAN_VERSION=<v> -DMAINTAINER=<name <address>>
#            -DSOURCE_DIR=<packaging/linux> -DOUTPUT_DIR=<dir> -P cmake/debian_docs.cmake
# Dates (the new entry's, the release's) are SOURCE_DATE_EPOCH when it is set
# (string(TIMESTAMP) reads it), so a reproducible build gives the same bytes.
cmake_minimum_required(VERSION 3.25)

foreach(variable VERSION DEBIAN_VERSION MAINTAINER SOURCE_DIR OUTPUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "debian_docs.cmake needs -D${variable}=…")
  endif()
endforeach()

function(write_gzipped source output)
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${output}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${source} failed")
  endif()
endfunction()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
file(READ "${SOURCE_DIR}/changelog" history)
string(REGEX MATCH "^orlix-launcher \\(([^)]*)\\)" latest "${history}")
if(NOT CMAKE_MATCH_1 STREQUAL DEBIAN_VERSION)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(history "orlix-launcher (${DEBIAN_VERSION}) stable; urgency=medium

  * Release ${DEBIAN_VERSION} of the launcher.

 -- ${MAINTAINER}  ${date}

${history}")
endif()
file(WRITE "${OUTPUT_DIR}/changelog" "${history}")
write_gzipped("${OUTPUT_DIR}/changelog" "${OUTPUT_DIR}/changelog.gz")
write_gzipped("${SOURCE_DIR}/orlix-launcher.1" "${OUTPUT_DIR}/orlix-launcher.1.gz")

string(TIMESTAMP RELEASE_DATE "%Y-%m-%d" UTC)
set(ORLIX_VERSION "${VERSION}")
configure_file("${SOURCE_DIR}/com.orlix.launcher.metainfo.xml" "${OUTPUT_DIR}/com.orlix.launcher.metainfo.xml" @ONLY)
