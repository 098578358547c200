/*
 * Builds the phases and texts of the update_progress event and sends them to the sink as compact
 * JSON. The builders only return values; emit_progress alone touches the sink.
 */
#include "commands/updater/update_progress.hpp"

namespace orlix::updater {
namespace {

// Spelled as UTF-8 bytes, so the text does not depend on the encoding the compiler assumes for the
// source.
constexpr std::string_view ellipsis = "\xE2\x80\xA6";  // U+2026

}  // namespace

Json to_json(const UpdateProgress& progress) {
    Json json = Json::object();
    json["phase"] = progress.phase;
    json["progress"] = progress.progress;
    json["total"] = progress.total;
    json["message"] = progress.message;
    return json;
}

void emit_progress(EventSink& events, const UpdateProgress& progress) {
    events.emit(update_progress_event, to_compact_json(to_json(progress)));
}

UpdateProgress metadata_progress() {
    return {"downloading", 0, 0, "Fetching update metadata" + std::string(ellipsis)};
}

std::string downloading_message(std::string_view version) {
    std::string message = "Downloading v";
    message.append(version).append(ellipsis);
    return message;
}

// Position 3 of 12 gives "Extracting files… (3/12)", with 3 and 12 also in progress and total.
UpdateProgress extracting_progress(std::uint64_t position, std::uint64_t count) {
    std::string message = "Extracting files";
    message.append(ellipsis).append(" (").append(std::to_string(position)).append("/").append(std::to_string(count)).append(")");
    return {"extracting", position, count, std::move(message)};
}

// Both numbers stay 0; the version travels only in the message, as in "v1.2 ready".
UpdateProgress done_progress(std::string_view latest_version) {
    std::string message = "v";
    message.append(latest_version).append(" ready");
    return {"done", 0, 0, std::move(message)};
}

}  // namespace orlix::updater
