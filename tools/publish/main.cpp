// orlix-publish: the studio's content tool. See tools/publish/README.md.
// Exit status: 0 done, 1 failure, 2 usage error, 3 refused.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/load_settings.hpp"
#include "base/task_pool.hpp"
#include "base/utf8_path.hpp"
#include "platform/own_process.hpp"
#include "platform/platform.hpp"
#include "tools/publish/commands/plan.hpp"
#include "tools/publish/commands/promote.hpp"
#include "tools/publish/commands/prune.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/commands/catalogue_publish.hpp"
#include "tools/publish/commands/report.hpp"
#include "tools/publish/commands/resign.hpp"
#include "tools/publish/commands/revert.hpp"
#include "tools/publish/commands/status.hpp"
#include "tools/publish/commands/upload.hpp"
#include "tools/publish/commands/verify.hpp"
#include "tools/publish/commands/withdraw.hpp"
#include "tools/publish/options.hpp"
#include "tools/publish/stores/channel_store.hpp"
#include "tools/publish/stores/s3_config.hpp"
#include "tools/publish/stores/s3_store.hpp"
#include "tools/publish/stores/store.hpp"

namespace {

using namespace orlix;
using namespace orlix::publish;

// Goes to standard error with the reason in front, whereas --help prints the same text to standard
// output and exits with 0.
int usage(const std::string& why) {
    std::fprintf(stderr, "orlix-publish: %s\n%s", why.c_str(), usage_text);
    return static_cast<int>(Exit::Usage);
}

// What every command is run with.
struct Invocation {
    // All members are references to locals of main, which outlive the command. Nothing that lasts
    // longer than the command may keep an Invocation or a part of it.
    const Options& options;
    const Settings& settings;
    Reporter& reporter;
    const CatalogueSigning& signing;
};

// A directory, or an S3 bucket whose keys come from the environment.
Result<std::unique_ptr<WritableStore>> open_store(const Invocation& run) {
    const std::string& location = run.options.store;
    if (!is_s3_location(location)) return std::unique_ptr<WritableStore>(std::make_unique<DirectoryStore>(path_from_utf8(location)));
    // The second callback holds `run` by reference, so the store must not outlive the Invocation.
    // on_store and on_reader see to that by keeping the store as a local.
    auto store = open_s3_store(location, [](const char* name) { return platform::environment_variable(name); }, run.settings,
                               [&run](const Json& line, const std::string& text) { run.reporter.step(line, text); });
    if (!store) return store.failure();
    return std::unique_ptr<WritableStore>(std::move(*store));
}

// The commands that only read also take an https:// address.
Result<std::unique_ptr<StoreReader>> open_reader(const Invocation& run) {
    // Tested first, because open_store would read the address as a directory name. Any other
    // location is opened as a writable store and handed on as a mere reader.
    if (is_https_location(run.options.store)) return make_https_store(run.options.store, run.settings);
    auto store = open_store(run);
    if (!store) return store.failure();
    return std::unique_ptr<StoreReader>(std::move(*store));
}

// The launcher's own update code runs the proof: it needs the settings, a
// runtime with its blocking pool and the platform, as in the launcher.
Exit with_launcher_code(const Invocation& run, const std::function<Exit(const CommandContext&)>& body) {
    // The context only refers to the objects made here, so it is built last and is good only while
    // `body` runs. A body must not store it or leave work behind that uses it.
    const platform::SystemPlatform system;
    ProofEvents events(run.reporter);
    Runtime runtime;
    const CommandContext context{run.settings, events, runtime, system.get()};
    return body(context);
}

// Opens the store (a failure ends the command), then runs `body` on it.
template <typename Body>
Exit on_store(const Invocation& run, Body body) {
    // Owns the store for the length of the command: the body gets a reference that ends with this
    // function.
    auto root = open_store(run);
    if (!root) return failed(run.reporter, root.error());
    return body(**root);
}

template <typename Body>
Exit on_reader(const Invocation& run, Body body) {
    auto root = open_reader(run);
    if (!root) return failed(run.reporter, root.error());
    return body(**root);
}

// The store a command works on: the root, or the view of its channel.
const WritableStore& chosen(const Invocation& run, const WritableStore& root, const ChannelStore& channel) {
    // Returns a reference to one of its arguments, so both have to live as long as the result is
    // used. The callers build the channel view even for an empty channel name; here that view is
    // then passed over for the root.
    return run.options.channel.empty() ? root : static_cast<const WritableStore&>(channel);
}

// The members are filled by position, so this list has to follow the order in which PublishRequest
// declares them. For plan the previous build stays as Options starts it, as only push takes
// --previous-build, and the signing is a default one, as main loads none for plan.
PublishRequest publish_request(const Invocation& run) {
    const Options& options = run.options;
    return {options.version, options.build, options.base ? BaseRequest::Yes : BaseRequest::No, 0, run.signing,
            options.previous_build};
}

Exit plan(const Invocation& run) {
    return on_store(run, [&](const WritableStore& root) {
        const ChannelStore channel(root, run.options.channel);
        // A channel without a catalogue yet starts from the live one.
        auto own = channel.read_small(catalogue_name);
        // True only when a channel is named, its catalogue could be read, and there is none. A
        // failed read is not taken for a missing catalogue: the plan then goes to the channel
        // itself.
        const bool from_live = !run.options.channel.empty() && own && !*own;
        if (from_live) run.reporter.step({{"step", "note"}, {"text", "The channel starts from the live catalogue."}},
                                         "Note: the channel has no catalogue yet; it starts from the live one.");
        return with_launcher_code(run, [&](const CommandContext& context) {
            // Reads from the root instead of seeding the channel as push does, so planning for a
            // new channel leaves it unseeded.
            return run_plan(publish_request(run), from_live ? root : chosen(run, root, channel), run.reporter, context);
        });
    });
}

Exit push(const Invocation& run) {
    return on_store(run, [&](const WritableStore& root) {
        const ChannelStore channel(root, run.options.channel);
        if (!run.options.channel.empty()) {
            // A signed store's channel is signed too: refused before it is seeded.
            auto live = root.read_small(catalogue_name);
            // This is the root's catalogue, not the channel's, since the channel may have none
            // yet.
            if (!live) return failed(run.reporter, "The store's catalogue cannot be read: " + live.error());
            auto unsigned_refused = signing_refusal(root, *live, run.signing);
            // A failed result means the question could not be answered and ends as a failure; a
            // filled optional is the answer no and ends as a refusal.
            if (!unsigned_refused) return failed(run.reporter, unsigned_refused.error());
            if (*unsigned_refused) return refused(run.reporter, {**unsigned_refused}, "Nothing was published.");
            // The first step here that may write to the store. run_push comes after it and works
            // on the channel view, so a failed seeding has to end the command.
            if (auto seeded = seed_channel(channel, run.reporter, run.signing); !seeded) {
                return failed(run.reporter, seeded.error());
            }
        }
        return with_launcher_code(run, [&](const CommandContext& context) {
            return run_push(publish_request(run), chosen(run, root, channel), run.reporter, context);
        });
    });
}

Exit verify(const Invocation& run) {
    return on_reader(run, [&](const StoreReader& root) {
        if (run.options.channel.empty()) {
            // The 0 leaves the number of threads to run_verify, which takes one per core.
            return run_verify(root, run.options.install_dir, run.reporter, 0, run.signing.public_key);
        }
        const ChannelReader channel(root, run.options.channel);
        return run_verify(channel, run.options.install_dir, run.reporter, 0, run.signing.public_key);
    });
}

Exit status(const Invocation& run) {
    return on_reader(run, [&](const StoreReader& root) {
        // Gets the root and the channel's name rather than a view, unlike the other commands that
        // take a channel.
        return run_status(root, run.options.channel, run.reporter, {run.signing.public_key, run.signing.now});
    });
}

Exit upload(const Invocation& run) {
    return on_store(run, [&](const WritableStore& root) {
        // Works on the root: upload takes no --channel, and a channel set in the environment is
        // not picked up for it.
        return run_upload({run.options.files, run.options.last, run.options.prefix}, root, run.reporter);
    });
}

Exit promote(const Invocation& run) {
    return on_store(run, [&](const WritableStore& root) {
        // Needs no choice between root and channel, since parse_options demands a valid --channel
        // for promote.
        const ChannelStore channel(root, run.options.channel);
        return with_launcher_code(run, [&](const CommandContext& context) {
            return run_promote(channel, run.reporter, context, run.signing);
        });
    });
}

Exit revert(const Invocation& run) {
    return on_store(run, [&](const WritableStore& root) {
        const ChannelStore channel(root, run.options.channel);
        return with_launcher_code(run, [&](const CommandContext& context) {
            // Runs on the channel as it stands; unlike push, nothing is seeded here first.
            return run_revert({run.options.revert_to, run.options.revert_as, 0, run.signing}, chosen(run, root, channel),
                              run.reporter, context);
        });
    });
}

Exit withdraw(const Invocation& run) {
    return on_store(run, [&](const WritableStore& root) {
        const ChannelStore channel(root, run.options.channel);
        // Needs no launcher context: run_withdraw rewrites the catalogue and proves no archives.
        return run_withdraw(run.options.version, chosen(run, root, channel), run.reporter, run.signing);
    });
}

Exit prune(const Invocation& run) {
    return on_store(run, [&](const WritableStore& root) {
        // Covers the root, as prune takes no --channel. The time is passed in with the request,
        // next to the number of days it is measured against.
        return run_prune({run.options.older_than_days, run.options.dry_run, std::chrono::system_clock::now()}, root,
                         run.reporter);
    });
}

Exit resign(const Invocation& run) {
    return on_store(run, [&](const WritableStore& root) {
        const ChannelStore channel(root, run.options.channel);
        return run_resign(chosen(run, root, channel), run.reporter, run.signing);
    });
}

// Ties a command to the function above that runs it. They share one signature so that main can
// call any of them without knowing which.
struct CommandEntry {
    Command command;
    Exit (*run)(const Invocation&);
};

// Each command parse_options can return needs its row, because main uses the search result without
// testing for the end. The size has to be kept in step by hand: with one row too few the last
// entry would be filled with a null function and still compile.
constexpr std::array<CommandEntry, 10> commands{{
    {Command::Plan, &plan},
    {Command::Push, &push},
    {Command::Verify, &verify},
    {Command::Upload, &upload},
    {Command::Promote, &promote},
    {Command::Revert, &revert},
    {Command::Withdraw, &withdraw},
    {Command::Status, &status},
    {Command::Prune, &prune},
    {Command::Resign, &resign},
}};

// Plan, upload and prune write no catalogue and check none.
bool uses_signing(Command command) {
    // Named by exception, so a command added later loads the signing setup unless it is listed
    // here. Verify and status write nothing but need the public key.
    return command != Command::Plan && command != Command::Upload && command != Command::Prune;
}

}  // namespace

int main() {
    const auto arguments = platform::own_arguments();
    // Help is recognised only as the sole argument; "push --help" goes on to parse_options and
    // ends as an unknown option with status 2.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "help")) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    // Comes before the Reporter, which needs to know about --json, so a usage error is plain text
    // in either form.
    auto options = parse_options(arguments, [](const char* name) { return platform::environment_variable(name); });
    if (!options) return usage(options.error());

    // The progress bar is drawn only for a terminal, so a log that captures standard error is not
    // filled with it.
    Reporter reporter(options->json ? OutputForm::JsonLines : OutputForm::Text,
                      platform::standard_error_is_terminal() ? ProgressBar::On : ProgressBar::Off);
    const auto entry = std::find_if(commands.begin(), commands.end(),
                                    [&](const CommandEntry& e) { return e.command == options->command; });
    // parse_options gives only the commands the table holds. An exception
    // ends the command as a failure, the stack unwound: no lock stays behind.
    return static_cast<int>(run_guarded(reporter, [&] {
        // Loaded inside run_guarded, so that an exception from here is also turned into an exit
        // status.
        const Settings settings = load_settings_from_process_environment();
        CatalogueSigning signing;
        if (uses_signing(options->command)) {
            auto loaded = load_signing([](const char* name) { return platform::environment_variable(name); },
                                       options->unsigned_write ? UnsignedRequest::Yes : UnsignedRequest::No,
                                       options->expires_in_days, Clock::now());
            // An --unsigned that clashes with a key is a mistake in how the tool was called, so it
            // ends with status 2 and the usage text, not as a failure. It is known by its text, so
            // load_signing must hand that constant on unchanged.
            if (!loaded && loaded.error() == unsigned_with_key_text) {
                std::fprintf(stderr, "orlix-publish: %s\n%s", loaded.error().c_str(), usage_text);
                return Exit::Usage;
            }
            if (!loaded) return failed(reporter, loaded.error());
            signing = std::move(*loaded);
        }
        return entry->run({*options, settings, reporter, signing});
    }));
}
