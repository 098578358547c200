#include "tools/invoke/invoke_session.hpp"

#include <cstdio>
#include <future>
#include <mutex>

#include "app/command_handler.hpp"
#include "app/event_sink.hpp"
#include "app/settings.hpp"
#include "app/task_pool.hpp"

namespace orlix::invoke {
namespace {

// Prints every event as one line, in the order emit was called.
class PrintingEventSink final : public EventSink {
public:
    void emit(std::string_view event, std::string payload_json) override {
        std::lock_guard lock(m_mutex);
        std::string line = "{\"event\":" + to_compact_json(Json(std::string(event))) + ",\"payload\":" + payload_json + "}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

    void print_outcome(const Result<std::string>& outcome) {
        std::lock_guard lock(m_mutex);
        const std::string line = outcome ? "{\"ok\":" + outcome.value() + "}\n"
                                         : "{\"err\":" + to_compact_json(Json(outcome.error())) + "}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
};

}  // namespace

int run_command(const std::string& command, Json args) {
    const Settings settings = load_settings_from_process_environment();
    PrintingEventSink events;
    Runtime runtime;
    const CommandHandler handler(CommandContext{settings, events, runtime});

    std::promise<Result<std::string>> outcome;
    auto answered = outcome.get_future();
    Reply reply = [&outcome](Result<std::string> result) { outcome.set_value(std::move(result)); };
    if (!handler.handle(command, std::move(args), reply)) reply(fail(command_not_found(command)));

    const Result<std::string> result = answered.get();
    events.print_outcome(result);
    return result ? 0 : 1;
}

}  // namespace orlix::invoke
