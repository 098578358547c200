// orlix-publish: the studio's content tool. See the README, "Publishing the game".
// Exit status: 0 done, 1 failure, 2 usage error, 3 refused.

#include <cstdio>
#include <string>

#include "app/load_settings.hpp"
#include "base/task_pool.hpp"
#include "base/utf8_path.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/own_process.hpp"
#include "platform/platform.hpp"
#include "tools/publish/options.hpp"
#include "tools/publish/publish_run.hpp"
#include "tools/publish/report.hpp"
#include "tools/publish/s3_config.hpp"
#include "tools/publish/s3_store.hpp"
#include "tools/publish/store.hpp"
#include "tools/publish/upload.hpp"
#include "tools/publish/verify.hpp"

namespace {

using namespace orlix;
using namespace orlix::publish;

int usage(const std::string& why) {
    std::fprintf(stderr, "orlix-publish: %s\n%s", why.c_str(), usage_text);
    return static_cast<int>(Exit::Usage);
}

// A directory, or an S3 bucket whose keys come from the environment.
Result<std::unique_ptr<WritableStore>> open_store(const std::string& location, const Settings& settings, Reporter& reporter) {
    if (!is_s3_location(location)) return std::unique_ptr<WritableStore>(std::make_unique<DirectoryStore>(utf8_path(location)));
    auto store = open_s3_store(location, [](const char* name) { return platform::environment_variable(name); }, settings,
                               [&reporter](const Json& line, const std::string& text) { reporter.step(line, text); });
    if (!store) return store.failure();
    return std::unique_ptr<WritableStore>(std::move(*store));
}

// The launcher's own update code runs the proof: it needs the settings, a
// runtime with its blocking pool and the platform, as in the launcher.
int push(const Settings& settings, const WritableStore& store, const PublishRequest& request, Reporter& reporter) {
    const platform::SystemPlatform system;
    ProofEvents events(reporter);
    Runtime runtime;
    const CommandContext context{settings, events, runtime, system.get()};
    return static_cast<int>(run_push(request, store, reporter, context));
}

}  // namespace

int main() {
    const auto arguments = platform::own_arguments();
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "help")) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    auto options = parse_options(arguments, [](const char* name) { return platform::environment_variable(name); });
    if (!options) return usage(options.error());

    Reporter reporter(options->json ? OutputForm::JsonLines : OutputForm::Text,
                      platform::standard_error_is_terminal() ? ProgressBar::On : ProgressBar::Off);
    const Settings settings = load_settings_from_process_environment();
    if (options->command == Command::Verify && is_https_location(options->store)) {
        return static_cast<int>(run_verify(*make_https_store(options->store, settings), options->install_dir, reporter, 0));
    }
    auto store = open_store(options->store, settings, reporter);
    if (!store) return static_cast<int>(finish(reporter, Exit::Failure, "failed", store.error()));
    switch (options->command) {
        case Command::Verify: return static_cast<int>(run_verify(**store, options->install_dir, reporter, 0));
        case Command::Upload:
            return static_cast<int>(run_upload({options->files, options->last, options->prefix}, **store, reporter));
        case Command::Plan:
        case Command::Push: break;
    }
    const PublishRequest request{options->version, options->build, options->base ? BaseRequest::Yes : BaseRequest::No, 0};
    if (options->command == Command::Plan) return static_cast<int>(run_plan(request, **store, reporter));
    return push(settings, **store, request, reporter);
}
