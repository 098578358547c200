cmake_minimum_required(VERSION 3.25)
# The configure-time check of cmake/content_key.cmake, run alone in script mode:
#   cmake -DROOT=<source dir> -P tests/cmake/content_key_test.cmake
# Each case: the content URL, the key ("none", "dev" for the development
# content key, or a key of its own), and whether the check refuses it.

set(check "${ROOT}/cmake/content_key.cmake")
# CMake has no base64 encoder: the development content key's file, encoded.
set(dev "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTlENUYwRTU2NjJCRDYzNQpSV1ExMWl0bTVmRFY2ZTdISDQrSVp4cFA3WlFPdmlraTZRQkVxbDk4QjNDNnpxeVhWMDhsbnJpego=")
# The studio's key stands in: the development update key, another key pair.
set(own "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjZCRDUyNDVDM0RCNkYxQwpSV1FjYjl2RFJWSzl0cWVnRnN1UThFSS82NUtoc2d1M0RsSktIL3pLTTlwNXk3aG10aFpiM1BMRAo=")
set(none "")
set(blank "  ")

include("${CMAKE_CURRENT_LIST_DIR}/key_check_cases.cmake")
run_key_check_cases(
  CHECK "${check}" URL_OPTION ORLIX_CONTENT_URL KEY_OPTION ORLIX_CONTENT_PUBKEY
  HINT "Set ORLIX_CONTENT_PUBKEY to the studio's minisign public key"
  LAUNCHER_REFUSAL "This launcher has no key to check the content store at <url>."
  CASES
  "https://127.0.0.1:8444|none|accepted"
  "https://localhost|none|accepted"
  "https://LocalHost:9|none|accepted"
  "https://[::1]:8444|none|accepted"
  "https://127.0.0.1:8444|dev|accepted"
  "https://content.invalid|none|refused"
  "https://content.invalid|blank|refused"
  "https://content.invalid|own|accepted"
  "https://content.invalid|dev|refused"
  "https://127.0.0.1.content.invalid|none|refused"
  "https://localhost.content.invalid|none|refused"
  "https://127.0.0.1@content.invalid|none|refused"
  "https://127.0.0.1:8444@content.invalid|none|refused"
  "https://user:pw@content.invalid/x|none|refused"
  "https://[::2]:8444|none|refused"
  "https://10.0.0.1:8444|none|refused"
  "|none|refused")

# Without a key on the command line the check assumes none, as a default build does.
execute_process(
  COMMAND ${CMAKE_COMMAND} "-DORLIX_CONTENT_URL=https://content.invalid" -P "${check}"
  RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0)
  message(SEND_ERROR "a remote URL without a key was accepted")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} content key cases failed")
endif()
