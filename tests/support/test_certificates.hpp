#pragma once
// A certificate authority made at test time and a server certificate for
// 127.0.0.1 and localhost signed by it, written as PEM files.

#include <filesystem>

namespace orlix::test {

struct TestCertificates {
    std::filesystem::path ca_certificate;
    std::filesystem::path server_certificate;
    std::filesystem::path server_key;
};

// Writes the files into `directory` (made if missing).
TestCertificates make_test_certificates(const std::filesystem::path& directory);

}  // namespace orlix::test
