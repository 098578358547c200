/*
 * Drives the minisign command line through the shell to make key pairs, sign files and check
 * signatures, and converts between bytes and base64 with libsodium. Keys and signatures pass
 * through files: minisign writes them, and the functions read them back whole and return them as
 * base64. A command that makes a key or a signature throws when it fails, while a failed
 * verification is an ordinary false.
 */
#include "support/minisign_tool.hpp"

#include <sodium.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "support/temp_dir.hpp"

namespace orlix::test {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Input comes from /dev/null, so a minisign that asks for a password gets end of input instead of
// waiting at a terminal. Any status but 0 throws, whether from minisign or from the shell that
// could not start it.
void run(const std::string& command) {
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("minisign failed: " + command);
    }
}

}  // namespace

MinisignKeyPair make_minisign_key_pair(const std::filesystem::path& dir, const std::string& name) {
    MinisignKeyPair keys{dir / (name + ".pub"), dir / (name + ".key"), {}};
    run("minisign -G -W -p " + quoted(keys.public_key_file) + " -s " + quoted(keys.secret_key_file));
    keys.public_key_base64 = base64_encode(read_file(keys.public_key_file));
    return keys;
}

MinisignKeyPair make_encrypted_minisign_key_pair(const std::filesystem::path& dir, const std::string& name,
                                                 const std::string& password) {
    MinisignKeyPair keys{dir / (name + ".pub"), dir / (name + ".key"), {}};
    const auto password_file = dir / (name + ".password-twice");
    // Two lines, because minisign asks for a new password and then for its repetition.
    write_file(password_file, password + "\n" + password + "\n");
    // Does not go through run(), whose </dev/null would take the place of the password file as
    // input.
    const std::string command = "minisign -G -p " + quoted(keys.public_key_file) + " -s " +
                                quoted(keys.secret_key_file) + " <" + quoted(password_file) + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // Removed before the status is looked at, so the password does not stay on disk when minisign
    // fails.
    std::filesystem::remove(password_file);
    if (status != 0) throw std::runtime_error("minisign failed: " + command);
    keys.public_key_base64 = base64_encode(read_file(keys.public_key_file));
    return keys;
}

bool minisign_verifies(const std::filesystem::path& public_key_file, const std::filesystem::path& file,
                       const std::filesystem::path& signature_file) {
    const std::string command = "minisign -V -q -p " + quoted(public_key_file) + " -m " + quoted(file) + " -x " +
                                quoted(signature_file) + " </dev/null >/dev/null 2>&1";
    // False also when minisign cannot be started or a file is missing, not just for a signature
    // that does not match.
    return std::system(command.c_str()) == 0;
}

std::string minisign_sign(const MinisignKeyPair& keys, const std::filesystem::path& file, SignatureFormat format,
                          const std::string& trusted_comment) {
    const auto signature_file = std::filesystem::path(file.string() + ".minisig");
    // With an earlier signature gone, what is read back below can only come from this call.
    std::filesystem::remove(signature_file);
    const std::string legacy = format == SignatureFormat::Legacy ? " -l" : "";
    const std::string comment = trusted_comment.empty() ? "" : " -t " + quoted(std::filesystem::path(trusted_comment));
    // The key must be unencrypted, since run() offers no input to read a password from.
    run("minisign -S" + legacy + comment + " -s " + quoted(keys.secret_key_file) + " -x " + quoted(signature_file) +
        " -m " + quoted(file));
    return base64_encode(read_file(signature_file));
}

std::string base64_encode(std::string_view bytes) {
    // The length macro counts the terminating NUL: 4 bytes need 8 characters, so 9 here and 8
    // after the resize. Empty input gives 1, then 0.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::string base64_decode(std::string_view text) {
    // Large enough for any input, as 4 characters decode to at most 3 bytes; length then tells how
    // many were written.
    std::vector<unsigned char> bytes(text.size());
    std::size_t length = 0;
    // Line ends are skipped wherever they occur. With no end pointer given, libsodium also fails
    // on characters left over after the base64.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), "\n\r", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::runtime_error("not base64");
    }
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

}  // namespace orlix::test
