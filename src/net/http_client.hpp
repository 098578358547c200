#pragma once
// The HTTP client: one fresh libcurl handle per exchange, nothing kept after it.
//
// Failure descriptions (the texts that reach the player):
//   "builder error"                            the request cannot be formed (a URL without a
//                                              scheme or otherwise unusable, a header
//                                              value with a control character); nothing is sent
//   "error sending request for url (<url>)"    resolution, connection, TLS, send, or a time-out
//                                              before the reply header arrived
//   "error following redirect for url (<url>)" a redirect loop, too many redirects, a
//                                              Location that cannot be used, one from https
//                                              to plain http, or, for a request carrying a
//                                              body or an Authorization header, one to
//                                              another origin, and for a signed request
//                                              any redirect at all (redirect_policy.hpp)
//   "request or response body error for url (<url>)"
//                                              the transfer broke or stalled after the header
//   "error decoding response body"             a body that is not what the caller expects
// The three transport failures name the URL of the request; the other two never do.
// Every function here is safe to call from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/proxy_lookup.hpp"
#include "base/result.hpp"

namespace orlix::net {

enum class Method { Get, Post, Put, Head, Delete };

// AWS Signature Version 4, as object stores take it: libcurl signs each hop
// with the keys, which go nowhere else (no header the caller builds, no log).
// The caller sends x-amz-content-sha256 with the body's digest.
struct SignatureV4 {
    std::string provider;  // "aws:amz:<region>:s3"
    std::string access_key;
    std::string secret_key;
};

struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;  // POST or PUT body; none sends an empty body
    std::optional<SignatureV4> signature;  // a signed request follows no redirect
};

// Which schemes a request and its redirects may use.
enum class Schemes { HttpAndHttps, HttpsOnly };

struct ClientOptions {
    Schemes schemes = Schemes::HttpAndHttps;
    std::string ca_file;  // extra trusted PEM certificate; empty: system store only
    // The system's roots as PEM where the TLS library would trust ca_file in
    // their place (Schannel): both are then handed over together. Empty where
    // it keeps the system's roots beside ca_file itself (OpenSSL).
    std::string system_roots_pem;
    std::chrono::seconds connect_timeout{30};
    std::chrono::seconds stall_timeout{30};
    ProxyLookup proxy_for_url;  // asked for every hop; empty: libcurl's own choice
};

enum class ErrorKind { Builder, Send, Redirect, Body, Decode };

struct HttpError {
    ErrorKind kind;
    std::string text;
    // True when the failure happened before a reply header arrived.
    bool is_request_failure() const { return kind == ErrorKind::Builder || kind == ErrorKind::Send || kind == ErrorKind::Redirect; }
};

HttpError decode_error();

struct ResponseHead {
    long status = 0;
    std::optional<std::uint64_t> content_length;  // only when the header states it exactly
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
};

struct Response {
    ResponseHead head;
    std::string body;
};

template <class T>
class [[nodiscard]] HttpResult {
public:
    HttpResult(T value) : m_value(std::move(value)) {}
    HttpResult(HttpError error) : m_error(std::move(error)) {}
    bool ok() const { return m_value.has_value(); }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    const HttpError& error() const { return m_error; }
    Result<T> to_result() && {
        if (ok()) return std::move(*m_value);
        return fail(m_error.text);
    }

private:
    std::optional<T> m_value;
    HttpError m_error{ErrorKind::Builder, {}};
};

// Sends the request and reads the whole body. A body longer than
// `max_body_bytes` (announced or as it arrives) is not read further and fails
// with "error decoding response body": no reply the launcher reads whole is
// that large, and memory stays bounded whatever a server sends.
HttpResult<Response> fetch(const Request& request, const ClientOptions& options, std::size_t max_body_bytes);

// What a streaming reader decides after each step.
enum class Flow { Continue, Stop };

struct StreamHandlers {
    // Called once with the final reply's head, before any chunk.
    std::function<Flow(const ResponseHead&)> on_head;
    // Called for every non-empty chunk of the body, in order.
    std::function<Flow(std::span<const std::uint8_t>)> on_chunk;
};

// Sends the request and streams the body to the handlers. A handler that answers
// Stop ends the exchange early; the result is then the head alone and the caller
// knows why it stopped.
HttpResult<ResponseHead> stream(const Request& request, const ClientOptions& options, const StreamHandlers& handlers);

// True when the text may be sent as a header value (no control characters).
bool is_valid_header_value(std::string_view value);

}  // namespace orlix::net
