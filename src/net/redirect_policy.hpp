#pragma once
// Which redirects the HTTP client follows. The client follows them itself, hop
// by hop, so that a server cannot move a password, a token or a game archive
// onto plain HTTP or to another party by answering 3xx. Pure logic: no network.
// Safe to call from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace orlix::net {

// Whether a request carries a secret: a body (the sign-in's password) or an
// Authorization header (a session token), or a signature made with the
// caller's keys. libcurl signs every hop afresh, so following any redirect of
// a signed request would have the keys sign a request the caller never made
// (another object, another bucket); a signed request follows none.
enum class CarriesSecret { No, Yes, Signature };

// Scheme, host and port of a URL; letter case and default ports normalised,
// so https://H:443 and https://h are one origin.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

// The origin of an absolute URL, or none for a text that is not one.
std::optional<Origin> origin_of(std::string_view url);

// A 3xx reply other than 304 that names a Location is a redirect.
bool is_redirect_status(long status);

// May the client follow a redirect from `from` (the URL just requested) to
// `to` (the Location, resolved against `from`)? Never when `to` is not an
// absolute http or https URL that `schemes` allows, never from https to plain
// http, for a request that carries a secret never to another origin, and for
// a signed request never at all.
bool may_follow_redirect(std::string_view from, std::string_view to, Schemes schemes, CarriesSecret secret);

// The method of the next hop: 301 and 302 turn a POST into a GET without a
// body, as browsers do, and keep every other method (a PUT stays a PUT with
// its body, so that a moved upload is never answered by a read); 303 turns
// every method but HEAD into a GET; 307 and 308 keep the method and the body.
Method method_after_redirect(long status, Method method);

// How many redirects one exchange follows before it fails.
inline constexpr int max_redirects = 10;

}  // namespace orlix::net
