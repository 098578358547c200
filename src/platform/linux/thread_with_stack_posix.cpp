/*
 * Runs a function on a new thread with a chosen stack size and waits for it to end. The pthread
 * calls return their error code instead of setting errno, so that code goes straight into the
 * failure text.
 */
#include <pthread.h>

#include <cstring>
#include <string>

#include "platform/thread_with_stack.hpp"

namespace orlix::platform {
namespace {

Failure os_failure(int code) { return fail(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"); }

void* run_body(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (const int code = pthread_attr_init(&attributes); code != 0) return os_failure(code);
    // Frees the attributes on each return path after a successful init.
    struct Destroy {
        pthread_attr_t* a;
        ~Destroy() { pthread_attr_destroy(a); }
    } destroy{&attributes};
    if (const int code = pthread_attr_setstacksize(&attributes, stack_bytes); code != 0) return os_failure(code);
    pthread_t thread;
    // The thread borrows body without a copy, which holds because the join below comes before the
    // return.
    auto* argument = const_cast<std::function<void()>*>(&body);
    if (const int code = pthread_create(&thread, &attributes, &run_body, argument); code != 0) return os_failure(code);
    if (const int code = pthread_join(thread, nullptr); code != 0) return os_failure(code);
    return Ok{};
}

}  // namespace orlix::platform
