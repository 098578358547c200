# Outside libraries of the logic library, one block per concern.

find_package(nlohmann_json REQUIRED)
target_link_libraries(orlix_core PUBLIC nlohmann_json::nlohmann_json)

if(NOT WIN32)
  find_package(CURL REQUIRED)
  target_link_libraries(orlix_core PUBLIC CURL::libcurl)
endif()
