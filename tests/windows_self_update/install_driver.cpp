// A launcher in miniature for the Windows install test: installs the package
// named by ORLIX_TEST_PACKAGE (version 0.2.0) with this program's own
// arguments, exactly as the launcher does. ORLIX_TEST_SYSTEMROOT, when set,
// replaces SYSTEMROOT first, so that msiexec can be a stand-in. Success ends
// the process with exit code 0 from inside install_update; a failure prints
// its text and exits 1.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "self_update/install.hpp"

int wmain() {
    wchar_t value[MAX_PATH];
    if (GetEnvironmentVariableW(L"ORLIX_TEST_SYSTEMROOT", value, MAX_PATH)) SetEnvironmentVariableW(L"SYSTEMROOT", value);
    if (!GetEnvironmentVariableW(L"ORLIX_TEST_PACKAGE", value, MAX_PATH)) return 2;

    std::ifstream file(std::filesystem::path(value), std::ios::binary);
    const std::vector<std::uint8_t> package{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    orlix::self_update::UpdateOffer offer;
    offer.current_version = "0.1.9";
    offer.manifest.version_text = "0.2.0";

    const auto installed = orlix::self_update::install_update(offer, package);
    std::printf("install failed: %s\n", installed ? "returned" : installed.error().c_str());
    return 1;
}
