// orlix-devservices: the account service with the news, the content store and
// the self-update host on 127.0.0.1, over HTTPS with a certificate made on first
// start. Runs until Ctrl-C.

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/devservices/account_service.hpp"
#include "tools/devservices/certificates.hpp"
#include "tools/devservices/content_store.hpp"
#include "tools/devservices/cors.hpp"
#include "tools/devservices/news_service.hpp"
#include "tools/devservices/options.hpp"
#include "tools/devservices/origin_server.hpp"
#include "tools/devservices/stop_signals.hpp"
#include "tools/devservices/update_host.hpp"

namespace {

using namespace orlix::devservices;

// An unset variable gives nothing, while one set to an empty text gives an empty string.
// default_data_dir treats both as missing.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The public key file as launchers take it: base64 of the whole file.
std::optional<std::string> content_key_setting(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly, so this mainly catches a file that did not
    // open: that sets the fail state without end-of-file. An empty file is turned away by the next
    // check.
    if (!in && !in.eof()) return std::nullopt;
    if (text.empty()) return std::nullopt;
    // Base64 turns every 3 bytes, or the remainder at the end, into 4 characters, and
    // EVP_EncodeBlock also writes a closing NUL. For 100 bytes that is 4 * 34 + 1 = 137.
    std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // The returned length leaves out the NUL, so this drops it: 136 characters stay in the example
    // of 100 bytes.
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

// Returns the exit code, so main can report and leave in one statement.
int refuse(const std::string& message) {
    std::fprintf(stderr, "orlix-devservices: %s\n", message.c_str());
    return 1;
}

void print_banner(const Options& options, const Certificates& certificates, const DemoAccount& account,
                  const OriginServer& account_origin, const OriginServer& content_origin,
                  const OriginServer& update_origin, const ContentStore& content,
                  const std::optional<std::string>& content_key) {
    const std::string ca = certificates.files.launcher_trust.string();
    const char* ca_note = certificates.origin == CertificateOrigin::Made ? "made now" : "kept from an earlier start";
    // A missing catalogue is only a note and does not stop the start. The store looks for its
    // files at each request, so a catalogue published later is served without a restart.
    const std::string content_note = content.has_catalogue()
                                         ? "from " + options.content_dir.string() + (content_key ? ", signed" : "")
                                         : "EMPTY: run tools/sample-game/publish_sample_game.py " +
                                               options.content_dir.string();
    const std::string update_note = publishes_update(options.update_dir)
                                        ? "publishing " + (options.update_dir / "update.json").string()
                                        : "no update published: answers 204";
    // The URLs carry the bound ports, so this may run only after every origin's bind has
    // succeeded; with port 0 the number is not known earlier.
    std::printf("Orlix development services\n\n");
    std::printf("  Account service + news  %s\n", account_origin.url().c_str());
    std::printf("  Content store           %s   (%s)\n", content_origin.url().c_str(), content_note.c_str());
    std::printf("  Self-update host        %s/update.json   (%s)\n", update_origin.url().c_str(),
                update_note.c_str());
    if (options.bytes_per_second > 0)
        std::printf("  Archives are sent at %llu bytes per second\n",
                    static_cast<unsigned long long>(options.bytes_per_second));
    if (options.stall_after > 0)
        std::printf("  Archives stall after %llu bytes\n", static_cast<unsigned long long>(options.stall_after));
    std::printf("\n  Demo account            %s  /  %s\n", account.email.c_str(), account.password.c_str());
    std::printf("  Certificates to trust   %s   (%s)\n\n", ca.c_str(), ca_note);
    std::printf("Point the launcher at them:\n");
    std::printf("  export ORLIX_CA_FILE=%s\n", ca.c_str());
    std::printf("  export ORLIX_ACCOUNT_URL=%s\n", account_origin.url().c_str());
    std::printf("  export ORLIX_CONTENT_URL=%s\n", content_origin.url().c_str());
    if (content_key) std::printf("  export ORLIX_CONTENT_PUBKEY=%s\n", content_key->c_str());
    std::printf("  export ORLIX_UPDATE_URL=%s/update.json\n\n", update_origin.url().c_str());
    std::printf("Press Ctrl-C to stop.\n");
    // Output to a pipe or file is fully buffered, and main goes on to block in wait, so without
    // this a script reading the banner would see nothing until shutdown.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc), environment);
    // A bad command line prints the usage to stderr and exits with 1, while a request for help
    // prints it to stdout and exits with 0.
    if (!options) return refuse(options.error() + "\n" + kUsage);
    if (options->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // Threads inherit the signal mask of the thread that creates them, so blocking here keeps the
    // stop signals from ending the process through a server thread. A Ctrl-C during the rest of
    // the start stays pending until wait picks it up.
    const StopSignals stop_signals;  // before any thread exists

    // Printed paths must work from any directory.
    options->data_dir = std::filesystem::absolute(options->data_dir);
    options->content_dir = std::filesystem::absolute(options->content_dir);
    options->update_dir = std::filesystem::absolute(options->update_dir);

    auto certificates = ensure_certificates(options->data_dir);
    if (!certificates) return refuse(certificates.error());

    const DemoAccount account = demo_account();
    SessionRegistry sessions{TokenLifetimes{}};
    // Declared before the origins, so it is destroyed after them: the content routes hold a
    // pointer to this object.
    ContentStore content({options->content_dir, options->bytes_per_second, options->stall_after});
    // A signed store's launchers check it with this key.
    std::optional<std::string> content_key;
    // The key file is read only for a signed store, so an unsigned one starts without it.
    // content_key then stays empty, and the banner leaves out the ORLIX_CONTENT_PUBKEY line.
    if (content.is_signed()) {
        content_key = content_key_setting(options->content_key);
        if (!content_key) {
            return refuse("the content store is signed, and the key file " + options->content_key.string() +
                          " cannot be read; give --content-key FILE");
        }
    }

    OriginServer account_origin("account", certificates->files, options->request_log);
    OriginServer content_origin("content", certificates->files, options->request_log);
    OriginServer update_origin("update", certificates->files, options->request_log);
    // All three ports are bound before any origin starts, so a port already in use ends the
    // program before it serves a request. The pairs hold pointers because an OriginServer cannot
    // be copied.
    for (auto [origin, port] : {std::pair{&account_origin, options->ports.account},
                                std::pair{&content_origin, options->ports.content},
                                std::pair{&update_origin, options->ports.update}}) {
        if (auto bound = origin->bind(port); !bound) return refuse(bound.error());
    }

    allow_cross_origin(account_origin.server(), options->allowed_origins);
    add_account_routes(account_origin.server(), sessions, account);
    // Takes the account origin's URL for its picture links, so it must come after bind has settled
    // the port.
    add_news_routes(account_origin.server(), account_origin.url());
    content.add_routes(content_origin.server());
    add_update_routes(update_origin.server(), options->update_dir);

    // Routes and cross-origin rules are in place before the first start, because each origin
    // serves on its own thread and its handler table must not change while requests read it.
    account_origin.start();
    content_origin.start();
    update_origin.start();
    print_banner(*options, *certificates, account, account_origin, content_origin, update_origin, content, content_key);

    // The main thread sleeps here while the origins' threads serve, and goes on when SIGINT,
    // SIGTERM or SIGHUP arrives.
    const char* signal_name = stop_signals.wait();
    std::printf("\n%s: stopping the development services\n", signal_name);
    std::fflush(stdout);
    // Must come before content_origin.stop(), which joins that origin's thread. A stalled body
    // loops until the client leaves or this flag is set, so in the other order the stop could wait
    // as long as the client stays connected.
    content.begin_shutdown();
    update_origin.stop();
    content_origin.stop();
    account_origin.stop();
    std::printf("stopped\n");
    return 0;
}
