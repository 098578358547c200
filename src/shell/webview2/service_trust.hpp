#pragma once
// ORLIX_CA_FILE in the view: the page's requests to the three configured
// services' hosts accept a server certificate that chains to a certificate of
// that file, for that host's name and within its validity -- as the backend's
// HTTP client does. Every other certificate error, and every other host,
// keeps WebView2's refusal. Main thread.

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "base/handle.hpp"
#include "base/result.hpp"
#include "base/settings.hpp"
#include "shell/webview2/com_ptr.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace orlix::shell::webview2 {

class ServiceTrust {
public:
    // No file, no extra trust. Fails with "<file>: <reason>" when the file
    // cannot be read or holds no PEM certificate.
    static Result<ServiceTrust> from_settings(const Settings& settings);

    // Decides the view's server certificate errors. Nothing to do without a file.
    HRESULT attach(const ComPtr<ICoreWebView2>& view) const;

    // True when `chain` (PEM texts, the server's certificate first) is one the
    // file vouches for as `host`.
    bool vouches_for(const std::string& host, const std::vector<std::string>& chain) const;

private:
    using Store = Handle<void, [](HCERTSTORE store) { CertCloseStore(store, 0); }>;

    std::vector<std::string> m_hosts;
    std::vector<std::vector<BYTE>> m_roots;  // DER
};

}  // namespace orlix::shell::webview2
