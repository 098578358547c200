/*
 * Runs the body on a pthread whose attributes carry the requested stack size and joins it before
 * returning, so the body is passed by address, not copied.
 */
#include <pthread.h>

#include <string>

#include "base/os_error.hpp"
#include "platform/thread_with_stack.hpp"

namespace orlix::platform {
namespace {

// The pthread calls return their error code instead of setting errno, so it is passed in.
Failure os_failure(int code) { return fail(os_error_text_from_errno(code)); }

void* run_body(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (const int code = pthread_attr_init(&attributes); code != 0) return os_failure(code);
    // Releases the attributes on every return after a successful init.
    struct Destroy {
        pthread_attr_t* a;
        ~Destroy() { pthread_attr_destroy(a); }
    } destroy{&attributes};
    if (const int code = pthread_attr_setstacksize(&attributes, stack_bytes); code != 0) return os_failure(code);
    pthread_t thread;
    // pthread_create takes a plain void*; run_body restores the const before calling.
    auto* argument = const_cast<std::function<void()>*>(&body);
    if (const int code = pthread_create(&thread, &attributes, &run_body, argument); code != 0) return os_failure(code);
    if (const int code = pthread_join(thread, nullptr); code != 0) return os_failure(code);
    return Ok{};
}

}  // namespace orlix::platform
