// orlix-publish: the studio's content tool. See the README, "Publishing the game".
// Exit status: 0 done, 1 failure, 2 usage error, 3 refused.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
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
#include "tools/publish/store_commands.hpp"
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
    if (!is_s3_location(location)) return std::unique_ptr<WritableStore>(std::make_unique<DirectoryStore>(path_from_utf8(location)));
    auto store = open_s3_store(location, [](const char* name) { return platform::environment_variable(name); }, settings,
                               [&reporter](const Json& line, const std::string& text) { reporter.step(line, text); });
    if (!store) return store.failure();
    return std::unique_ptr<WritableStore>(std::move(*store));
}

// The launcher's own update code runs the proof: it needs the settings, a
// runtime with its blocking pool and the platform, as in the launcher.
int with_launcher_code(const Settings& settings, Reporter& reporter,
                       const std::function<Exit(const CommandContext&)>& run) {
    const platform::SystemPlatform system;
    ProofEvents events(reporter);
    Runtime runtime;
    const CommandContext context{settings, events, runtime, system.get()};
    return static_cast<int>(run(context));
}

// Commands beyond verify, plan and push; a channel is a view of the store.
int run_on_store(const Options& options, const Settings& settings, const WritableStore& root, Reporter& reporter) {
    const ChannelStore channel(root, options.channel);
    const WritableStore& store = options.channel.empty() ? static_cast<const WritableStore&>(root) : channel;
    switch (options.command) {
    case Command::Promote:
        return with_launcher_code(settings, reporter, [&](const CommandContext& context) { return run_promote(channel, reporter, context); });
    case Command::Revert:
        return with_launcher_code(settings, reporter, [&](const CommandContext& context) {
            return run_revert({options.revert_to, options.revert_as, 0}, store, reporter, context);
        });
    case Command::Withdraw:
        return static_cast<int>(run_withdraw(options.version, store, reporter));
    case Command::Upload:
        return static_cast<int>(run_upload({options.files, options.last, options.prefix}, root, reporter));
    case Command::Prune:
        return static_cast<int>(run_prune({options.older_than_days, options.dry_run, std::chrono::system_clock::now()}, root, reporter));
    default:
        break;
    }
    const PublishRequest request{options.version, options.build, options.base ? BaseRequest::Yes : BaseRequest::No, 0};
    if (options.command == Command::Plan) {
        // A channel without a catalogue yet starts from the live one.
        auto own = channel.read_small(catalogue_name);
        const bool from_live = !options.channel.empty() && own && !*own;
        if (from_live) reporter.step({{"step", "note"}, {"text", "The channel starts from the live catalogue."}},
                                     "Note: the channel has no catalogue yet; it starts from the live one.");
        return static_cast<int>(run_plan(request, from_live ? static_cast<const WritableStore&>(root) : store, reporter));
    }
    if (!options.channel.empty()) {
        if (auto seeded = seed_channel(channel, reporter); !seeded) {
            return static_cast<int>(finish(reporter, Exit::Failure, "failed", seeded.error()));
        }
    }
    return with_launcher_code(settings, reporter, [&](const CommandContext& context) { return run_push(request, store, reporter, context); });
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
    if (options->command == Command::Verify || options->command == Command::Status) {
        std::unique_ptr<StoreReader> root;
        if (is_https_location(options->store)) {
            root = make_https_store(options->store, settings);
        } else {
            auto opened = open_store(options->store, settings, reporter);
            if (!opened) return static_cast<int>(finish(reporter, Exit::Failure, "failed", opened.error()));
            root = std::move(*opened);
        }
        if (options->command == Command::Status) return static_cast<int>(run_status(*root, options->channel, reporter));
        if (options->channel.empty()) return static_cast<int>(run_verify(*root, options->install_dir, reporter, 0));
        const ChannelReader channel(*root, options->channel);
        return static_cast<int>(run_verify(channel, options->install_dir, reporter, 0));
    }
    auto store = open_store(options->store, settings, reporter);
    if (!store) return static_cast<int>(finish(reporter, Exit::Failure, "failed", store.error()));
    return run_on_store(*options, settings, **store, reporter);
}
