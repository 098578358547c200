#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/handle.hpp"
#include "base/utf8_path.hpp"
#include "net/redirect_policy.hpp"
#include "net/response_head.hpp"
#include "net/signature_v4.hpp"

namespace orlix::net {
namespace {

using CurlHandle = Handle<CURL, &curl_easy_cleanup>;
using HeaderList = Handle<curl_slist, &curl_slist_free_all>;
using UrlHandle = Handle<CURLU, &curl_url_cleanup>;

// libcurl asks for one global initialisation before any handle is made.
void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpError builder_error() { return {ErrorKind::Builder, "builder error"}; }

HttpError error_for(ErrorKind kind, const std::string& url) {
    switch (kind) {
        case ErrorKind::Builder: return builder_error();
        case ErrorKind::Send: return {kind, "error sending request for url (" + url + ")"};
        case ErrorKind::Redirect: return {kind, "error following redirect for url (" + url + ")"};
        case ErrorKind::Body: return {kind, "request or response body error for url (" + url + ")"};
        case ErrorKind::Decode: return decode_error();
    }
    return builder_error();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::string> read_ca_file(const std::string& path) {
    std::ifstream file(path_from_utf8(path), std::ios::binary);
    if (!file.is_open()) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return std::nullopt;
    return text;
}

// An absolute URL with a scheme. libcurl would otherwise guess "http://" for
// a text without one and send the request somewhere.
bool is_usable_url(const std::string& url) {
    UrlHandle parsed(curl_url());
    return parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
}

// Characters that a URL cannot carry as they are (a blank, quotes, angle
// brackets, bytes outside ASCII) are percent-encoded in the path and query, as
// URL parsers do; libcurl would otherwise refuse a blank outright. A catalogue
// version is put into archive URLs as it is spelled, blanks included.
bool needs_percent_encoding(unsigned char c) {
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}' || c >= 0x80;
}

std::string url_for_transfer(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    const auto path_start = url.find('/', scheme_end + 3);
    if (path_start == std::string::npos) return url;
    const auto fragment = std::min(url.find('#', path_start), url.size());
    std::string out = url.substr(0, path_start);
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t i = path_start; i < fragment; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!needs_percent_encoding(c)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('%');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0x0F]);
    }
    out.append(url, fragment, std::string::npos);
    return out;
}

// A redirect's own body is read this far at most, then the connection is
// dropped and Location followed: an endless body must not hold the request.
constexpr std::size_t max_redirect_body_bytes = 16 * 1024;

struct Exchange {
    const StreamHandlers* handlers = nullptr;
    ResponseHead head;
    bool redirected = false;      // a redirect has been followed
    bool redirect_reply = false;  // the reply just read is a redirect to follow
    std::size_t redirect_body_bytes = 0;  // of the redirect's body, read and dropped
    bool redirect_body_cut = false;       // the redirect's body was cut off at max_redirect_body_bytes
    bool head_complete = false;   // the final reply's header block has arrived
    bool head_delivered = false;  // on_head has been called
    bool stopped = false;         // a handler answered Stop

    Flow deliver_head() {
        if (head_delivered) return Flow::Continue;
        head_delivered = true;
        head.content_length = exact_content_length(head);
        return handlers->on_head ? handlers->on_head(head) : Flow::Continue;
    }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    switch (read_header_line(line, exchange.head)) {
        case HeaderLine::Status:
            // A new reply (after an interim 1xx): start over.
            exchange.head_complete = false;
            exchange.redirect_reply = false;
            exchange.redirect_body_bytes = 0;
            break;
        case HeaderLine::End: {
            const long status = exchange.head.status;
            const bool interim = status >= 100 && status < 200;
            // A 3xx without a Location is judged by its body like any other reply.
            exchange.redirect_reply = is_redirect_status(status) && has_header(exchange.head, "location");
            exchange.head_complete = !interim && !exchange.redirect_reply;
            break;
        }
        case HeaderLine::Header:
        case HeaderLine::Other:
            break;
    }
    return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (exchange.redirect_reply) {
        // A redirect's own body is nobody's business.
        exchange.redirect_body_bytes += length;
        if (exchange.redirect_body_bytes <= max_redirect_body_bytes) return length;
        exchange.redirect_body_cut = true;
        return CURL_WRITEFUNC_ERROR;
    }
    exchange.head_complete = true;
    if (exchange.deliver_head() == Flow::Stop) {
        exchange.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (length == 0 || !exchange.handlers->on_chunk) return length;
    if (exchange.handlers->on_chunk({reinterpret_cast<const std::uint8_t*>(data), length}) == Flow::Stop) {
        exchange.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

ErrorKind classify(CURLcode code, const Exchange& exchange) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            // After a redirect it is the Location that cannot be followed.
            return exchange.redirected ? ErrorKind::Redirect : ErrorKind::Builder;
        case CURLE_TOO_MANY_REDIRECTS:
            return ErrorKind::Redirect;
        default:
            return exchange.head_complete ? ErrorKind::Body : ErrorKind::Send;
    }
}

CarriesSecret carries_secret(const Request& request) {
    const bool sends_body = request.method == Method::Post || request.method == Method::Put;
    const bool has_body = sends_body && request.body && !request.body->empty();
    const bool has_authorization = std::any_of(request.headers.begin(), request.headers.end(),
                                               [](const auto& header) { return lower(header.first) == "authorization"; });
    if (request.signature) return CarriesSecret::Signature;
    return has_body || has_authorization ? CarriesSecret::Yes : CarriesSecret::No;
}

bool sends_body(Method method) { return method == Method::Post || method == Method::Put; }

// The caller's headers for one hop. A hop that a redirect turned into a GET
// drops the body's Content-Type.
bool build_headers(const Request& request, Method method, HeaderList& list) {
    list.reset();
    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (!next) return false;
        (void)list.release();
        list.reset(next);
        return true;
    };
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        const bool content_type = lower(name) == "content-type";
        if (content_type && !sends_body(method)) continue;
        has_content_type = has_content_type || content_type;
        if (!append(name + ": " + value)) return false;
    }
    // libcurl would otherwise add a form content type to every POST and an
    // Expect header to large ones; the services expect neither. A signed
    // request goes without: libcurl would sign the empty headers it then
    // leaves out, and the store would find the signature wrong.
    if (request.signature) return true;
    if (sends_body(method) && !has_content_type && !append("Content-Type:")) return false;
    return append("Expect:");
}

// The trusted certificates handed to Schannel as one PEM text: the CA file
// and the store's roots together, since Schannel trusts a CA file alone, in
// place of the system's store. Empty where the TLS library keeps the system's
// roots beside the file itself (OpenSSL) or where no file is given. Nothing
// when the file cannot be read.
std::optional<std::string> schannel_trust(const ClientOptions& options) {
    if (options.ca_file.empty() || options.system_roots_pem.empty()) return std::string{};
    auto extra = read_ca_file(options.ca_file);
    if (!extra) return std::nullopt;
    return *extra + "\n" + options.system_roots_pem;
}

// What stays the same for every hop of one exchange.
void set_transfer_options(CURL* c, const ClientOptions& options, const std::string& schannel_pem, Exchange& exchange) {
    const char* protocols = options.schemes == Schemes::HttpsOnly ? "https" : "http,https";
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    // Redirects are followed by stream() itself, hop by hop (redirect_policy.hpp).
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Schannel checks revocation and would refuse every certificate whose CA
    // publishes no revocation list (a private CA's); a revoked one still fails.
    // OpenSSL checks none, and ignores this.
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    if (!schannel_pem.empty()) {
        // libcurl copies the blob, so the text need not outlive this call.
        curl_blob blob{const_cast<char*>(schannel_pem.data()), schannel_pem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    } else if (!options.ca_file.empty()) {
        // The extra certificate is trusted beside the system's directory of roots.
        curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
}

// The URL, method, body and headers of one hop, and its proxy: each hop may
// go to another host, which the system's proxy settings may treat apart.
bool set_hop(CURL* c, const std::string& url, Method method, const Request& request, const ClientOptions& options,
             HeaderList& headers) {
    if (!build_headers(request, method, headers)) return false;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    if (options.proxy_for_url) {
        // Nothing: libcurl's own choice again, should an earlier hop have had one.
        const auto proxy = options.proxy_for_url(url);
        curl_easy_setopt(c, CURLOPT_PROXY, proxy ? proxy->c_str() : nullptr);
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    apply_signature(c, request.signature);
    curl_easy_setopt(c, CURLOPT_NOBODY, method == Method::Head ? 1L : 0L);
    const char* custom = method == Method::Put ? "PUT" : method == Method::Delete ? "DELETE" : nullptr;
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, custom);
    if (!sends_body(method)) {
        if (method != Method::Head) curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        return true;
    }
    // The caller's body is sent from where it lies: no copy of a password is
    // left in libcurl's memory, and the request outlives every hop. A PUT is
    // a POST under another name to libcurl.
    const char* body = request.body ? request.body->c_str() : "";
    const auto size = static_cast<curl_off_t>(request.body ? request.body->size() : 0);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, size);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body);
    return true;
}

}  // namespace

HttpError decode_error() { return {ErrorKind::Decode, "error decoding response body"}; }

bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

HttpResult<ResponseHead> stream(const Request& request, const ClientOptions& options, const StreamHandlers& handlers) {
    ensure_curl_initialised();
    std::string url = url_for_transfer(request.url);
    if (!is_usable_url(url)) return builder_error();
    for (const auto& [name, value] : request.headers) {
        if (!is_valid_header_value(value) || !is_valid_header_value(name)) return builder_error();
    }
    // Read once per exchange, before the first hop. An unreadable CA file
    // fails as OpenSSL's does, before anything is sent.
    const auto schannel_pem = schannel_trust(options);
    if (!schannel_pem) return error_for(ErrorKind::Send, request.url);
    CurlHandle curl(curl_easy_init());
    if (!curl) return builder_error();
    CURL* c = curl.get();

    Exchange exchange;
    exchange.handlers = &handlers;
    set_transfer_options(c, options, *schannel_pem, exchange);

    const CarriesSecret secret = carries_secret(request);
    Method method = request.method;
    HeaderList headers;
    for (int redirects = 0;; ++redirects) {
        if (!set_hop(c, url, method, request, options, headers)) return builder_error();
        exchange.redirect_body_cut = false;
        const CURLcode code = curl_easy_perform(c);
        if (exchange.stopped) return exchange.head;
        if (code != CURLE_OK && !exchange.redirect_body_cut) return error_for(classify(code, exchange), request.url);
        if (!exchange.redirect_reply) break;

        char* location = nullptr;
        std::optional<std::string> cut_location;
        if (exchange.redirect_body_cut) {
            // libcurl works out the redirect URL only for a transfer that
            // ended well; a redirect whose body was cut off is resolved here.
            cut_location = resolved_location(url, exchange.head);
            if (cut_location) location = cut_location->data();
        } else {
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        }
        if (!location || redirects == max_redirects) return error_for(ErrorKind::Redirect, request.url);
        std::string next = url_for_transfer(location);
        if (!may_follow_redirect(url, next, options.schemes, secret)) return error_for(ErrorKind::Redirect, request.url);
        method = method_after_redirect(exchange.head.status, method);
        url = std::move(next);
        exchange.redirected = true;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    exchange.head.status = status;
    if (exchange.deliver_head() == Flow::Stop) exchange.stopped = true;
    return exchange.head;
}

HttpResult<Response> fetch(const Request& request, const ClientOptions& options, std::size_t max_body_bytes) {
    Response response;
    bool too_large = false;
    StreamHandlers handlers;
    handlers.on_head = [&](const ResponseHead& head) {
        too_large = head.content_length && *head.content_length > max_body_bytes;
        if (too_large) return Flow::Stop;
        // Room for the whole body at once, so it is never copied while it
        // grows (a copy would hold twice the cap); pages of the reserve that
        // no byte reaches cost no memory.
        response.body.reserve(head.content_length ? static_cast<std::size_t>(*head.content_length) : max_body_bytes);
        return Flow::Continue;
    };
    handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        too_large = chunk.size() > max_body_bytes - response.body.size();
        if (too_large) return Flow::Stop;
        response.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return Flow::Continue;
    };
    auto head = stream(request, options, handlers);
    if (!head.ok()) return head.error();
    if (too_large) return decode_error();
    response.head = std::move(head.value());
    return response;
}

}  // namespace orlix::net
