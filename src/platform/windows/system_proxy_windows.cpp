/*
 * Builds a lookup that names the proxy for a URL from the current user's Windows Internet
 * settings. The settings are read once into a shared object that the returned function keeps
 * alive. For each URL the environment comes first, then the automatic configuration script, then
 * the fixed proxy and its bypass list. The lookup is empty when the settings cannot be read or
 * name no source.
 */
#include "platform/system_proxy.hpp"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/own_process.hpp"
#include "platform/system_proxy_rules.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

// Takes over a string WinHTTP allocated with GlobalAlloc.
std::string take_global_text(LPWSTR text) {
    if (!text) return {};
    std::string result = windows::to_utf8(text);
    GlobalFree(text);
    return result;
}

class InternetSettings {
public:
    InternetSettings(InternetProxySettings fixed, std::string auto_config_url, bool auto_detect)
        : m_fixed(std::move(fixed)), m_auto_config_url(std::move(auto_config_url)), m_auto_detect(auto_detect) {
        // The session is opened only when there may be a script to ask. If opening fails it stays
        // null, ask_script gives nothing and the fixed settings decide.
        if (asks_script()) m_session = WinHttpOpen(L"Orlix Launcher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                                   WINHTTP_NO_PROXY_BYPASS, 0);
    }
    // The object owns the session handle, and a copy would close it a second time.
    InternetSettings(const InternetSettings&) = delete;
    InternetSettings& operator=(const InternetSettings&) = delete;
    ~InternetSettings() {
        if (m_session) WinHttpCloseHandle(m_session);
    }

    bool asks_script() const { return m_auto_detect || !m_auto_config_url.empty(); }
    bool is_empty() const { return !asks_script() && m_fixed.proxy_server.empty(); }

    std::optional<std::string> proxy_for(std::string_view url) const {
        const auto parts = split_url(url);
        if (!parts) return std::nullopt;
        if (environment_names_proxy(parts->scheme, [](const char* name) { return environment_variable(name); })) {
            return std::nullopt;
        }
        // An empty string counts as an answer here: the script chose no proxy, and the fixed
        // settings must not overrule it. Only nullopt falls through to them.
        if (auto scripted = ask_script(url)) return scripted;
        return proxy_for_url(m_fixed, url);
    }

private:
    // The script's answer; nothing when there is no script, or it cannot be
    // found or run (then the static settings decide).
    std::optional<std::string> ask_script(std::string_view url) const {
        if (!m_session || m_script_failed.load()) return std::nullopt;
        WINHTTP_AUTOPROXY_OPTIONS options{};
        // The options hold just a pointer to this text, so it has to live until
        // WinHttpGetProxyForUrl returns.
        const std::wstring script_url = windows::to_wide(m_auto_config_url);
        // A configured script address wins over detection; with both set, detection is not tried.
        if (!m_auto_config_url.empty()) {
            options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = script_url.c_str();
        } else {
            options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        options.fAutoLogonIfChallenged = TRUE;
        const std::wstring target = windows::to_wide(url);
        WINHTTP_PROXY_INFO info{};
        if (!WinHttpGetProxyForUrl(m_session, target.c_str(), &options, &info)) {
            // Searching for a script that is not there costs seconds: once is enough.
            if (GetLastError() == ERROR_WINHTTP_AUTODETECTION_FAILED) m_script_failed = true;
            return std::nullopt;
        }
        // Both strings are taken before the result is judged, because taking them is also what
        // frees them.
        const std::string proxy = take_global_text(info.lpszProxy);
        const std::string bypass = take_global_text(info.lpszProxyBypass);
        if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxy.empty()) return std::string{};
        return proxy_for_url({proxy, bypass}, url);
    }

    InternetProxySettings m_fixed;
    std::string m_auto_config_url;
    bool m_auto_detect;
    HINTERNET m_session = nullptr;
    // Atomic and mutable, so that const lookups on several threads can share and set it.
    mutable std::atomic<bool> m_script_failed{false};
};

}  // namespace

ProxyLookup system_proxy_lookup() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
    // Taking the text frees WinHTTP's copy, so all three strings are taken even if they end up
    // unused.
    InternetProxySettings fixed{take_global_text(config.lpszProxy), take_global_text(config.lpszProxyBypass)};
    std::string auto_config_url = take_global_text(config.lpszAutoConfigUrl);
    auto settings = std::make_shared<const InternetSettings>(std::move(fixed), std::move(auto_config_url), config.fAutoDetect != FALSE);
    if (settings->is_empty()) return {};
    return [settings](std::string_view url) { return settings->proxy_for(url); };
}

}  // namespace orlix::platform
