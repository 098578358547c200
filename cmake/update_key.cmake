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

# Local and test builds reach their update host on this machine; a build whose
# endpoint is anywhere else is meant for players and needs the publisher's key.
function(orlix_check_update_key url key)
  orlix_url_host("${url}" host)
  if(host STREQUAL "127.0.0.1" OR host STREQUAL "localhost" OR host STREQUAL "[::1]")
    return()
  endif()
  if(NOT key STREQUAL ORLIX_DEV_UPDATE_PUBKEY)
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
