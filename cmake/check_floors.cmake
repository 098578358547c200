# Refuses an #include "<floor>/..." that reaches a floor above the including
# file's own, and, when TOOLS_DIR is given, an include that breaks the tools'
# rules: cmake -DSOURCE_DIR=<src> [-DTOOLS_DIR=<tools>] -P check_floors.cmake
#
# A file's floor is the first folder of its path under src/, so the rule holds
# for files added or moved later without naming them here. The tools stand
# over every floor: a tool may include any floor, no floor includes a tool,
# and no tool includes another. A tool that names its rooms below (first
# folder under the tool; "main" for the files at the tool's top) has them
# point one way too.

cmake_minimum_required(VERSION 3.25)

# The floors each floor may include (its own among them).
set(allowed_base base)
set(allowed_platform base platform)
set(allowed_net base net)
set(allowed_zip base zip)
set(allowed_commands base platform net zip commands)
set(allowed_self_update base platform net zip self_update)
set(allowed_app base platform net zip commands self_update app)
set(allowed_shell base platform net zip commands self_update app shell)
set(floors base platform net zip commands self_update app shell)

# orlix-publish's rooms and the rooms each may include:
#   rules, zip  <-  trees, stores  <-  signing  <-  commands  <-  main
# rules: pure decisions over names, file lists and catalogues; zip: the
# archive writer; trees: the build folder and installed trees on disk;
# stores: where the content lives (directory, https, S3, channel, lock);
# signing: the studio's key and the signed catalogue written into a store;
# commands: one per command line verb; main: main.cpp and the options.
set(publish_rooms rules zip trees stores signing commands main)
set(publish_allowed_rules rules)
set(publish_allowed_zip zip)
set(publish_allowed_trees rules zip trees)
set(publish_allowed_stores rules zip stores)
set(publish_allowed_signing rules stores signing)
set(publish_allowed_commands rules zip trees stores signing commands)
set(publish_allowed_main rules zip trees stores signing commands main)

set(include_regex "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")

# The quoted includes of `file` that name a folder, each as written.
function(quoted_includes file out)
  file(STRINGS ${file} includes REGEX "${include_regex}")
  set(${out} "${includes}" PARENT_SCOPE)
endfunction()

# The include's path: "a/b.hpp" from #include "a/b.hpp".
function(include_path line out)
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" path "${line}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The room of "<tool>/<path>": its first folder under the tool, "main" for a
# file at the tool's top.
function(room_of tool_path out)
  if(tool_path MATCHES "^[^/]+/([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} main PARENT_SCOPE)
  endif()
endfunction()

set(floor_violations "")
set(tool_in_floor "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.h)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" floor "${file}")
  if(NOT floor IN_LIST floors)
    continue()  # the executables' own files at the top of src/
  endif()
  quoted_includes(${SOURCE_DIR}/${file} includes)
  foreach(line IN LISTS includes)
    include_path("${line}" path)
    string(REGEX MATCH "^[^/]+" target "${path}")
    string(STRIP "${line}" line)
    if(target STREQUAL "tools")
      string(APPEND tool_in_floor "\n  src/${file} (${floor}): ${line}")
    elseif(target IN_LIST floors AND NOT target IN_LIST allowed_${floor})
      string(APPEND floor_violations "\n  src/${file} (${floor}): ${line}")
    endif()
  endforeach()
endforeach()

set(tool_in_tool "")
set(room_violations "")
if(DEFINED TOOLS_DIR)
  file(GLOB_RECURSE files RELATIVE ${TOOLS_DIR} ${TOOLS_DIR}/*.cpp ${TOOLS_DIR}/*.hpp ${TOOLS_DIR}/*.h)
  foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" tool "${file}")
    if(tool STREQUAL file)
      continue()  # no tool of its own
    endif()
    room_of("${file}" room)
    quoted_includes(${TOOLS_DIR}/${file} includes)
    foreach(line IN LISTS includes)
      include_path("${line}" path)
      if(NOT path MATCHES "^tools/([^/]+)/(.+)$")
        continue()  # a floor, or a header beside the file
      endif()
      set(target_tool "${CMAKE_MATCH_1}")
      set(target_inside "${CMAKE_MATCH_2}")
      string(STRIP "${line}" line)
      if(NOT target_tool STREQUAL tool)
        string(APPEND tool_in_tool "\n  tools/${file} (${tool}): ${line}")
        continue()
      endif()
      if(NOT DEFINED ${tool}_rooms)
        continue()
      endif()
      room_of("${target_tool}/${target_inside}" target_room)
      if(NOT room IN_LIST ${tool}_rooms OR NOT target_room IN_LIST ${tool}_allowed_${room})
        string(APPEND room_violations "\n  tools/${file} (${room}): ${line}")
      endif()
    endforeach()
  endforeach()
endif()

set(refusals "")
if(floor_violations)
  string(APPEND refusals "\nAn include reaches a floor above its own "
    "(base <- platform, net, zip <- commands, self_update <- app <- shell):${floor_violations}")
endif()
if(tool_in_floor)
  string(APPEND refusals "\nA floor includes a tool (the tools stand over the floors):${tool_in_floor}")
endif()
if(tool_in_tool)
  string(APPEND refusals "\nA tool includes another tool:${tool_in_tool}")
endif()
if(room_violations)
  string(APPEND refusals "\nAn include in orlix-publish reaches a room above its own or beside it "
    "(rules, zip <- trees, stores <- commands <- main), or a room the check does not know:${room_violations}")
endif()
if(refusals)
  message(FATAL_ERROR "${refusals}")
endif()
