#include "app/modules/page_channel.hpp"

#include <charconv>

namespace orlix::modules {

void Channel::send(const Json& message) const { m_pages->call_page(m_page, m_callback, to_compact_json(message)); }

Result<Channel> channel_arg(const CommandArgs& args, std::string_view key, PageChannel& pages, PageId page) {
    constexpr std::string_view prefix = "__CHANNEL__:";
    auto found = args.value(key);
    if (!found) return found.failure();
    const Json& json = **found;
    const auto expected = [&] { return fail(args.argument_error(key, invalid_type(json, "a channel reference"))); };
    if (!json.is_string()) return expected();
    const auto& text = json.get_ref<const std::string&>();
    if (!std::string_view(text).starts_with(prefix)) return expected();
    CallbackId callback = 0;
    const char* first = text.data() + prefix.size();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, callback);
    if (error != std::errc() || end != last || first == last) return expected();
    return Channel(pages, page, callback);
}

}  // namespace orlix::modules
