#pragma once
// The host services on Windows: links open in the system's default handler
// (ShellExecuteEx, which reports failure), items are shown selected in
// Explorer, and a restart starts the launcher anew before this process ends.
// Safe from any thread: each call brings COM up on its thread if needed.

#include "app/modules/host_services.hpp"

namespace orlix::shell::webview2 {

class SystemHost final : public modules::HostServices {
public:
    Status open_uri(const std::string& uri) override;
    Status reveal_item(const std::string& path) override;
    Status restart() override;
};

}  // namespace orlix::shell::webview2
