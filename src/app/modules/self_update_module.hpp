#pragma once
// The self-update module: the launcher's own update (the game's is
// commands/updater/). Its commands for the page:
//   plugin:updater|check     {}                      -> null or the update handle
//                                                       {rid, currentVersion, version, date, body, rawJson}
//   plugin:updater|download  {rid, onEvent}          -> rid of the verified package
//   plugin:updater|install   {updateRid, bytesRid}   -> null on Linux; on Windows the process ends
// The found update and the verified package are kept in the resource table
// until the page closes them or the launcher ends; nothing is written to disk
// before install.

#include "app/modules/module_router.hpp"

namespace orlix::self_update {

void register_self_update_module(modules::ModuleRegistry& registry);

}  // namespace orlix::self_update
