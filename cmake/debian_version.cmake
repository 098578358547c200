# orlix_debian_version(<semantic version> <out variable>): the Debian package
# version of a launcher version. A pre-release must sort below its release, so
# its hyphen becomes "~" (0.2.0-beta.1 -> 0.2.0~beta.1); a Debian version
# without a revision may hold no hyphen, so hyphens inside the pre-release or
# the build metadata become dots. Build metadata ("+...") is kept as it is.
function(orlix_debian_version semver out_var)
  set(identifiers "[0-9A-Za-z.-]+")
  if(NOT semver MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)(-(${identifiers}))?(\\+(${identifiers}))?$")
    message(FATAL_ERROR "ORLIX_VERSION \"${semver}\" is not a semantic version (major.minor.patch[-pre-release][+build])")
  endif()
  set(release "${CMAKE_MATCH_1}")
  set(pre_release "${CMAKE_MATCH_3}")
  set(build "${CMAKE_MATCH_5}")
  set(debian "${release}")
  if(NOT pre_release STREQUAL "")
    string(REPLACE "-" "." pre_release "${pre_release}")
    string(APPEND debian "~${pre_release}")
  endif()
  if(NOT build STREQUAL "")
    string(REPLACE "-" "." build "${build}")
    string(APPEND debian "+${build}")
  endif()
  set(${out_var} "${debian}" PARENT_SCOPE)
endfunction()
