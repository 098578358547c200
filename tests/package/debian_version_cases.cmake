# The launcher's version as the package's Debian version, and the order Debian
# gives the results: a pre-release below its release, pre-releases among
# themselves as the semantic versions order them.
# Run: cmake -P tests/package/debian_version_cases.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/debian_version.cmake)

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# launcher version => Debian version
foreach(case IN ITEMS
    "0.1.9=>0.1.9"
    "10.20.30=>10.20.30"
    "0.2.0-beta.1=>0.2.0~beta.1"
    "1.0.0-rc.2=>1.0.0~rc.2"
    "1.0.0-alpha=>1.0.0~alpha"
    "1.0.0-x-y.1=>1.0.0~x.y.1"
    "1.0.0+build.7=>1.0.0+build.7"
    "1.0.0-rc.1+exp-sha.5114f85=>1.0.0~rc.1+exp.sha.5114f85")
  string(REPLACE "=>" ";" pair "${case}")
  list(GET pair 0 semver)
  list(GET pair 1 expected)
  orlix_debian_version("${semver}" debian)
  if(NOT debian STREQUAL expected)
    fail("${semver} became ${debian}, expected ${expected}")
  endif()
endforeach()

# Each version sorts below the next in Debian's order.
set(ascending 0.1.9 0.2.0-alpha 0.2.0-alpha.1 0.2.0-beta 0.2.0-beta.2 0.2.0-beta.11 0.2.0-rc.1 0.2.0 0.2.1-beta.1 0.2.1 1.0.0)
set(previous "")
foreach(semver IN LISTS ascending)
  orlix_debian_version("${semver}" debian)
  if(previous)
    execute_process(COMMAND dpkg --compare-versions "${previous}" lt "${debian}" RESULT_VARIABLE not_below)
    if(not_below)
      fail("Debian does not sort ${previous} below ${debian}")
    endif()
  endif()
  set(previous "${debian}")
endforeach()

# Versions that are not semantic versions stop the configuration; each is
# tried in a cmake process of its own, since the refusal is fatal.
foreach(bad IN ITEMS "0.2" "v0.2.0" "0.2.0-" "0.2.0-beta_1" "0.2.0 beta" "0.2.0+" "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DVERSION=${bad} -P ${CMAKE_CURRENT_LIST_DIR}/debian_version_one.cmake
    RESULT_VARIABLE refused OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT refused OR NOT err MATCHES "is not a semantic version")
    fail("\"${bad}\" was taken as a version (${out}${err})")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures} Debian version case(s) failed")
endif()
message(STATUS "Debian version cases passed")
