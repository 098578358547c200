#pragma once
// How the backend reaches page code: a page registers callbacks (numbers) and
// the host calls them with JSON messages. Event listeners and progress
// channels both travel this way.

#include <cstdint>
#include <string>

#include "commands/command_args.hpp"
#include "base/result.hpp"

namespace orlix::modules {

// One loaded page (a document in a web view). 0 is the page-less caller
// (orlix-invoke).
using PageId = std::uint64_t;
// A callback the page registered through transformCallback.
using CallbackId = std::uint32_t;

class PageChannel {
public:
    virtual ~PageChannel() = default;
    // Calls `callback` of `page` with the compact JSON text `message`. Safe to
    // call from any thread; messages reach the page in the order of the calls.
    // A page that is gone drops the message.
    virtual void call_page(PageId page, CallbackId callback, std::string message_json) = 0;
};

// A progress channel handed over by the page as "__CHANNEL__:<callbackId>".
class Channel {
public:
    Channel(PageChannel& pages, PageId page, CallbackId callback) : m_pages(&pages), m_page(page), m_callback(callback) {}
    void send(const Json& message) const;
    CallbackId callback() const { return m_callback; }

private:
    PageChannel* m_pages;
    PageId m_page;
    CallbackId m_callback;
};

// Reads a channel argument for messages to `page`.
Result<Channel> channel_arg(const CommandArgs& args, std::string_view key, PageChannel& pages, PageId page);

}  // namespace orlix::modules
