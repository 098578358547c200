#pragma once
// The start-up both window hosts share before they make a window.

#include <string>
#include <vector>

#include "app/startup.hpp"
#include "base/result.hpp"
#include "shell/assets.hpp"

namespace orlix::shell {

// The page scripts of the shell's modules, in their registration order: link
// opening, opener, self-update, process. The first two bring page scripts; the
// commands of all four are registered with the app.
std::vector<std::string> shell_page_scripts();

// The launcher's configuration from the process environment, built on the
// start-up thread, once the embedded page is known to be readable.
Result<AppConfig> load_shell_config(const AssetTable& assets);

}  // namespace orlix::shell
