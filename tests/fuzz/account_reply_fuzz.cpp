// libFuzzer target: any bytes as an account service reply, read as the
// account client reads it (only the three members it uses kept, a repeat
// keeping its last value). Where the whole document reads as JSON, the
// members the client takes must be the ones the whole document holds.
#include <cstddef>
#include <cstdint>

#include "base/json.hpp"
#include "base/json_text_check.hpp"
#include "commands/auth/account_reply.hpp"
#include "fuzz_support.hpp"

using namespace orlix;
using orlix::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::as_text(data, size);
    if (find_non_json_byte(body)) return 0;
    const auto kept = parse_json(body, {"token", "error", "valid"}, RepeatedMember::KeepLast);
    const auto whole = parse_json(body);
    if (whole) require(kept.ok(), "a reply that is JSON is read");
    if (!kept) return 0;
    const auth::AccountReply fields = auth::read_account_reply(*kept);
    if (!whole) return 0;
    // The whole document has no repeated name, so both readings agree.
    const auth::AccountReply expected = auth::read_account_reply(*whole);
    require(fields.token == expected.token && fields.error == expected.error && fields.valid == expected.valid,
            "the kept members are the document's");
    return 0;
}
