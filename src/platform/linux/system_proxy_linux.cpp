/*
 * Returns a default-constructed lookup without asking the system for anything.
 */
#include "platform/system_proxy.hpp"

namespace orlix::platform {

ProxyLookup system_proxy_lookup() { return {}; }

}  // namespace orlix::platform
