#pragma once
// What a command body may use: the immutable settings, the event sink, the
// runtime's pools and the platform services. Nothing here is mutable state of
// the backend's own.

#include "commands/event_sink.hpp"
#include "base/settings.hpp"
#include "base/task_pool.hpp"
#include "platform/platform.hpp"

namespace orlix {

struct CommandContext {
    const Settings& settings;
    EventSink& events;
    Runtime& runtime;
    const platform::Platform& platform;  // credential store, locations, process start
};

}  // namespace orlix
