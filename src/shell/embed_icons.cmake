# Writes a C++ source that carries the window icon's PNGs, one per size, from
# the hicolor tree that tools/icon/make_icon.py drew.
#   cmake -DICON_ROOT=dir -DSIZES="16;24;..." -DOUTPUT=file.cpp -P embed_icons.cmake
cmake_minimum_required(VERSION 3.25)

set(arrays "")
set(table "")
foreach(size IN LISTS SIZES)
  set(source "${ICON_ROOT}/hicolor/${size}x${size}/apps/orlix-launcher.png")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${source} is missing: nothing to embed")
  endif()
  file(READ "${source}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "constexpr unsigned char icon_${size}[] = {${bytes}};\n")
  string(APPEND table "    {${size}, icon_${size}},\n")
endforeach()

file(WRITE "${OUTPUT}.new" "// Generated at build time from ${ICON_ROOT}; do not edit.
#include \"shell/window_icons.hpp\"

namespace orlix::shell {
namespace {

${arrays}
constexpr IconImage icons[] = {
${table}};

}  // namespace

std::span<const IconImage> window_icons() { return icons; }

}  // namespace orlix::shell
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
