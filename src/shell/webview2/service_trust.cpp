/*
 * Lets the view accept a server certificate it would reject, when the certificate chains to a root
 * in the configured CA file and the host is one of the account, content or update services.
 * from_settings reads the roots and hosts once, and attach registers for the view's certificate
 * errors. On such an error the handler collects the presented chain and vouches_for builds and
 * checks it again against the file's roots alone. With no CA file m_roots stays empty, nothing is
 * registered and the view decides by itself.
 */
#include "shell/webview2/service_trust.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/utf8_path.hpp"
#include "platform/windows/wide_text.hpp"
#include "shell/navigation.hpp"
#include "shell/webview2/co_task_text.hpp"
#include "shell/webview2/com_callback.hpp"

namespace orlix::shell::webview2 {
namespace {

using CertificateHandle = Handle<const CERT_CONTEXT, &CertFreeCertificateContext>;
using ChainHandle = Handle<const CERT_CHAIN_CONTEXT, &CertFreeCertificateChain>;
using EngineHandle = Handle<void, &CertFreeCertificateChainEngine>;

// Both markers stay in the block that is decoded, because CRYPT_STRING_BASE64HEADER expects them
// around the base64 text.
constexpr std::string_view pem_begin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view pem_end = "-----END CERTIFICATE-----";

// The DER bytes of every PEM certificate block in `text`.
std::vector<std::vector<BYTE>> pem_certificates(const std::string& text) {
    std::vector<std::vector<BYTE>> certificates;
    std::size_t at = 0;
    // Text outside the markers is skipped. The position moves past the end marker before decoding,
    // so a block that does not decode is passed over and the scan goes on: of three blocks with a
    // broken second, the first and third are returned. A begin marker without an end stops the
    // scan and keeps what was found.
    while ((at = text.find(pem_begin, at)) != std::string::npos) {
        const std::size_t end = text.find(pem_end, at);
        if (end == std::string::npos) break;
        const std::string block = text.substr(at, end + pem_end.size() - at);
        at = end + pem_end.size();
        // The first call, without a buffer, only asks for the size; the second decodes and sets
        // size to the bytes written, to which the vector is then cut.
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                  nullptr, nullptr)) {
            continue;
        }
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                                  nullptr, nullptr)) {
            continue;
        }
        der.resize(size);
        certificates.push_back(std::move(der));
    }
    return certificates;
}

CertificateHandle certificate(const std::vector<BYTE>& der) {
    // The context keeps its own copy of the bytes, so `der` may go first. The handle is empty when
    // they are no certificate.
    return CertificateHandle(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                                          static_cast<DWORD>(der.size())));
}

// An in-memory store holding `certificates`.
HCERTSTORE memory_store(const std::vector<std::vector<BYTE>>& certificates) {
    // The caller owns the store and has to close it. A certificate that cannot be added is left
    // out, so a chain that needs it does not verify.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    if (!store) return nullptr;
    for (const auto& der : certificates) {
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr);
    }
    return store;
}

// The PEM texts of the server's chain, its own certificate first.
std::vector<std::string> presented_chain(ICoreWebView2Certificate* certificate) {
    std::vector<std::string> chain;
    ComPtr<ICoreWebView2StringCollection> collection;
    if (SUCCEEDED(certificate->get_PemEncodedIssuerCertificateChain(collection.put())) && collection) {
        UINT32 count = 0;
        collection->get_Count(&count);
        for (UINT32 i = 0; i < count; ++i) {
            LPWSTR raw = nullptr;
            if (SUCCEEDED(collection->GetValueAtIndex(i, &raw))) chain.push_back(adopt_co_task_text(raw));
            else adopt_co_task_text(raw);
        }
    }
    // Without a list from the runtime, the server's own certificate stands alone, which is enough
    // when a root in the file issued it directly.
    if (chain.empty()) chain.push_back(take_co_task_text(certificate, &ICoreWebView2Certificate::ToPemEncoding));
    return chain;
}

}  // namespace

Result<ServiceTrust> ServiceTrust::from_settings(const Settings& settings) {
    ServiceTrust trust;
    // No file configured is a success with no roots. A configured file that cannot be read or
    // holds no certificate is an error, so a wrong setting shows at startup.
    if (settings.ca_file.empty()) return trust;
    std::ifstream file(path_from_utf8(settings.ca_file), std::ios::binary);
    if (!file) return fail(settings.ca_file + ": the file cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    trust.m_roots = pem_certificates(text.str());
    if (trust.m_roots.empty()) return fail(settings.ca_file + ": no PEM certificate in the file");
    trust.m_hosts = distinct_hosts({settings.account_url, settings.content_url, settings.update_url});
    return trust;
}

bool ServiceTrust::vouches_for(const std::string& host, const std::vector<std::string>& chain) const {
    if (m_roots.empty() || chain.empty()) return false;
    if (std::find(m_hosts.begin(), m_hosts.end(), host) == m_hosts.end()) return false;

    std::vector<std::vector<BYTE>> presented;
    for (const auto& pem : chain) {
        auto der = pem_certificates(pem);
        // Each entry must hold exactly one certificate, so that front() is the server's own. An
        // empty text gives 0 and a bundle of two gives 2; both refuse the whole chain.
        if (der.size() != 1) return false;
        presented.push_back(std::move(der.front()));
    }
    const CertificateHandle server = certificate(presented.front());
    const Store roots(memory_store(m_roots));
    // What the server sent only helps to find issuers and is never a root: a self-signed
    // certificate at the end of its chain counts for nothing unless the file holds it too.
    const Store intermediates(memory_store(presented));
    if (!server || !roots || !intermediates) return false;

    // A chain engine whose only roots are the file's certificates.
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof config;
    config.hExclusiveRoot = roots.get();
    HCERTCHAINENGINE raw_engine = nullptr;
    if (!CertCreateCertificateChainEngine(&config, &raw_engine)) return false;
    // Declared after the stores, so it is freed before them, and the chain built with it goes
    // before both.
    const EngineHandle engine(raw_engine);

    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    PCCERT_CHAIN_CONTEXT raw_chain = nullptr;
    // Success means only that a chain was built, even one that ends in no trusted root; the policy
    // check below gives the verdict. The null time stands for now.
    if (!CertGetCertificateChain(raw_engine, server.get(), nullptr, intermediates.get(), &parameters, 0, nullptr, &raw_chain)) {
        return false;
    }
    const ChainHandle built(raw_chain);

    // The server's name, validity, usage and the chain's end in a file root.
    std::wstring name = platform::windows::to_wide(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    // The field takes a pointer to writable text, and `name` has to live until the policy check is
    // done.
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // The return value tells whether the check could run, dwError whether the chain passed. For an
    // expired certificate the call succeeds with a nonzero dwError, and the answer is false.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, built.get(), &policy, &status)) return false;
    return status.dwError == 0;
}

HRESULT ServiceTrust::attach(const ComPtr<ICoreWebView2>& view) const {
    if (m_roots.empty()) return S_OK;
    const auto view14 = view.query<ICoreWebView2_14>(IID_ICoreWebView2_14);
    if (!view14) return E_NOINTERFACE;  // a runtime too old to ask us: ORLIX_CA_FILE would silently not work
    EventRegistrationToken token{};
    // The handler keeps a pointer to this object, which must stay in place for as long as the view
    // can raise the event.
    return view14->add_ServerCertificateErrorDetected(
        ORLIX_CALLBACK(ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                       [this](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
                           // Decided at once; no deferral.
                           COREWEBVIEW2_WEB_ERROR_STATUS error{};
                           ComPtr<ICoreWebView2Certificate> certificate;
                           if (FAILED(args->get_ErrorStatus(&error)) || FAILED(args->get_ServerCertificate(certificate.put())) ||
                               !certificate) {
                               // The default action leaves the error to the view's own handling,
                               // as if nobody had listened.
                               return args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
                           }
                           // An unknown authority is the only error the file can answer.
                           const bool unknown_authority = error == COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
                           const std::string host =
                               host_of(take_co_task_text(args, &ICoreWebView2ServerCertificateErrorDetectedEventArgs::get_RequestUri));
                           // The chain is fetched only for this one error; an expired certificate,
                           // reported with another status, goes straight to the default action.
                           if (unknown_authority && vouches_for(host, presented_chain(certificate.get()))) {
                               return args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
                           }
                           return args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
                       }).get(),
        &token);
}

}  // namespace orlix::shell::webview2
