#include <windows.h>

#include <process.h>

#include <limits>
#include <string>

#include "platform/os_error_text.hpp"
#include "platform/thread_with_stack.hpp"

namespace orlix::platform {
namespace {

Failure os_failure(DWORD code) { return fail(to_text(os_error(static_cast<long>(code)))); }

unsigned __stdcall run_body(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    // _beginthreadex takes the size as 32 bits: a larger one would be cut down
    // silently rather than refused, so it fails here as a reservation would.
    if (stack_bytes > std::numeric_limits<unsigned>::max()) return os_failure(ERROR_NOT_ENOUGH_MEMORY);
    // The thread function takes a plain void pointer, so const is cast away here and put back in
    // run_body.
    auto* argument = const_cast<std::function<void()>*>(&body);
    // The flag makes the size the reserved stack space; without it the size would only set how
    // much is committed at the start.
    const auto handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &run_body, argument,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) return os_failure(GetLastError());
    const auto thread = reinterpret_cast<HANDLE>(handle);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return Ok{};
}

}  // namespace orlix::platform
