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
#include "tools/publish/store.hpp"
#include "tools/publish/verify.hpp"

namespace {

using namespace orlix;
using namespace orlix::publish;

int usage(const std::string& why) {
    std::fprintf(stderr, "orlix-publish: %s\n%s", why.c_str(), usage_text);
    return static_cast<int>(Exit::Usage);
}

// The launcher's own update code runs the proof: it needs the settings, a
// runtime with its blocking pool and the platform, as in the launcher.
int push(const Options& options, const PublishRequest& request, Reporter& reporter) {
    const Settings settings = load_settings_from_process_environment();
    const platform::SystemPlatform system;
    ProofEvents events(reporter);
    Runtime runtime;
    const CommandContext context{settings, events, runtime, system.get()};
    const DirectoryStore store(utf8_path(options.store));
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
    if (options->command == Command::Verify) {
        const Settings settings = load_settings_from_process_environment();
        if (is_https_location(options->store)) {
            return static_cast<int>(run_verify(*make_https_store(options->store, settings), options->install_dir, reporter, 0));
        }
        const DirectoryStore store(utf8_path(options->store));
        return static_cast<int>(run_verify(store, options->install_dir, reporter, 0));
    }
    const PublishRequest request{options->version, options->build, options->base ? BaseRequest::Yes : BaseRequest::No, 0};
    if (options->command == Command::Plan) {
        const DirectoryStore store(utf8_path(options->store));
        return static_cast<int>(run_plan(request, store, reporter));
    }
    return push(*options, request, reporter);
}
