# The key that launcher updates must be signed with, and the check that a
# build for real players does not trust the development key: its secret half
# lies in tools/signing/ for anyone to sign with.
#
# include(cmake/update_key.cmake), then orlix_check_update_key(<url> <key>).
# Alone, for a quick check without configuring a build:
#   cmake -DORLIX_UPDATE_URL=<url> [-DORLIX_UPDATE_PUBKEY=<key>] -P cmake/update_key.cmake
# (the key defaults to the development key, as in a build).

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)  # the policies of a build, in script mode too
endif()

set(ORLIX_DEV_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjZCRDUyNDVDM0RCNkYxQwpSV1FjYjl2RFJWSzl0cWVnRnN1UThFSS82NUtoc2d1M0RsSktIL3pLTTlwNXk3aG10aFpiM1BMRAo=")

# Sets <out> to the host of <url> in lower case (IPv6 in brackets), "" if none.
function(orlix_url_host url out)
  set(host "")
  if(url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)")
    set(authority "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^.*@" "" authority "${authority}")
    if(authority MATCHES "^(\\[[^]]*\\])")
      set(host "${CMAKE_MATCH_1}")
    else()
      string(REGEX REPLACE ":.*$" "" host "${authority}")
    endif()
  endif()
  string(TOLOWER "${host}" host)
  set(${out} "${host}" PARENT_SCOPE)
endfunction()

# Sets <out> to the bytes that the base64 <text> encodes, as lower-case hex
# (two digits a byte); "" when <text> is not base64.
function(orlix_base64_to_hex text out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(digits "0123456789abcdef")
  string(REGEX REPLACE "=?=$" "" text "${text}")
  string(LENGTH "${text}" length)
  set(hex "")
  set(bits 0)
  set(pending 0)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE 0 ${last})
      string(SUBSTRING "${text}" ${i} 1 char)
      string(FIND "${alphabet}" "${char}" value)
      if(value LESS 0)
        set(${out} "" PARENT_SCOPE)
        return()
      endif()
      math(EXPR bits "(${bits} << 6) | ${value}")
      math(EXPR pending "${pending} + 6")
      if(pending GREATER_EQUAL 8)
        math(EXPR pending "${pending} - 8")
        math(EXPR byte "(${bits} >> ${pending}) & 255")
        math(EXPR bits "${bits} & ((1 << ${pending}) - 1)")
        math(EXPR high "${byte} >> 4")
        math(EXPR low "${byte} & 15")
        string(SUBSTRING "${digits}" ${high} 1 high)
        string(SUBSTRING "${digits}" ${low} 1 low)
        string(APPEND hex "${high}${low}")
      endif()
    endforeach()
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Sets <out> to the hex of each key line a configured key holds (base64 of a
# minisign key file): the lines that are no comment, however the file ends its
# lines, as many as there are. What the launcher reads is the decoded key, so
# two texts of one key are one key.
function(orlix_key_lines_hex key out)
  string(STRIP "${key}" key)
  orlix_base64_to_hex("${key}" file_hex)
  set(keys "")
  set(line "")
  string(LENGTH "${file_hex}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${file_hex}" ${at} 2 byte)
    math(EXPR at "${at} + 2")
    if(NOT byte STREQUAL "0a")
      # White space and bytes no key line holds are dropped: what is left of
      # a line is judged, so nothing slips past by a byte the reading skips.
      math(EXPR code "0x${byte}")
      if(code GREATER 32 AND code LESS 127)
        string(ASCII ${code} char)
        string(APPEND line "${char}")
      endif()
      if(at LESS length)
        continue()
      endif()
    endif()
    if(NOT line STREQUAL "" AND NOT line MATCHES "^untrusted")
      orlix_base64_to_hex("${line}" line_hex)
      list(APPEND keys "${line_hex}")
    endif()
    set(line "")
  endwhile()
  set(${out} "${keys}" PARENT_SCOPE)
endfunction()

# Local and test builds reach their update host on this machine; a build whose
# endpoint is anywhere else is meant for players and needs the publisher's key.
function(orlix_check_update_key url key)
  orlix_url_host("${url}" host)
  if(host STREQUAL "127.0.0.1" OR host STREQUAL "localhost" OR host STREQUAL "[::1]")
    return()
  endif()
  # The 42 bytes of the development key ("Ed", key id, Ed25519 key), compared
  # with every key line of the configured file.
  orlix_key_lines_hex("${ORLIX_DEV_UPDATE_PUBKEY}" dev_key)
  orlix_key_lines_hex("${key}" configured_keys)
  if(NOT dev_key IN_LIST configured_keys)
    return()
  endif()
  message(FATAL_ERROR
    "ORLIX_UPDATE_URL (${url}) is not on this machine, but ORLIX_UPDATE_PUBKEY is the development key, "
    "whose secret key is published in tools/signing/: anyone could sign an update that this build installs. "
    "Set ORLIX_UPDATE_PUBKEY to the publisher's minisign public key (base64 of the key file), "
    "for example -DORLIX_UPDATE_PUBKEY=<base64>.")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED ORLIX_UPDATE_PUBKEY)
    set(ORLIX_UPDATE_PUBKEY "${ORLIX_DEV_UPDATE_PUBKEY}")
  endif()
  orlix_check_update_key("${ORLIX_UPDATE_URL}" "${ORLIX_UPDATE_PUBKEY}")
endif()
