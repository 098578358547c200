// How the Internet Settings choose a request's proxy: the proxy list in both
// of its forms, the bypass list, the machine itself kept direct, and the
// environment coming first.

#include "platform/system_proxy_rules.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orlix::platform {
namespace {

struct ProxyCase {
    const char* proxy_server;
    const char* bypass;
    const char* url;
    const char* expected;  // "" for direct
};

TEST(SystemProxyRules, ProxyForUrl) {
    const ProxyCase cases[] = {
        // One proxy for every scheme.
        {"127.0.0.1:8888", "", "https://accounts.example.com/auth/sign-in", "http://127.0.0.1:8888"},
        {"127.0.0.1:8888", "", "http://accounts.example.com/", "http://127.0.0.1:8888"},
        {"proxy.corp", "", "https://a.example.com/", "http://proxy.corp:80"},
        {"http://proxy.corp:3128/", "", "https://a.example.com/", "http://proxy.corp:3128"},
        {"https://proxy.corp:3129", "", "https://a.example.com/", "https://proxy.corp:3129"},
        // By scheme: each scheme its own, a scheme without an entry direct.
        {"http=web.corp:80;https=secure.corp:8443", "", "https://a.example.com/", "http://secure.corp:8443"},
        {"http=web.corp:80;https=secure.corp:8443", "", "http://a.example.com/", "http://web.corp:80"},
        {"http=web.corp:80;ftp=files.corp:21", "", "https://a.example.com/", ""},
        {"HTTPS=Secure.Corp:8443", "", "https://a.example.com/", "http://Secure.Corp:8443"},
        {"ftp=files.corp:21 fallback.corp:8080", "", "https://a.example.com/", "http://fallback.corp:8080"},
        // A list of proxies: the first is taken.
        {"first.corp:8080;second.corp:8080", "", "https://a.example.com/", "http://first.corp:8080"},
        {"[::1]:3128", "", "https://a.example.com/", "http://[::1]:3128"},
        // No usable proxy: direct.
        {"", "", "https://a.example.com/", ""},
        {"socks://s.corp:1080", "", "https://a.example.com/", ""},
        {"proxy.corp:port", "", "https://a.example.com/", ""},
        {"proxy.corp:8080", "", "not a url", ""},
        // <local>: names without a dot go direct; dotted names and addresses do not, nor IPv6 addresses.
        {"p:8080", "<local>", "https://intranet/news", ""},
        {"p:8080", "<LOCAL>", "https://Intranet:9443/", ""},
        {"p:8080", "<local>", "https://10.0.0.5:9443/", "http://p:8080"},
        {"p:8080", "<local>", "https://a.example.com/", "http://p:8080"},
        {"p:8080", "<local>", "https://[fe80::1]/", "http://p:8080"},
        {"p:8080", "", "https://intranet/news", "http://p:8080"},
        // The machine itself goes direct whatever the list says, unless it says <-loopback>.
        {"p:8080", "", "https://127.0.0.1:9443/", ""},
        {"p:8080", "", "http://127.0.0.1/", ""},
        {"p:8080", "", "https://127.254.3.1/", ""},
        {"p:8080", "a.test", "https://127.0.0.1/", ""},
        {"p:8080", "", "https://localhost:9443/", ""},
        {"p:8080", "", "https://LocalHost/", ""},
        {"p:8080", "", "https://[::1]:9443/", ""},
        {"p:8080", "", "https://[0:0:0:0:0:0:0:1]/", ""},
        {"p:8080", "", "https://[0000::0:001]/", ""},
        {"127.0.0.1:3128", "<local>", "https://127.0.0.1:8443/auth/sign-in", ""},
        {"p:8080", "<-loopback>", "https://127.0.0.1:9443/", "http://p:8080"},
        {"p:8080", "<-Loopback>", "https://localhost/", "http://p:8080"},
        {"p:8080", "a.test;<-loopback>", "https://[::1]/", "http://p:8080"},
        {"p:8080", "<-loopback>", "https://a.test/", "http://p:8080"},
        // ... where localhost is still a name without a dot, and an entry still names what it names.
        {"p:8080", "<local>;<-loopback>", "https://localhost/", ""},
        {"p:8080", "<-loopback> 127.0.0.1", "https://127.0.0.1/", ""},
        // Only the machine itself: near misses take the proxy.
        {"p:8080", "", "https://128.0.0.1/", "http://p:8080"},
        {"p:8080", "", "https://127.0.0.256/", "http://p:8080"},
        {"p:8080", "", "https://127.0.0.1.example.com/", "http://p:8080"},
        {"p:8080", "", "https://localhost.example.com/", "http://p:8080"},
        {"p:8080", "", "https://[::2]/", "http://p:8080"},
        {"p:8080", "", "https://[1::1]/", "http://p:8080"},
        {"p:8080", "", "https://[::1:1]/", "http://p:8080"},
        {"p:8080", "", "https://[1:0:0:0:0:0:0:1]/", "http://p:8080"},
        // Names and addresses, case-insensitive, with "*" anywhere.
        {"p:8080", "a.example.com", "https://A.Example.com/x", ""},
        {"p:8080", "example.com", "https://a.example.com/x", "http://p:8080"},
        {"p:8080", "*.example.com", "https://a.example.com/x", ""},
        {"p:8080", "*.example.com", "https://example.com/x", "http://p:8080"},
        {"p:8080", "10.*", "https://10.1.2.3/x", ""},
        {"p:8080", "10.*", "https://110.1.2.3/x", "http://p:8080"},
        {"p:8080", "*", "https://anything.test/", ""},
        {"p:8080", "a*c.test", "https://abbbc.test/", ""},
        {"p:8080", "a*c.test", "https://abbbd.test/", "http://p:8080"},
        // Several entries, parted by ';' or white space.
        {"p:8080", "one.test; two.test\tthree.test", "https://three.test/", ""},
        {"p:8080", "one.test;;two.test;", "https://two.test/", ""},
        // With a port: that port only.
        {"p:8080", "10.0.0.5:9443", "https://10.0.0.5:9443/auth", ""},
        {"p:8080", "10.0.0.5:9443", "https://10.0.0.5:9444/auth", "http://p:8080"},
        {"p:8080", "<-loopback>;127.0.0.1:9443", "https://127.0.0.1:9443/auth", ""},
        {"p:8080", "<-loopback>;127.0.0.1:9443", "https://127.0.0.1:9444/auth", "http://p:8080"},
        {"p:8080", "a.test:443", "https://a.test/", ""},
        {"p:8080", "a.test:*", "https://a.test:1234/", ""},
        // With a scheme: that scheme only.
        {"p:8080", "https://a.test", "https://a.test/", ""},
        {"p:8080", "http://a.test", "https://a.test/", "http://p:8080"},
        // User information and IPv6 hosts in the URL.
        {"p:8080", "a.test", "https://user:pw@a.test:8443/", ""},
        {"p:8080", "fe80::1", "https://[fe80::1]:9443/", ""},
        {"p:8080", "fe80::1", "https://[fe80::2]:9443/", "http://p:8080"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxy_for_url({c.proxy_server, c.bypass}, c.url), c.expected)
            << "proxy " << c.proxy_server << ", bypass " << c.bypass << ", url " << c.url;
    }
}

TEST(SystemProxyRules, SplitUrl) {
    const auto parts = split_url("HTTPS://User@Host.Example:8443/path?q#f");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "host.example");
    EXPECT_EQ(parts->port, 8443);
    EXPECT_EQ(split_url("http://a.test")->port, 80);
    EXPECT_EQ(split_url("https://a.test")->port, 443);
    EXPECT_FALSE(split_url("a.test/path"));
    EXPECT_FALSE(split_url("https:///path"));
    EXPECT_FALSE(split_url("https://a.test:99999999/"));
}

TEST(SystemProxyRules, EnvironmentComesFirst) {
    struct EnvironmentCase {
        std::map<std::string, std::string> variables;
        const char* scheme;
        bool names_proxy;
    };
    const EnvironmentCase cases[] = {
        {{}, "https", false},
        {{{"https_proxy", "http://e:1"}}, "https", true},
        {{{"HTTPS_PROXY", "http://e:1"}}, "https", true},
        {{{"all_proxy", "http://e:1"}}, "https", true},
        {{{"ALL_PROXY", "http://e:1"}}, "http", true},
        {{{"http_proxy", "http://e:1"}}, "http", true},
        // libcurl reads neither of these for https, nor HTTP_PROXY at all.
        {{{"http_proxy", "http://e:1"}}, "https", false},
        {{{"HTTP_PROXY", "http://e:1"}}, "http", false},
        // An empty variable names nothing; no_proxy alone names no proxy (libcurl applies it itself).
        {{{"https_proxy", ""}}, "https", false},
        {{{"no_proxy", "*"}}, "https", false},
    };
    for (const auto& c : cases) {
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            if (found == c.variables.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(environment_names_proxy(c.scheme, lookup), c.names_proxy)
            << c.scheme << " with " << (c.variables.empty() ? "nothing" : c.variables.begin()->first);
    }
}

}  // namespace
}  // namespace orlix::platform
