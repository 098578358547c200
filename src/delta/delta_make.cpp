#include "delta/delta_make.hpp"

#include <librsync.h>

#include <memory>
#include <vector>

namespace orlix::delta {
namespace {

constexpr std::size_t read_size = 256 << 10;

struct FreeSignature {
    void operator()(rs_signature_t* signature) const noexcept { rs_free_sumset(signature); }
};
using Signature = std::unique_ptr<rs_signature_t, FreeSignature>;

Status pump(const ReadNext& read, RsyncJob& job, std::vector<std::uint8_t>& buffer) {
    for (;;) {
        auto got = read({buffer.data(), buffer.size()});
        if (!got) return got.failure();
        if (*got == 0) return job.finish();
        if (auto fed = job.feed({buffer.data(), *got}); !fed) return fed;
    }
}

struct SignatureArgs {
    rs_magic_number magic = RS_RK_BLAKE2_SIG_MAGIC;
    std::size_t block_length = 0;
    std::size_t strong_length = 0;
};

Result<SignatureArgs> signature_args(std::uint64_t basis_size, std::size_t block_length) {
    SignatureArgs args;
    args.block_length = block_length;
    const rs_result result = rs_sig_args(static_cast<rs_long_t>(basis_size), &args.magic, &args.block_length,
                                         &args.strong_length);
    if (result != RS_DONE) return fail(std::string("the signature: ") + rs_strerror(result));
    return args;
}

// The basis's signature, read straight into the library's index: its bytes
// go from the signature job to the loading job without being kept.
Result<Signature> basis_signature(const DeltaInput& input, std::size_t block_length,
                                  std::vector<std::uint8_t>& buffer) {
    auto args = signature_args(input.basis_size, block_length);
    if (!args) return args.failure();
    rs_signature_t* loaded = nullptr;
    RsyncJob load(rs_loadsig_begin(&loaded), "the signature", [](std::span<const std::uint8_t>) { return Status(); });
    Signature signature;
    RsyncJob make(rs_sig_begin(args->block_length, args->strong_length, args->magic), "the signature",
                  [&load](std::span<const std::uint8_t> bytes) { return load.feed(bytes); });
    Status made = pump(input.basis, make, buffer);
    if (made) made = load.finish();
    signature.reset(loaded);
    if (!made) return made.failure();
    const rs_result indexed = rs_build_hash_table(signature.get());
    if (indexed != RS_DONE) return fail(std::string("the signature: ") + rs_strerror(indexed));
    return signature;
}

}  // namespace

std::size_t default_block_length(std::uint64_t basis_size) {
    auto args = signature_args(basis_size, 0);
    return args ? args->block_length : RS_DEFAULT_BLOCK_LEN;
}

std::size_t block_length_for(std::uint64_t basis_size) {
    constexpr std::uint64_t most_blocks = std::uint64_t{4} << 20;
    std::size_t block = 1024;
    while (basis_size / block > most_blocks) block *= 2;
    return block;
}

Status make_delta(const DeltaInput& input, std::size_t block_length, const ByteSink& delta) {
    std::vector<std::uint8_t> buffer(read_size);
    auto signature = basis_signature(input, block_length, buffer);
    if (!signature) return signature.failure();
    RsyncJob job(rs_delta_begin(signature->get()), "the delta", delta);
    return pump(input.result, job, buffer);
}

}  // namespace orlix::delta
