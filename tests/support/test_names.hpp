#pragma once
// The names most test files use unqualified, for a test kit's own name
// block to take in: `using namespace test::common_names;`.

#include <filesystem>
#include <map>
#include <string>

#include "support/recording_event_sink.hpp"
#include "support/temp_dir.hpp"

namespace orlix::test {

// A folder's files: name (with '/') and content.
using Tree = std::map<std::string, std::string>;

namespace common_names {
namespace fs = std::filesystem;
using test::read_file;
using test::RecordingEventSink;
using test::TempDir;
using test::Tree;
using test::write_file;
}  // namespace common_names

}  // namespace orlix::test
