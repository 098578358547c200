# Outside libraries of the floors, one block per concern.

if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/windows_libraries.cmake)
else()
  find_package(nlohmann_json REQUIRED)
endif()
target_link_libraries(orlix_base PUBLIC nlohmann_json::nlohmann_json)

# HTTP client: libcurl, whose TLS is OpenSSL on Linux and the system's
# (Schannel) on Windows.
if(WIN32)
  # The static library by name, with the system libraries it calls: its .pc
  # file would bring in the DLL import libraries of zlib and winpthread.
  find_path(CURL_INCLUDE_DIR curl/curl.h REQUIRED)
  find_library(CURL_LIBRARY NAMES libcurl.a REQUIRED)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  target_include_directories(orlix_net SYSTEM PUBLIC ${CURL_INCLUDE_DIR})
  target_compile_definitions(orlix_net PUBLIC CURL_STATICLIB)
  target_link_libraries(orlix_net PUBLIC ${CURL_LIBRARY} ZLIB::ZLIB ws2_32 iphlpapi crypt32 secur32 bcrypt advapi32 winmm)
else()
  find_package(CURL REQUIRED)
  target_link_libraries(orlix_net PUBLIC CURL::libcurl)
endif()

# ZIP reader: stored and deflate always; every other method is a switch, its
# decoder in its own file under zip/decoders/. A method switched off answers
# "Compression method not supported". Deflate and CRC-32 come from ISA-L (about twice as fast on
# bench/extract) or zlib.
set(ORLIX_ZIP_DEFLATE "isal" CACHE STRING "ZIP reader: deflate and CRC-32 library (isal or zlib)")
option(ORLIX_ZIP_DEFLATE64 "ZIP reader: deflate64, method 9 (our own decoder)" ON)
option(ORLIX_ZIP_BZIP2 "ZIP reader: bzip2, method 12 (libbz2)" ON)
option(ORLIX_ZIP_LZMA "ZIP reader: LZMA and XZ, methods 14 and 95 (liblzma)" ON)
option(ORLIX_ZIP_ZSTD "ZIP reader: Zstandard, method 93 (libzstd)" ON)

set(zip_decoders ${CMAKE_CURRENT_SOURCE_DIR}/zip/decoders)
function(orlix_zip_leave_out)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

find_package(ZLIB REQUIRED)
target_link_libraries(orlix_zip PUBLIC ZLIB::ZLIB)
if(ORLIX_ZIP_DEFLATE STREQUAL "isal")
  pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
  target_link_libraries(orlix_zip PUBLIC PkgConfig::ISAL)
  target_compile_definitions(orlix_zip PUBLIC ORLIX_ZIP_ISAL=1)
  orlix_zip_leave_out(${zip_decoders}/deflate_zlib.cpp)
else()
  orlix_zip_leave_out(${zip_decoders}/deflate_isal.cpp)
endif()

target_compile_definitions(orlix_zip PUBLIC ORLIX_ZIP_DEFLATE64=$<BOOL:${ORLIX_ZIP_DEFLATE64}>)
if(NOT ORLIX_ZIP_DEFLATE64)
  orlix_zip_leave_out(${zip_decoders}/deflate64.cpp ${zip_decoders}/inflate64_huffman.cpp)
endif()

target_compile_definitions(orlix_zip PUBLIC ORLIX_ZIP_BZIP2=$<BOOL:${ORLIX_ZIP_BZIP2}>)
if(ORLIX_ZIP_BZIP2)
  find_package(BZip2 REQUIRED)
  target_link_libraries(orlix_zip PUBLIC BZip2::BZip2)
else()
  orlix_zip_leave_out(${zip_decoders}/bzip2.cpp)
endif()

target_compile_definitions(orlix_zip PUBLIC ORLIX_ZIP_LZMA=$<BOOL:${ORLIX_ZIP_LZMA}>)
if(ORLIX_ZIP_LZMA)
  pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
  target_link_libraries(orlix_zip PUBLIC PkgConfig::LZMA)
else()
  orlix_zip_leave_out(${zip_decoders}/lzma.cpp ${zip_decoders}/xz.cpp ${zip_decoders}/lzma_stream.cpp)
endif()

target_compile_definitions(orlix_zip PUBLIC ORLIX_ZIP_ZSTD=$<BOOL:${ORLIX_ZIP_ZSTD}>)
if(ORLIX_ZIP_ZSTD)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  target_link_libraries(orlix_zip PUBLIC PkgConfig::ZSTD)
else()
  orlix_zip_leave_out(${zip_decoders}/zstd.cpp)
endif()

# The signature checks of launcher updates and of the content store's
# catalogue (Ed25519, BLAKE2b), in base.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(orlix_base PUBLIC PkgConfig::SODIUM)

# SHA-256 of downloaded archives, catalogues and published files (base): the
# system's library, which uses the processor's SHA instructions.
if(WIN32)
  target_link_libraries(orlix_base PUBLIC bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(orlix_base PUBLIC OpenSSL::Crypto)
endif()

# Credential store on Linux: the Secret Service through libsecret; on Windows
# the Credential Manager (advapi32), beside the shell and version APIs.
if(WIN32)
  target_link_libraries(orlix_platform PUBLIC advapi32 shell32 ole32 crypt32 winhttp)
else()
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  target_link_libraries(orlix_platform PUBLIC PkgConfig::LIBSECRET)
endif()
