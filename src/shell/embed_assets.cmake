# Writes a C++ source that carries every file under INPUT_DIR Brotli-compressed,
# with its path ("/" + relative path) and decompressed size.
#   cmake -DINPUT_DIR=dir -DOUTPUT=file.cpp -DBROTLI=/usr/bin/brotli -P embed_assets.cmake
# The output is rewritten only when it changes, so an unchanged front end
# rebuilds nothing.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/embed_source.cmake)

if(NOT EXISTS "${INPUT_DIR}/index.html")
  message(FATAL_ERROR "${INPUT_DIR}/index.html is missing: nothing to embed")
endif()

file(GLOB_RECURSE files RELATIVE "${INPUT_DIR}" "${INPUT_DIR}/*")
list(SORT files)

set(arrays "")
set(table "")
set(index 0)
foreach(relative IN LISTS files)
  set(source "${INPUT_DIR}/${relative}")
  execute_process(COMMAND "${BROTLI}" --quality=11 --stdout "${source}"
                  OUTPUT_FILE "${OUTPUT}.br" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "brotli failed on ${source}")
  endif()
  byte_list("${OUTPUT}.br" bytes)
  file(SIZE "${source}" size)
  string(APPEND arrays "constexpr unsigned char asset_${index}[] = {${bytes}};\n")
  string(APPEND table "    {\"/${relative}\", asset_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(REMOVE "${OUTPUT}.br")

write_embedded_table("${OUTPUT}" "${INPUT_DIR}" shell/assets.hpp EmbeddedAsset assets embedded_assets "${arrays}" "${table}")
