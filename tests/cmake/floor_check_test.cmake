cmake_minimum_required(VERSION 3.25)
# The include check of cmake/check_floors.cmake, run alone in script mode on
# small trees of its own and then on the real one:
#   cmake -DROOT=<source dir> -DWORK=<scratch dir> -P tests/cmake/floor_check_test.cmake
# Each case: the file written (under src/ or tools/), the include it holds,
# and the refusal expected ("" when the check accepts it).

set(check "${ROOT}/cmake/check_floors.cmake")
set(floor_refusal "An include reaches a floor above its own")
set(tool_refusal "A floor includes a tool")
set(other_tool_refusal "A tool includes another tool")
set(room_refusal "An include in orlix-publish reaches a room above its own")

set(cases
  "src/platform/a.cpp|base/result.hpp|"
  "src/zip/a.cpp|platform/files.hpp|${floor_refusal}"
  "src/zip/a.cpp|tools/publish/zip/zip_writer.hpp|${tool_refusal}"
  "src/shell/a.cpp|tools/publish/main.hpp|${tool_refusal}"
  "tools/publish/commands/a.cpp|app/load_settings.hpp|"
  "tools/publish/commands/a.cpp|tools/publish/stores/store.hpp|"
  "tools/publish/stores/a.cpp|tools/publish/rules/file_list.hpp|"
  "tools/publish/a.cpp|tools/publish/commands/push.hpp|"
  "tools/publish/rules/a.cpp|tools/publish/rules/file_list.hpp|"
  "tools/publish/rules/a.hpp|tools/publish/stores/store.hpp|${room_refusal}"
  "tools/publish/stores/a.cpp|tools/publish/commands/report.hpp|${room_refusal}"
  "tools/publish/stores/a.cpp|tools/publish/trees/proof.hpp|${room_refusal}"
  "tools/publish/zip/a.cpp|tools/publish/rules/md5.hpp|${room_refusal}"
  "tools/publish/commands/a.cpp|tools/publish/options.hpp|${room_refusal}"
  "tools/publish/extras/a.cpp|tools/publish/rules/md5.hpp|${room_refusal}"
  "tools/invoke/a.cpp|tools/invoke/b.hpp|"
  "tools/invoke/a.cpp|tools/publish/stores/store.hpp|${other_tool_refusal}")

set(failures 0)
set(number 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 include)
  list(LENGTH parts length)
  set(expected "")
  if(length GREATER 2)
    list(GET parts 2 expected)
  endif()
  math(EXPR number "${number} + 1")
  set(tree "${WORK}/case-${number}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}/src" "${tree}/tools")
  file(WRITE "${tree}/${file}" "#pragma once\n#include <string>\n#include \"${include}\"\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${tree}/src" "-DTOOLS_DIR=${tree}/tools" -P "${check}"
    RESULT_VARIABLE status
    ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")  # CMake wraps its messages
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${file} including ${include} was refused:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(status EQUAL 0)
    message(SEND_ERROR "${file} including ${include} was accepted, expected: ${expected}")
    math(EXPR failures "${failures} + 1")
  else()
    string(FIND "${output}" "${expected}" refusal_at)
    string(FIND "${output}" "${file}" file_at)
    if(refusal_at EQUAL -1 OR file_at EQUAL -1)
      message(SEND_ERROR "${file} including ${include}: the refusal does not say \"${expected}\" and name the file:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()

# The real tree keeps every rule.
execute_process(
  COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${ROOT}/src" "-DTOOLS_DIR=${ROOT}/tools" -P "${check}"
  RESULT_VARIABLE status
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(SEND_ERROR "the source tree breaks the include rules:\n${output}")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include check cases failed")
endif()
