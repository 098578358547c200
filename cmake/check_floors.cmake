# Refuses an #include "<floor>/..." that reaches a floor above the including
# file's own: cmake -DSOURCE_DIR=<src> -P check_floors.cmake
#
# A file's floor is the first folder of its path under src/, so the rule holds
# for files added or moved later without naming them here.

cmake_minimum_required(VERSION 3.25)

# The floors each floor may include (its own among them).
set(allowed_base base)
set(allowed_platform base platform)
set(allowed_net base net)
set(allowed_zip base zip)
set(allowed_delta base delta)
set(allowed_commands base platform net zip delta commands)
set(allowed_self_update base platform net zip self_update)
set(allowed_app base platform net zip delta commands self_update app)
set(allowed_shell base platform net zip delta commands self_update app shell)
set(floors base platform net zip delta commands self_update app shell)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.h)
set(violations "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" floor "${file}")
  if(NOT floor IN_LIST floors)
    continue()  # the executables' own files at the top of src/
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/.*" "\\1" target "${line}")
    if(target IN_LIST floors AND NOT target IN_LIST allowed_${floor})
      string(STRIP "${line}" line)
      string(APPEND violations "\n  src/${file} (${floor}): ${line}")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "An include reaches a floor above its own "
    "(base <- platform, net, zip, delta <- commands, self_update <- app <- shell):${violations}")
endif()
