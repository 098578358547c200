cmake_minimum_required(VERSION 3.25)
# The release-key check of cmake/update_key.cmake, run alone in script mode:
#   cmake -DROOT=<source dir> -P tests/cmake/update_key_test.cmake
# Each case: the update URL, the key ("dev" for the development key, one of
# its re-encodings, or a key of its own), and whether the check refuses it.

set(check "${ROOT}/cmake/update_key.cmake")
include("${check}")  # for ORLIX_DEV_UPDATE_PUBKEY
set(dev "${ORLIX_DEV_UPDATE_PUBKEY}")
set(own "UHVibGlzaGVyJ3Mgb3duIGtleQ==")
# A real minisign key file of another key pair.
set(other_key_file "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTNBQjg1QTE5MTI3MUNDQgpSV1RMSENlUm9ZV3I0L2kwQWxYUWRoVVlQZStLUW0xL3hhblhsTVlVQ3FHS3ZlM21JNHRBVk5nZQo=")
# The development key file written otherwise: CRLF line ends, another comment,
# no line feed after the key. The launcher reads each as the development key.
set(dev_crlf "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjZCRDUyNDVDM0RCNkYxQw0KUldRY2I5dkRSVks5dHFlZ0ZzdVE4RUkvNjVLaHNndTNEbEpLSC96S005cDV5N2htdGhaYjNQTEQNCg==")
set(dev_comment "dW50cnVzdGVkIGNvbW1lbnQ6IHRoZSBzdHVkaW8gcmVsZWFzZSBrZXkKUldRY2I5dkRSVks5dHFlZ0ZzdVE4RUkvNjVLaHNndTNEbEpLSC96S005cDV5N2htdGhaYjNQTEQK")
set(dev_no_final_line_feed "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjZCRDUyNDVDM0RCNkYxQwpSV1FjYjl2RFJWSzl0cWVnRnN1UThFSS82NUtoc2d1M0RsSktIL3pLTTlwNXk3aG10aFpiM1BMRA==")

include("${CMAKE_CURRENT_LIST_DIR}/key_check_cases.cmake")
run_key_check_cases(
  CHECK "${check}" URL_OPTION ORLIX_UPDATE_URL KEY_OPTION ORLIX_UPDATE_PUBKEY
  HINT "Set ORLIX_UPDATE_PUBKEY to the publisher's minisign public key"
  CASES
  "https://127.0.0.1:8445/update.json|dev|accepted"
  "https://localhost/update.json|dev|accepted"
  "https://LOCALHOST:9/u.json|dev|accepted"
  "https://[::1]:8445/update.json|dev|accepted"
  "https://updates.invalid/u.json|dev|refused"
  "https://updates.invalid/u.json|own|accepted"
  "https://127.0.0.1.updates.invalid/u.json|dev|refused"
  "https://localhost.updates.invalid/u.json|dev|refused"
  "https://user@updates.invalid/u.json|dev|refused"
  "https://127.0.0.1@updates.invalid/u.json|dev|refused"
  "https://[::2]/u.json|dev|refused"
  "https://10.0.0.1:8445/u.json|dev|refused"
  "|dev|refused"
  "https://updates.invalid/u.json|dev_crlf|refused"
  "https://updates.invalid/u.json|dev_comment|refused"
  "https://updates.invalid/u.json|dev_no_final_line_feed|refused"
  "https://updates.invalid/u.json|other_key_file|accepted"
  "https://127.0.0.1:8445/update.json|dev_crlf|accepted")

# Without a key on the command line the check assumes the development key, as a build does.
execute_process(
  COMMAND ${CMAKE_COMMAND} "-DORLIX_UPDATE_URL=https://updates.invalid/u.json" -P "${check}"
  RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0)
  message(SEND_ERROR "a remote URL with the default key was accepted")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} update key cases failed")
endif()
