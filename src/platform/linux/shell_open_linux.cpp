/*
 * Always fails with a fixed text; both arguments are ignored.
 */
#include "platform/shell_open.hpp"

namespace orlix::platform {

Status shell_open(const std::filesystem::path&, const std::string&) {
    return fail("starting a program through the shell is not available here");
}

}  // namespace orlix::platform
