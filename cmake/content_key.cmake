# The key that the content store's catalogues must be signed with, and the
# check that a build without one reaches no content store but one on this
# machine: nothing else would stand between a store's bucket or its CDN and
# the player's machine.
#
# include(cmake/content_key.cmake), then orlix_check_content_key(<url> <key>).
# Alone, for a quick check without configuring a build:
#   cmake -DORLIX_CONTENT_URL=<url> [-DORLIX_CONTENT_PUBKEY=<key>] -P cmake/content_key.cmake
# (no key, as in a default build).

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/update_key.cmake)  # orlix_url_host, orlix_key_lines_hex

# The development content key, whose secret half lies in tools/signing/.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../tools/signing/dev-content-key.pub dev_content_key_file)
string(REGEX REPLACE "^[^\n]*\n([^\n]*).*$" "\\1" dev_content_key_line "${dev_content_key_file}")
orlix_base64_to_hex("${dev_content_key_line}" ORLIX_DEV_CONTENT_KEY_HEX)

function(orlix_check_content_key url key)
  orlix_url_host("${url}" host)
  if(host STREQUAL "127.0.0.1" OR host STREQUAL "localhost" OR host STREQUAL "[::1]")
    return()
  endif()
  string(STRIP "${key}" key)
  if(key STREQUAL "")
    message(FATAL_ERROR
      "This launcher has no key to check the content store at ${url}. "
      "Set ORLIX_CONTENT_PUBKEY to the studio's minisign public key for its catalogues "
      "(base64 of the key file), for example -DORLIX_CONTENT_PUBKEY=<base64>.")
  endif()
  orlix_key_lines_hex("${key}" configured_keys)
  if(ORLIX_DEV_CONTENT_KEY_HEX IN_LIST configured_keys)
    message(FATAL_ERROR
      "ORLIX_CONTENT_URL (${url}) is not on this machine, but ORLIX_CONTENT_PUBKEY is the development content key, "
      "whose secret key is published in tools/signing/: anyone could sign a catalogue that this build trusts. "
      "Set ORLIX_CONTENT_PUBKEY to the studio's minisign public key for its catalogues (base64 of the key file).")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orlix_check_content_key("${ORLIX_CONTENT_URL}" "${ORLIX_CONTENT_PUBKEY}")
endif()
