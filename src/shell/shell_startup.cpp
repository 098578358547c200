/*
 * Supplies the link scripts in injection order and checks the embedded page before building the
 * configuration, so a missing or damaged page is reported first.
 */
#include "shell/shell_startup.hpp"

#include "platform/own_process.hpp"
#include "shell/page_scripts.hpp"

namespace orlix::shell {

std::vector<std::string> shell_page_scripts() {
    return {std::string(link_opening_script()), std::string(opener_script())};
}

Result<AppConfig> load_shell_config(const AssetTable& assets) {
    return build_on_startup_thread([&]() -> Result<AppConfig> {
        const EmbeddedAsset* page = assets.find("/index.html");
        if (!page) return fail("the embedded page is missing");
        // The decompressed page is dropped; this only proves that it can be read.
        if (auto readable = decompress(*page); !readable) return readable.failure();
        return default_app_config(&platform::environment_variable);
    });
}

}  // namespace orlix::shell
