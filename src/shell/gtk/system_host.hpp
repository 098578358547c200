#pragma once
// The host services on a Linux desktop: links open in the default handler
// (GIO, which reports failure), items are shown through the desktop's file
// manager, and a restart starts the launcher anew before this process ends.
// Safe from any thread.

#include "app/modules/host_services.hpp"

namespace orlix::shell::gtk {

class SystemHost final : public modules::HostServices {
public:
    Status open_uri(const std::string& uri) override;
    Status reveal_item(const std::string& path) override;
    Status restart() override;
};

}  // namespace orlix::shell::gtk
