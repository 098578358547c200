# What the WebView2 host needs on Windows, fetched once per machine at
# configure time:
#  - the WebView2 SDK (scripts/windows-webview2-sdk.sh): WebView2.h for the
#    interfaces, and the genuine x64 WebView2Loader.dll, shipped beside
#    Launcher.exe and loaded at run time -- no import library is linked;
#  - a Brotli decoder for the embedded front end, compiled here from Debian's
#    brotli source (scripts/windows-brotli.sh).
# Defines orlix_webview2_sdk, orlix_brotlidec and orlix_ship_webview2_loader().

function(orlix_fetch_last_line script out_var)
  execute_process(COMMAND ${script}
                  OUTPUT_VARIABLE output RESULT_VARIABLE status
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${script} failed (${status})")
  endif()
  string(STRIP "${output}" output)
  string(REGEX REPLACE ".*\n" "" output "${output}")
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

orlix_fetch_last_line(${CMAKE_SOURCE_DIR}/scripts/windows-webview2-sdk.sh webview2_sdk)
set(ORLIX_WEBVIEW2_SDK "${webview2_sdk}" CACHE INTERNAL "The unpacked WebView2 SDK package")
set(ORLIX_WEBVIEW2_LOADER "${webview2_sdk}/build/native/x64/WebView2Loader.dll" CACHE INTERNAL
    "The genuine x64 WebView2 loader")
if(NOT EXISTS "${webview2_sdk}/build/native/include/WebView2.h" OR NOT EXISTS "${ORLIX_WEBVIEW2_LOADER}")
  message(FATAL_ERROR "the WebView2 SDK in ${webview2_sdk} lacks WebView2.h or the x64 WebView2Loader.dll")
endif()

add_library(orlix_webview2_sdk INTERFACE)
# The SDK's directory as a system one, so g++ keeps quiet about its MSVC
# pragmas; compat/ supplies the EventToken.h spelling it includes.
target_include_directories(orlix_webview2_sdk SYSTEM INTERFACE "${webview2_sdk}/build/native/include")
target_include_directories(orlix_webview2_sdk INTERFACE ${CMAKE_CURRENT_LIST_DIR}/compat)
target_link_libraries(orlix_webview2_sdk INTERFACE ole32 oleaut32 uuid shlwapi shell32 user32 gdi32)

orlix_fetch_last_line(${CMAKE_SOURCE_DIR}/scripts/windows-brotli.sh brotli_source)
file(GLOB brotli_sources ${brotli_source}/c/common/*.c ${brotli_source}/c/dec/*.c)
add_library(orlix_brotlidec STATIC ${brotli_sources})
target_include_directories(orlix_brotlidec SYSTEM PUBLIC ${brotli_source}/c/include)
target_compile_options(orlix_brotlidec PRIVATE -w)

# orlix_ship_webview2_loader(<target>): the genuine loader beside <target>'s
# executable after every link.
function(orlix_ship_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORLIX_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:${target}>/WebView2Loader.dll
    VERBATIM)
endfunction()
