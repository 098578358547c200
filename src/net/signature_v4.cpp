#include "net/signature_v4.hpp"

namespace orlix::net {

void apply_signature(CURL* handle, const std::optional<SignatureV4>& signature) {
    if (!signature) {
        curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, nullptr);
        curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 0L);
        return;
    }
    // The path is signed and sent as the caller wrote it: libcurl would
    // otherwise fold "." and ".." away and reach another object than named.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    // libcurl copies the strings; the keys stay only in the caller's request.
    curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, signature->provider.c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, signature->access_key.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, signature->secret_key.c_str());
}

}  // namespace orlix::net
