#pragma once
// Runs one function on a new thread with a stack of a chosen size and waits
// for it. std::thread cannot choose the stack size.

#include <cstddef>
#include <functional>

#include "base/result.hpp"

namespace orlix::platform {

// Fails with the system's description of why the thread could not be made,
// as "<message> (os error <number>)"; `body` then has not run.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace orlix::platform
