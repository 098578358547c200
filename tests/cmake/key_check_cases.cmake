# Runs a configure-time key check (script mode) once per case and reports each
# case whose outcome or refusal text is wrong. Included by the key check tests.
#
# run_key_check_cases(CHECK <script> URL_OPTION <var> KEY_OPTION <var>
#                     HINT <regex> [LAUNCHER_REFUSAL <text with <url>>]
#                     CASES <url|key variable|accepted or refused>...)
# The key of a case is the value of the caller's variable it names. With
# LAUNCHER_REFUSAL, a refusal of any key but "dev" must contain that text, its
# <url> replaced by the case's URL. Sets `failures` in the caller.
function(run_key_check_cases)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "CHECK;URL_OPTION;KEY_OPTION;HINT;LAUNCHER_REFUSAL" "CASES")
  set(failures 0)
  foreach(case IN LISTS arg_CASES)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 url)
    list(GET parts 1 which)
    list(GET parts 2 expected)
    execute_process(
      COMMAND ${CMAKE_COMMAND} "-D${arg_URL_OPTION}=${url}" "-D${arg_KEY_OPTION}=${${which}}" -P "${arg_CHECK}"
      RESULT_VARIABLE status
      ERROR_VARIABLE output)
    string(REGEX REPLACE "[ \n]+" " " output "${output}")  # CMake wraps its messages
    set(launcher_text 0)
    if(DEFINED arg_LAUNCHER_REFUSAL)
      string(REPLACE "<url>" "${url}" refusal "${arg_LAUNCHER_REFUSAL}")
      string(FIND "${output}" "${refusal}" launcher_text)
    endif()
    if(status EQUAL 0)
      set(outcome accepted)
    else()
      set(outcome refused)
    endif()
    if(NOT outcome STREQUAL expected)
      message(SEND_ERROR "${url} with the ${which} key: ${outcome}, expected ${expected}\n${output}")
      math(EXPR failures "${failures} + 1")
    elseif(outcome STREQUAL "refused" AND NOT which STREQUAL "dev"
           AND launcher_text LESS 0)
      message(SEND_ERROR "${url}: the refusal does not read as the launcher's:\n${output}")
      math(EXPR failures "${failures} + 1")
    elseif(outcome STREQUAL "refused" AND NOT output MATCHES "${arg_HINT}")
      message(SEND_ERROR "${url}: the refusal does not say which value to set:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  set(failures ${failures} PARENT_SCOPE)
endfunction()
