# orlix_windows_prefix(VARIABLE SCRIPT LABEL WHAT FILE...): the prefix one of the
# Windows cache scripts builds once per machine, in the cache entry VARIABLE.
# When VARIABLE is empty the script runs (a later run only prints the path,
# which is its last line on stdout). LABEL starts the status messages, WHAT
# names the libraries in the entry's help; each FILE, relative to the prefix,
# must be there.
function(orlix_windows_prefix variable script label what)
  set(doc "Prefix of ${what} (${script} prints it)")
  set(${variable} "" CACHE PATH "${doc}")
  if(NOT ${variable})
    message(STATUS "${label}: running ${script}")
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/${script}
      OUTPUT_VARIABLE output RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${script} failed; set ${variable} to a prefix it built")
    endif()
    string(STRIP "${output}" output)
    string(REGEX REPLACE ".*\n" "" prefix "${output}")
    set(${variable} "${prefix}" CACHE PATH "${doc}" FORCE)
  endif()
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS "${${variable}}/${file}")
      message(FATAL_ERROR "${variable}=${${variable}} is not a prefix of ${script}")
    endif()
  endforeach()
  message(STATUS "${label}: ${${variable}}")
endfunction()
