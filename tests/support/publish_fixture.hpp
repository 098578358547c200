#pragma once
// orlix-publish's commands against a directory store in a temporary
// directory: what their reporter printed, build folders made from a table of
// files, and what a command needs to run. Header only: the tests that use it
// link orlix_publish, the rest of the support library does not.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/command_context.hpp"
#include "platform/platform.hpp"
#include "support/recording_event_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_names.hpp"
#include "tools/publish/commands/report.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::test {

// What the reporter printed, JSON lines and problem texts alike.
class Captured {
public:
    Captured()
        : m_file(std::tmpfile()),
          reporter(publish::OutputForm::JsonLines, publish::ProgressBar::Off, m_file, m_file) {}
    ~Captured() { std::fclose(m_file); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    std::vector<Json> lines() {
        std::fflush(m_file);
        std::rewind(m_file);
        std::vector<Json> lines;
        char buffer[65536];
        while (std::fgets(buffer, sizeof buffer, m_file)) lines.push_back(parse_json(buffer).value());
        std::fseek(m_file, 0, SEEK_END);
        return lines;
    }
    std::vector<Json> steps(const std::string& step) {
        std::vector<Json> found;
        for (auto& line : lines()) {
            if (line["step"] == step) found.push_back(line);
        }
        return found;
    }
    // The reasons of every refusal, a line each.
    std::string all_reasons() {
        std::string text;
        for (auto& line : steps("refused")) text += line["reason"].get<std::string>() + "\n";
        return text;
    }
    std::string last_text() {
        const auto all = lines();
        return all.empty() || !all.back().contains("text") ? "" : all.back()["text"].get<std::string>();
    }

private:
    std::FILE* m_file;

public:
    publish::Reporter reporter;
};

// A catalogue step as the walk reads it: version, type and previousVersion,
// without the checking members (size, sha256, growth) beside them.
inline Json step_identity(const Json& step) {
    Json identity = Json::object();
    for (const char* name : {"version", "type", "previousVersion"}) {
        if (step.contains(name)) identity[name] = step[name];
    }
    return identity;
}

// A directory store under a fresh temporary directory, and the context its
// pushes prove their archives with.
struct PublishFixture {
    TempDir root;
    std::filesystem::path store_dir = root / "store";
    publish::DirectoryStore store{store_dir};
    Settings settings;
    RecordingEventSink events;
    platform::SystemPlatform platform;
    Runtime runtime;
    CommandContext context{settings, events, runtime, platform.get()};

    // The folder NAME beside the store, holding exactly `files`.
    std::filesystem::path make_build(const std::string& name, const Tree& files) {
        const std::filesystem::path dir = root / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const auto& [path, content] : files) {
            std::filesystem::create_directories((dir / path).parent_path());
            write_file(dir / path, content);
        }
        return dir;
    }
    // The catalogue of the live store, or of the store below `prefix`.
    std::string catalogue(const std::string& prefix = "") {
        return read_file(store_dir / prefix / "version-history.json");
    }
};

}  // namespace orlix::test

// The names the publish tests use unqualified, taken in with one
// `using namespace fixture_names;`.
namespace orlix::publish::fixture_names {
using namespace test::common_names;
using test::Captured;
}  // namespace orlix::publish::fixture_names
