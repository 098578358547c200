/*
 * Runs a function on a new thread with a stack of the requested size and waits until it has
 * finished. The function is passed by address and not copied, which works because the caller's
 * reference stays valid while it waits. A thread that cannot be started is reported with the
 * system's message and error number.
 */
#include <windows.h>

#include <process.h>

#include <limits>
#include <string>

#include "platform/thread_with_stack.hpp"

namespace orlix::platform {
namespace {

Failure os_failure(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (text) {
        // A length of -1 makes the count include the terminating null: "Hi" gives 3, and the
        // string is sized to 2. A count of 1 is therefore an empty message.
        const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        if (length > 1) {
            message.resize(static_cast<std::size_t>(length - 1));
            WideCharToMultiByte(CP_UTF8, 0, text, -1, message.data(), length, nullptr, nullptr);
        }
        LocalFree(text);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) message.pop_back();
    return fail(message + " (os error " + std::to_string(code) + ")");
}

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
