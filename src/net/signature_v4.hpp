#pragma once
// Hands a request's Signature Version 4 keys to libcurl's signer.

#include <curl/curl.h>

#include "net/http_client.hpp"

namespace orlix::net {

// Sets the signer on the handle, or clears it when `signature` is none.
void apply_signature(CURL* handle, const std::optional<SignatureV4>& signature);

}  // namespace orlix::net
