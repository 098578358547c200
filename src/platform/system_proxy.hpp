#pragma once
// The player's system proxy for the backend's requests, so they take the way
// the web view takes. Read once at start-up; the lookup is safe from any thread.

#include "base/proxy_lookup.hpp"

namespace orlix::platform {

// On Windows, the user's Internet Settings (WinHttpGetIEProxyConfigForCurrentUser):
// an auto-config script or auto-detection through WinHttpGetProxyForUrl,
// falling back to the static proxy and its bypass list when that finds
// nothing; the proxy environment variables libcurl reads come first. Empty
// on Linux, where libcurl's environment variables are the system's settings,
// and when the user has no proxy settings.
ProxyLookup system_proxy_lookup();

}  // namespace orlix::platform
