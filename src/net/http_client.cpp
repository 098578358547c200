#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/handle.hpp"
#include "base/utf8_path.hpp"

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

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::uint64_t> exact_content_length(const ResponseHead& head) {
    std::optional<std::uint64_t> length;
    for (const auto& [name, value] : head.headers) {
        if (name == "transfer-encoding") return std::nullopt;
        if (name != "content-length") continue;
        if (value.empty() || value.size() > 19 || !std::all_of(value.begin(), value.end(), ::isdigit)) return std::nullopt;
        const std::uint64_t parsed = std::stoull(value);
        if (length && *length != parsed) return std::nullopt;
        length = parsed;
    }
    return length;
}

std::optional<std::string> read_ca_file(const std::string& path) {
    std::ifstream file(utf8_path(path), std::ios::binary);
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

struct Exchange {
    const StreamHandlers* handlers = nullptr;
    ResponseHead head;
    bool redirected = false;      // a redirect reply has arrived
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
    if (line.rfind("HTTP/", 0) == 0) {
        // A new reply (after a redirect or an interim 1xx): start over.
        exchange.head = ResponseHead{};
        exchange.head_complete = false;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) exchange.head.status = std::atol(std::string(line.substr(space + 1, 3)).c_str());
        return line.size();
    }
    if (line == "\r\n" || line == "\n") {
        const long status = exchange.head.status;
        const bool interim = status >= 100 && status < 200;
        const bool redirect = status >= 300 && status < 400 && status != 304;
        exchange.head_complete = !interim && !redirect;
        exchange.redirected = exchange.redirected || redirect;
        return line.size();
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        exchange.head.headers.emplace_back(lower(std::string(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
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

}  // namespace

HttpError decode_error() { return {ErrorKind::Decode, "error decoding response body"}; }

bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

HttpResult<ResponseHead> stream(const Request& request, const ClientOptions& options, const StreamHandlers& handlers) {
    ensure_curl_initialised();
    const std::string transfer_url = url_for_transfer(request.url);
    if (!is_usable_url(transfer_url)) return builder_error();
    for (const auto& [name, value] : request.headers) {
        if (!is_valid_header_value(value) || !is_valid_header_value(name)) return builder_error();
    }
    CurlHandle curl(curl_easy_init());
    if (!curl) return builder_error();
    CURL* c = curl.get();

    Exchange exchange;
    exchange.handlers = &handlers;

    HeaderList header_list;
    auto append_header = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
        if (next) {
            (void)header_list.release();
            header_list.reset(next);
        }
        return next != nullptr;
    };
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        if (lower(name) == "content-type") has_content_type = true;
        if (!append_header(name + ": " + value)) return builder_error();
    }
    // libcurl would otherwise add a form content type to every POST and an
    // Expect header to large ones; the services expect neither.
    if (request.method == Method::Post && !has_content_type) append_header("Content-Type:");
    append_header("Expect:");

    curl_easy_setopt(c, CURLOPT_URL, transfer_url.c_str());
    const char* protocols = options.schemes == Schemes::HttpsOnly ? "https" : "http,https";
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Schannel checks revocation and would refuse every certificate whose CA
    // publishes no revocation list (a private CA's); a revoked one still fails.
    // OpenSSL checks none, and ignores this.
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    if (!options.ca_file.empty() && options.system_roots_pem.empty()) {
        // The extra certificate is trusted beside the system's directory of roots.
        curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    } else if (!options.ca_file.empty()) {
        // Schannel trusts a CA file alone, in place of the system's store: hand
        // it the file and the store's roots together. An unreadable file fails
        // as OpenSSL's does, before anything is sent.
        auto extra = read_ca_file(options.ca_file);
        if (!extra) return error_for(ErrorKind::Send, request.url);
        std::string trusted = *extra + "\n" + options.system_roots_pem;
        curl_blob blob{trusted.data(), trusted.size(), CURL_BLOB_COPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
    if (request.method == Method::Post) {
        const std::string& body = request.body ? *request.body : std::string();
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }

    const CURLcode code = curl_easy_perform(c);
    if (exchange.stopped) return exchange.head;
    if (code != CURLE_OK) return error_for(classify(code, exchange), request.url);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    exchange.head.status = status;
    if (exchange.deliver_head() == Flow::Stop) exchange.stopped = true;
    return exchange.head;
}

HttpResult<Response> fetch(const Request& request, const ClientOptions& options) {
    Response response;
    bool too_large = false;
    StreamHandlers handlers;
    handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        if (response.body.size() + chunk.size() > options.max_body_bytes) {
            too_large = true;
            return Flow::Stop;
        }
        response.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return Flow::Continue;
    };
    auto head = stream(request, options, handlers);
    if (!head.ok()) return head.error();
    if (too_large) return error_for(ErrorKind::Body, request.url);
    response.head = std::move(head.value());
    return response;
}

}  // namespace orlix::net
