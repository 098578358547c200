// Proof that the static Windows libraries from scripts/windows-libs.sh link
// into one program and work under Wine: libcurl reports Schannel, a buffer
// goes through bzip2, liblzma and zstd and back, libsodium hashes and checks
// Ed25519 signatures, and ISA-L inflates a raw deflate stream that zlib made
// and agrees with zlib's CRC-32.
// Prints one line per library; exits non-zero at the first failure.
//   libs_probe.exe [URL CA_FILE ok|refused]...
// Each triple after that is one TLS handshake (CURLOPT_CONNECT_ONLY) with
// Schannel verifying the server against CA_FILE alone (CURLOPT_CAINFO, as
// ORLIX_CA_FILE sets it): "ok" expects it to succeed, "refused" a failed
// verification of the peer.
#include <bzlib.h>
#include <curl/curl.h>
#include <isa-l.h>
#include <lzma.h>
#include <sodium.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Returns false in every case, so a check can print its reason and give up in one return
// statement; main then turns that false into exit code 1.
bool fail(const char* library, const std::string& why) {
    std::printf("FAIL %s: %s\n", library, why.c_str());
    return false;
}

// The line number runs from 0 to 36 and starts over, so the text repeats heavily and each
// compressor has something to shrink. A cycle of 37 lines is 10 * 19 + 27 * 20 = 730 bytes; 2000
// lines are 54 cycles and two short lines, 39458 bytes in all.
Bytes sample_input() {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "Orlix probe line " + std::to_string(i % 37) + "\n";
    return Bytes(text.begin(), text.end());
}

// Starts and ends libcurl's global state by itself, so main has to call curl_global_init again
// before the handshakes.
bool check_curl() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return fail("curl", "curl_global_init failed");
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // A string_view must not be built from a null pointer. Without a TLS backend the view is
    // empty, so the search for Schannel below fails with a message instead of crashing.
    const std::string_view ssl = info->ssl_version ? info->ssl_version : "";
    std::printf("curl %s, TLS backend: %s, zlib %s\n", info->version, info->ssl_version ? info->ssl_version : "(none)",
                info->libz_version ? info->libz_version : "(none)");
    curl_global_cleanup();
    if (ssl.find("Schannel") == std::string_view::npos)
        return fail("curl", "TLS backend is not Schannel");
    // The threaded resolver keeps the connect time-out over name lookups;
    // large files, downloads past 2 GB.
    const int wanted = CURL_VERSION_SSL | CURL_VERSION_LIBZ | CURL_VERSION_ASYNCHDNS | CURL_VERSION_LARGEFILE;
    // The mask drops the other feature bits, so extra features do no harm, but one missing bit of
    // the four fails the check.
    if ((info->features & wanted) != wanted)
        return fail("curl", "SSL, libz, AsynchDNS or Largefile feature missing");
    return true;
}

// The end of a compressor's round trip: its first `output_size` bytes of
// `output` are the input again.
bool came_back(const char* library, const char* version, const Bytes& input, const Bytes& output,
               std::size_t output_size, std::size_t packed_size) {
    // Callers size `output` like the input before decompressing, so the vector's own length says
    // nothing about how much was written. The separate `output_size` catches a decompressor that
    // stopped early.
    if (output_size != input.size() || output != input)
        return fail(library, "round trip differs");
    std::printf("%s %s: %zu -> %zu bytes and back\n", library, version, input.size(), packed_size);
    return true;
}

bool check_bzip2(const Bytes& input) {
    // Room for input that does not shrink: bzip2 asks for one per cent more plus 600 bytes. For
    // 39458 bytes that is 39458 + 394 + 600 = 40452.
    Bytes packed(input.size() + input.size() / 100 + 600);
    // Goes in as the buffer's capacity and comes back as the compressed length, which the
    // decompression below needs.
    auto packed_size = static_cast<unsigned>(packed.size());
    // The C interface takes a non-const source though it does not write to it, hence the
    // const_cast. The 9 picks blocks of 900 kB; the zeros mean no messages and the default work
    // factor.
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packed_size,
                                 reinterpret_cast<char*>(const_cast<unsigned char*>(input.data())),
                                 static_cast<unsigned>(input.size()), 9, 0, 0) != BZ_OK)
        return fail("bzip2", "compress failed");
    Bytes output(input.size());
    auto output_size = static_cast<unsigned>(output.size());
    if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(output.data()), &output_size,
                                   reinterpret_cast<char*>(packed.data()), packed_size, 0, 0) != BZ_OK)
        return fail("bzip2", "decompress failed");
    return came_back("bzip2", BZ2_bzlibVersion(), input, output, output_size, packed_size);
}

bool check_lzma(const Bytes& input) {
    Bytes packed(lzma_stream_buffer_bound(input.size()));
    // A write position, not a capacity: the encoder starts at this offset and moves it forward, so
    // from 0 it ends as the compressed length.
    size_t packed_size = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, input.data(), input.size(), packed.data(), &packed_size,
                                packed.size()) != LZMA_OK)
        return fail("liblzma", "encode failed");
    Bytes output(input.size());
    // The decoder takes the limit by pointer, and the largest value switches it off. Both
    // positions below must start at 0; `out_pos` ends as the number of bytes decoded.
    uint64_t memlimit = UINT64_MAX;
    size_t in_pos = 0;
    size_t out_pos = 0;
    if (lzma_stream_buffer_decode(&memlimit, 0, nullptr, packed.data(), &in_pos, packed_size, output.data(), &out_pos,
                                  output.size()) != LZMA_OK)
        return fail("liblzma", "decode failed");
    return came_back("liblzma", lzma_version_string(), input, output, out_pos, packed_size);
}

bool check_zstd(const Bytes& input) {
    Bytes packed(ZSTD_compressBound(input.size()));
    const size_t packed_size = ZSTD_compress(packed.data(), packed.size(), input.data(), input.size(), 3);
    // The returned size_t holds either a length or an error code, so it has to pass ZSTD_isError
    // before it is used as a length. The same goes for the decompression below.
    if (ZSTD_isError(packed_size))
        return fail("zstd", ZSTD_getErrorName(packed_size));
    Bytes output(input.size());
    const size_t output_size = ZSTD_decompress(output.data(), output.size(), packed.data(), packed_size);
    if (ZSTD_isError(output_size))
        return fail("zstd", ZSTD_getErrorName(output_size));
    return came_back("zstd", ZSTD_versionString(), input, output, output_size, packed_size);
}

// What the launcher's update signatures need, which a minimal libsodium must
// keep: BLAKE2b and Ed25519 detached signatures, a tampered message refused.
bool check_sodium() {
    // Has to come before the other libsodium calls. It returns 0 the first time and 1 if the
    // library was already set up, so a negative result alone is a failure.
    if (sodium_init() < 0)
        return fail("libsodium", "sodium_init failed");
    unsigned char hash[crypto_generichash_BYTES];
    const unsigned char message[] = "orlix";
    // The size less one leaves out the terminating NUL, so five bytes are hashed; the null key
    // makes it a plain, unkeyed hash.
    crypto_generichash(hash, sizeof hash, message, sizeof message - 1, nullptr, 0);
    // Two hex digits for each byte and the terminating NUL: a 32-byte hash needs 65 characters.
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_keypair(public_key, secret_key);
    // What gets signed is the hash, not the message. The length pointer may be null because an
    // Ed25519 signature has a fixed size.
    crypto_sign_detached(signature, nullptr, hash, sizeof hash, secret_key);
    if (crypto_sign_verify_detached(signature, hash, sizeof hash, public_key) != 0)
        return fail("libsodium", "a good Ed25519 signature does not verify");
    // One flipped bit is enough: the same signature and key must now be refused. `hex` was filled
    // before this, so the line printed below still shows the true hash.
    hash[0] ^= 1;
    if (crypto_sign_verify_detached(signature, hash, sizeof hash, public_key) == 0)
        return fail("libsodium", "an Ed25519 signature verifies a tampered message");
    std::printf("libsodium %s: BLAKE2b(\"orlix\") = %.16s..., Ed25519 signature verified, tampered one refused\n",
                sodium_version_string(), hex);
    return true;
}

// A raw deflate stream from zlib, as a ZIP entry holds it.
bool raw_deflate(const Bytes& input, Bytes& packed) {
    z_stream z{};
    // Negative window bits ask for a raw stream without zlib's header and checksum, here with a 32
    // KiB window. check_isal's ISAL_DEFLATE setting expects the same form.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound takes the settings from the stream, so it must follow deflateInit2. With that
    // much room one call with Z_FINISH can complete the stream.
    packed.resize(deflateBound(&z, input.size()));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    // Kept until after deflateEnd so that the stream is released on failure too. A status other
    // than Z_STREAM_END means the stream is incomplete, even if some bytes came out.
    const int status = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END;
}

bool check_isal(const Bytes& input) {
    Bytes packed;
    if (!raw_deflate(input, packed))
        return fail("isa-l", "zlib deflate failed");
    Bytes output(input.size());
    inflate_state state;
    isal_inflate_init(&state);
    state.next_in = packed.data();
    state.avail_in = static_cast<uint32_t>(packed.size());
    state.next_out = output.data();
    state.avail_out = static_cast<uint32_t>(output.size());
    state.crc_flag = ISAL_DEFLATE;
    // An OK return alone may mean that the input ran out in the middle of the stream, so the
    // decoder must also have reached the end of the last block.
    if (isal_inflate(&state) != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH)
        return fail("isa-l", "isal_inflate failed");
    if (state.total_out != input.size() || output != input)
        return fail("isa-l", "inflated bytes differ");
    // Both checksums start from 0 and run over the uncompressed input, so this comparison does not
    // depend on the inflation above.
    const uint32_t isal_crc = crc32_gzip_refl(0, input.data(), input.size());
    const uLong zlib_crc = crc32(0, input.data(), static_cast<uInt>(input.size()));
    if (isal_crc != zlib_crc)
        return fail("isa-l", "crc32_gzip_refl differs from zlib's crc32");
    std::printf("isa-l %d.%d.%d: inflated %zu deflate bytes from zlib %s; CRC-32 %08x matches zlib\n",
                ISAL_MAJOR_VERSION, ISAL_MINOR_VERSION, ISAL_PATCH_VERSION, packed.size(), zlibVersion(),
                static_cast<unsigned>(isal_crc));
    return true;
}

bool check_https(const char* url, const char* ca_file, std::string_view expect) {
    // An unknown word is turned away before a handle exists; otherwise a misspelt "ok" would be
    // judged as "refused" below.
    if (expect != "ok" && expect != "refused")
        return fail("https", "expectation must be ok or refused, not " + std::string(expect));
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return fail("https", "curl_easy_init failed");
    // Starts empty so that the outcome text can tell whether libcurl wrote a message, and fall
    // back to curl_easy_strerror if not.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // With 2 the certificate must also name the URL's host, so a certificate that chains to
    // `ca_file` but belongs to another host fails.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    // Limits the whole attempt to 20 seconds, so a silent server ends in a failed check and not in
    // a hanging run.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    const std::string outcome = code == CURLE_OK ? std::string("ok")
                                                 : std::to_string(code) + " " + (error[0] ? error : curl_easy_strerror(code));
    std::printf("https %s (expected %.*s): %s\n", url, static_cast<int>(expect.size()), expect.data(), outcome.c_str());
    // "refused" means a rejected certificate and nothing else: a closed port, a failed name lookup
    // or the time-out gives another code and fails the check.
    const bool as_expected = expect == "ok" ? code == CURLE_OK : code == CURLE_PEER_FAILED_VERIFICATION;
    return as_expected || fail("https", std::string(url) + " did not go as expected");
}

} // namespace

int main(int argc, char** argv) {
    const Bytes input = sample_input();
    // The chain stops at the first library that fails, and then no handshake is tried either.
    bool ok = check_curl() && check_bzip2(input) && check_lzma(input) && check_zstd(input) && check_sodium() &&
              check_isal(input);
    if (ok && argc > 1) {
        // Four arguments leave a remainder of 1 and end with exit code 2, which tells a wrong call
        // from a failed check (1).
        if ((argc - 1) % 3 != 0) {
            fail("https", "arguments come in threes: URL CA_FILE ok|refused");
            return 2;
        }
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // check_https stands to the left of `&& ok`, so the remaining triples still run after one
        // has failed, and one failure keeps `ok` false.
        for (int i = 1; i + 2 < argc; i += 3)
            ok = check_https(argv[i], argv[i + 1], argv[i + 2]) && ok;
        curl_global_cleanup();
    }
    std::printf("%s\n", ok ? "libs_probe: all libraries work" : "libs_probe: failed");
    return ok ? 0 : 1;
}
