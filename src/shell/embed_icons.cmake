# Writes a C++ source that carries the window icon's PNGs, one per size, from
# the hicolor tree that tools/icon/make_icon.py drew.
#   cmake -DICON_ROOT=dir -DSIZES="16;24;..." -DOUTPUT=file.cpp -P embed_icons.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/embed_source.cmake)

set(arrays "")
set(table "")
foreach(size IN LISTS SIZES)
  set(source "${ICON_ROOT}/hicolor/${size}x${size}/apps/orlix-launcher.png")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${source} is missing: nothing to embed")
  endif()
  byte_list("${source}" bytes)
  string(APPEND arrays "constexpr unsigned char icon_${size}[] = {${bytes}};\n")
  string(APPEND table "    {${size}, icon_${size}},\n")
endforeach()

write_embedded_table("${OUTPUT}" "${ICON_ROOT}" shell/window_icons.hpp IconImage icons window_icons "${arrays}" "${table}")
