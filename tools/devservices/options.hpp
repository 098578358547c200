#pragma once
// Command-line options of orlix-devservices.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "tools/devservices/origin_server.hpp"

namespace orlix::devservices {

struct Ports {
    int account = 8443;
    int content = 8444;
    int update = 8445;
};

struct Options {
    std::filesystem::path data_dir;     // certificates live here
    std::filesystem::path content_dir;  // catalogue and windows/*.zip
    std::filesystem::path update_dir;   // update.json and packages/
    std::filesystem::path content_key;  // the public key a signed content store is checked with
    Ports ports;
    std::uint64_t bytes_per_second = 0;
    std::uint64_t stall_after = 0;
    std::vector<std::string> allowed_origins{"orlix://localhost"};
    RequestLog request_log = RequestLog::On;
    bool help = false;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The default data directory: $XDG_DATA_HOME/orlix-devservices, else
// $HOME/.local/share/orlix-devservices.
Result<std::filesystem::path> default_data_dir(const EnvironmentLookup& lookup);

// Fails with a text naming the option at fault.
Result<Options> parse_options(const std::vector<std::string>& arguments, const EnvironmentLookup& lookup);

extern const char* const kUsage;

}  // namespace orlix::devservices
