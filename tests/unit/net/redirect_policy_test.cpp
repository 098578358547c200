// Which redirects the HTTP client follows: a table of hops.

#include "net/redirect_policy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orlix::net {
namespace {

struct HopCase {
    const char* from;
    const char* to;
    Schemes schemes;
    CarriesSecret secret;
    bool follows;
};

constexpr auto any = Schemes::HttpAndHttps;
constexpr auto https_only = Schemes::HttpsOnly;
constexpr auto plain = CarriesSecret::No;
constexpr auto secret = CarriesSecret::Yes;
constexpr auto signature = CarriesSecret::Signature;

TEST(RedirectPolicy, Table) {
    const HopCase cases[] = {
        // Never from https down to http, with or without a secret, whatever the host.
        {"https://a.test/x", "http://a.test/x", any, plain, false},
        {"https://a.test/x", "http://a.test/x", any, secret, false},
        {"https://a.test/x", "HTTP://b.test/y", any, plain, false},
        {"https://a.test:8443/x", "http://a.test:8443/x", any, plain, false},
        // Within https, and from http up to https, a request without a secret moves freely.
        {"https://a.test/x", "https://cdn.test/x", any, plain, true},
        {"https://a.test/x", "https://a.test:444/x", any, plain, true},
        {"http://a.test/x", "https://a.test/x", any, plain, true},
        {"http://a.test/x", "http://b.test/x", any, plain, true},
        // A request carrying a secret stays at its origin: scheme, host and port.
        {"https://a.test/x", "https://a.test/y?z", any, secret, true},
        {"https://a.test/x", "https://A.TEST:443/y", any, secret, true},
        {"https://a.test/x", "https://b.test/x", any, secret, false},
        {"https://a.test/x", "https://a.test:8443/x", any, secret, false},
        {"https://127.0.0.1:8443/x", "https://localhost:8443/x", any, secret, false},
        {"http://a.test/x", "https://a.test/x", any, secret, false},
        {"http://a.test/x", "http://a.test:80/y", any, secret, true},
        // A signed request follows no redirect, not even to its own origin.
        {"https://a.test/x", "https://a.test/y", any, signature, false},
        {"https://a.test/bucket/key", "https://a.test/bucket/key", any, signature, false},
        {"http://127.0.0.1:9000/b/k", "http://127.0.0.1:9000/b/k2", any, signature, false},
        {"https://a.test/x", "https://b.test/x", any, signature, false},
        // Only http and https; only https where the caller asks for it.
        {"https://a.test/x", "ftp://a.test/x", any, plain, false},
        {"https://a.test/x", "file:///etc/passwd", any, plain, false},
        {"http://a.test/x", "http://a.test/y", https_only, plain, false},
        {"https://a.test/x", "https://b.test/y", https_only, plain, true},
        // A Location that is not a URL is not followed.
        {"https://a.test/x", "https://[::1/x", any, plain, false},
        {"https://a.test/x", "", any, plain, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(may_follow_redirect(c.from, c.to, c.schemes, c.secret), c.follows)
            << c.from << " -> " << c.to << (c.secret == secret ? " with a secret" : c.secret == signature ? " signed" : "");
    }
}

TEST(RedirectPolicy, OriginsNormaliseCaseAndDefaultPorts) {
    EXPECT_EQ(origin_of("HTTPS://Store.Test/x"), (Origin{"https", "store.test", "443"}));
    EXPECT_EQ(origin_of("http://store.test:8080"), (Origin{"http", "store.test", "8080"}));
    EXPECT_EQ(origin_of("https://[::1]:8445/u.json"), (Origin{"https", "[::1]", "8445"}));
    EXPECT_FALSE(origin_of("/relative/path").has_value());
    EXPECT_FALSE(origin_of("not a url").has_value());
}

TEST(RedirectPolicy, MethodAfterRedirect) {
    using enum Method;
    struct Case {
        long status;
        Method before;
        Method after;
    };
    const Case cases[] = {
        // 301 and 302 turn only a POST into a GET: a moved PUT or DELETE stays
        // what it was, so that a read never answers for a write.
        {301, Post, Get}, {301, Put, Put}, {301, Delete, Delete}, {301, Head, Head}, {301, Get, Get},
        {302, Post, Get}, {302, Put, Put}, {302, Delete, Delete}, {302, Head, Head}, {302, Get, Get},
        // 303 asks for a GET of another resource, whatever the method; a HEAD stays a HEAD.
        {303, Post, Get}, {303, Put, Get}, {303, Delete, Get}, {303, Head, Head}, {303, Get, Get},
        // 307 and 308 keep every method.
        {307, Post, Post}, {307, Put, Put}, {307, Delete, Delete}, {307, Head, Head}, {307, Get, Get},
        {308, Post, Post}, {308, Put, Put}, {308, Delete, Delete}, {308, Head, Head}, {308, Get, Get},
        // Any other redirect keeps the method too.
        {300, Put, Put}, {300, Post, Post},
    };
    const auto name = [](Method method) {
        switch (method) {
            case Get: return "GET";
            case Post: return "POST";
            case Put: return "PUT";
            case Head: return "HEAD";
            case Delete: return "DELETE";
        }
        return "?";
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(method_after_redirect(c.status, c.before)), std::string(name(c.after))) << c.status << " " << name(c.before);
    }
}

TEST(RedirectPolicy, RedirectStatuses) {
    for (const long status : {300L, 301L, 302L, 303L, 307L, 308L, 399L}) EXPECT_TRUE(is_redirect_status(status)) << status;
    for (const long status : {200L, 204L, 304L, 400L, 299L}) EXPECT_FALSE(is_redirect_status(status)) << status;
}

}  // namespace
}  // namespace orlix::net
