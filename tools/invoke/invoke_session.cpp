#include "tools/invoke/invoke_session.hpp"

#include <cstdio>
#include <future>
#include <mutex>

#include "app/app.hpp"
#include "commands/event_sink.hpp"
#include "app/load_settings.hpp"
#include "platform/private_stdout.hpp"
#include "tools/invoke/background_line_writer.hpp"

namespace orlix::invoke {
namespace {

// Prints every event as one line, in the order emit was called, then the
// outcome. The lines are written by a thread of their own, so a slow reader
// of stdout never holds up a transfer that is emitting progress.
class PrintingEventSink final : public EventSink {
public:
    explicit PrintingEventSink(std::FILE* out) : m_writer(out) {}

    void emit(std::string_view event, std::string payload_json) override {
        // One lock for building and queuing keeps lines in the order of emit.
        std::lock_guard lock(m_order);
        m_writer.queue("{\"event\":" + to_compact_json(Json(std::string(event))) + ",\"payload\":" + payload_json + "}\n");
    }

    void print_outcome(const Result<std::string>& outcome) {
        {
            std::lock_guard lock(m_order);
            m_writer.queue(outcome ? "{\"ok\":" + outcome.value() + "}\n"
                                   : "{\"err\":" + to_compact_json(Json(outcome.error())) + "}\n");
        }
        m_writer.drain();
    }

private:
    std::mutex m_order;
    BackgroundLineWriter m_writer;
};

// There is no window and no page: what needs them fails, channel messages
// have no one to reach.
class HeadlessHost final : public modules::HostServices, public modules::PageChannel {
public:
    Status open_uri(const std::string&) override { return fail(no_window); }
    Status reveal_item(const std::string&) override { return fail(no_window); }
    Status restart() override { return fail(no_window); }
    void call_page(modules::PageId, modules::CallbackId, std::string) override {}

private:
    static constexpr const char* no_window = "not available without the launcher window";
};

}  // namespace

int run_command(const std::string& command, Json args) {
    // A started game inherits standard error instead, so its output cannot
    // break the one-JSON-line-each contract of stdout.
    const platform::OutputStream private_out = platform::make_stdout_private();
    PrintingEventSink events(private_out ? private_out.get() : stdout);
    modules::EventListeners listeners;
    HeadlessHost host;
    App app(load_settings_from_process_environment(), AppParts{events, listeners, host, host});

    std::promise<Result<std::string>> outcome;
    auto answered = outcome.get_future();
    app.call(command, std::move(args), modules::PageId{0},
             [&outcome](Result<std::string> result) { outcome.set_value(std::move(result)); });

    const Result<std::string> result = answered.get();
    events.print_outcome(result);
    return result ? 0 : 1;
}

}  // namespace orlix::invoke
