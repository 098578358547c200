#pragma once
// Real ZIP archives made at test time by Python's zipfile (make_zip.py beside
// this file). The event sink that records what a command emits is in
// recording_event_sink.hpp, included here for the tests that use both.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/recording_event_sink.hpp"

namespace orlix::test {

// `entries` is make_zip.py's JSON list, e.g.
// {{"name":"data/"}, {"name":"data/a.pak","data":"x","method":"deflate"}}.
// Throws when the archive cannot be made.
void make_zip(const std::filesystem::path& out, const nlohmann::json& entries);

// The same archive's bytes, for a test server to serve.
std::string make_zip_bytes(const nlohmann::json& entries);

}  // namespace orlix::test
