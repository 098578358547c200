/*
 * Implements the page's module commands as free functions that register_core_modules ties to their
 * full names. A handler reads its arguments by name, returns the first failure it meets, and only
 * then acts through the services in the call: the listener table, the event sink, the handle table
 * or the window host. Commands with nothing to report answer JSON null. The link commands also run
 * their own checks before the host sees the target.
 */
#include "app/modules/core_modules.hpp"

#include "base/identity.hpp"
#include "app/modules/link_rules.hpp"

namespace orlix::modules {
namespace {

Result<Json> app_version(const ModuleCall&) { return Json(std::string(identity::version)); }

// {event, target, handler} -> the listener's event id.
Result<Json> event_listen(const ModuleCall& call) {
    auto event = call.args.string("event");
    if (!event) return event.failure();
    // Checked before anything is registered, so a refused name leaves no entry in the table.
    if (!is_valid_event_name(*event)) {
        return fail(call.args.argument_error(
            "event", "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
    }
    auto handler = resource_id_arg(call.args, "handler");
    if (!handler) return handler.failure();
    // The listener is stored with the calling page, which lets drop_page remove it later; the id
    // returned is what event_unlisten expects as eventId.
    return Json(call.services.listeners.listen(std::move(*event), call.page, *handler));
}

// {event, eventId}
Result<Json> event_unlisten(const ModuleCall& call) {
    auto event = call.args.string("event");
    if (!event) return event.failure();
    auto id = resource_id_arg(call.args, "eventId");
    if (!id) return id.failure();
    // The name needs no validity check here, since one that was never registered matches no entry.
    // The answer is null whether or not a listener was removed.
    call.services.listeners.unlisten(*event, *id);
    return Json(nullptr);
}

// {event, payload?}: reaches every listener, like the backend's own events.
Result<Json> event_emit(const ModuleCall& call) {
    auto event = call.args.string("event");
    if (!event) return event.failure();
    if (!is_valid_event_name(*event)) {
        return fail(call.args.argument_error(
            "event", "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
    }
    // A missing payload is sent as JSON null, so the sink gets the text "null" rather than an
    // empty string.
    Json payload = nullptr;
    if (auto given = call.args.value("payload")) payload = **given;
    // Goes through the shared event sink instead of calling listeners directly, the same way
    // backend events travel.
    call.services.context.events.emit(*event, to_compact_json(payload));
    return Json(nullptr);
}

// {rid}
Result<Json> resources_close(const ModuleCall& call) {
    auto rid = resource_id_arg(call.args, "rid");
    if (!rid) return rid.failure();
    // Unlike event_unlisten, a close that fails is reported to the page.
    if (auto closed = call.services.resources.close(*rid); !closed) return closed.failure();
    return Json(nullptr);
}

Result<Json> process_restart(const ModuleCall& call) {
    // By the host's contract restart returns only on failure, so the null answer below merely
    // completes the function for a host that does return success.
    if (auto restarted = call.services.host.restart(); !restarted) return restarted.failure();
    return Json(nullptr);
}

// Choosing the program is not offered to the page: only the system's default
// handler opens links.
Status refuse_chosen_program(const ModuleCall& call) {
    auto with = call.args.value("with");
    // A missing "with" and an explicit null both mean the default handler; any other value, even
    // an empty string, is refused.
    if (!with || (*with)->is_null()) return Ok{};
    return fail("Not allowed to open with a chosen program");
}

// {path, with?}
Result<Json> shell_open(const ModuleCall& call) {
    auto path = call.args.string("path");
    if (!path) return path.failure();
    // Tested before the target, so a call with both a chosen program and a forbidden path gets the
    // chosen-program failure.
    if (auto chosen = refuse_chosen_program(call); !chosen) return chosen.failure();
    if (!matches_open_pattern(*path)) return fail(not_allowed_to_open(*path));
    if (auto opened = call.services.host.open_uri(*path); !opened) return opened.failure();
    return Json(nullptr);
}

// {url, with?}
Result<Json> opener_open_url(const ModuleCall& call) {
    auto url = call.args.string("url");
    if (!url) return url.failure();
    if (auto chosen = refuse_chosen_program(call); !chosen) return chosen.failure();
    // Uses a different rule from shell_open, so a target accepted by one command is not
    // necessarily accepted by the other.
    if (!is_openable_url(*url)) return fail(not_allowed_to_open(*url));
    if (auto opened = call.services.host.open_uri(*url); !opened) return opened.failure();
    return Json(nullptr);
}

// {path}
Result<Json> opener_reveal_item(const ModuleCall& call) {
    auto path = call.args.string("path");
    if (!path) return path.failure();
    if (auto shown = call.services.host.reveal_item(*path); !shown) return shown.failure();
    return Json(nullptr);
}

}  // namespace

std::string not_allowed_to_open(std::string_view target) {
    std::string text = "Not allowed to open ";
    text.append(target);
    return text;
}

// Names must match the permission table character for character, because is_permitted compares
// whole strings; a name registered here but not listed there is refused before its handler runs.
void register_core_modules(ModuleRegistry& registry) {
    registry.add("plugin:app|version", app_version);
    registry.add("plugin:event|listen", event_listen);
    registry.add("plugin:event|unlisten", event_unlisten);
    registry.add("plugin:event|emit", event_emit);
    registry.add("plugin:resources|close", resources_close);
    registry.add("plugin:shell|open", shell_open);
    registry.add("plugin:opener|open_url", opener_open_url);
    registry.add("plugin:opener|reveal_item_in_dir", opener_reveal_item);
    registry.add("plugin:process|restart", process_restart);
}

}  // namespace orlix::modules
