#pragma once
// The host services of the window's system: links open in its default
// handler, which reports failure; items are shown in its file manager; and a
// restart starts the launcher anew before this process ends. Safe from any
// thread. One implementation per system: gtk/system_host.cpp (GIO and the
// desktop's file manager service) and webview2/system_host.cpp
// (ShellExecuteEx and Explorer; each call brings COM up on its thread if
// needed).

#include "app/modules/host_services.hpp"

namespace orlix::shell {

class SystemHost final : public modules::HostServices {
public:
    Status open_uri(const std::string& uri) override;
    Status reveal_item(const std::string& path) override;
    Status restart() override;
};

}  // namespace orlix::shell
