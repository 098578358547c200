#include "app/modules/self_update_module.hpp"

#include <memory>
#include <vector>

#include "self_update/install.hpp"
#include "self_update/package_download.hpp"
#include "self_update/update_check.hpp"

namespace orlix::self_update {
namespace {

struct UpdateResource final : modules::Resource {
    explicit UpdateResource(UpdateOffer o) : offer(std::move(o)) {}
    const UpdateOffer offer;
};

struct PackageResource final : modules::Resource {
    explicit PackageResource(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    const std::vector<std::uint8_t> bytes;
};

Result<Json> check(const modules::ModuleCall& call) {
    // An update this launcher cannot install would show a banner that never
    // works: nothing is asked and there is no update.
    if (!can_install_updates()) return Json(nullptr);
    auto found = check_for_update(update_config(call.services.context.settings));
    if (!found) return found.failure();
    if (!found->has_value()) return Json(nullptr);
    auto update = std::make_shared<UpdateResource>(std::move(**found));
    const auto rid = call.services.resources.add(update);
    return describe_offer(update->offer, rid);
}

Result<Json> download(const modules::ModuleCall& call) {
    auto rid = modules::resource_id_arg(call.args, "rid");
    if (!rid) return rid.failure();
    auto channel = modules::channel_arg(call.args, "onEvent", call.services.pages, call.page);
    if (!channel) return channel.failure();
    auto update = call.services.resources.get<UpdateResource>(*rid);
    if (!update) return update.failure();

    const auto& offer = (*update)->offer;
    auto bytes = download_package(offer.package, offer.manifest.version_text, update_config(call.services.context.settings),
                                  [&](Json message) { channel->send(message); });
    if (!bytes) return bytes.failure();
    return Json(call.services.resources.add(std::make_shared<PackageResource>(std::move(*bytes))));
}

Result<Json> install(const modules::ModuleCall& call) {
    auto update_rid = modules::resource_id_arg(call.args, "updateRid");
    if (!update_rid) return update_rid.failure();
    auto bytes_rid = modules::resource_id_arg(call.args, "bytesRid");
    if (!bytes_rid) return bytes_rid.failure();
    auto update = call.services.resources.get<UpdateResource>(*update_rid);
    if (!update) return update.failure();
    auto package = call.services.resources.get<PackageResource>(*bytes_rid);
    if (!package) return package.failure();

    if (auto installed = install_update((*update)->offer, (*package)->bytes); !installed) return installed.failure();
    return Json(nullptr);
}

}  // namespace

void register_self_update_module(modules::ModuleRegistry& registry) {
    registry.add("plugin:updater|check", check);
    registry.add("plugin:updater|download", download);
    registry.add("plugin:updater|install", install);
}

}  // namespace orlix::self_update
