#pragma once
// Runs a blocking call on the runtime's blocking pool and waits for it, so a
// command's worker is not the thread that sits in the credential store.

#include <exception>
#include <future>
#include <string>

#include "base/result.hpp"
#include "base/task_pool.hpp"

namespace orlix::auth {

// The call's result; a call that throws fails with a description of that.
template <class Call>
auto on_blocking_pool(Runtime& runtime, Call call) -> decltype(call()) {
    using Outcome = decltype(call());
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto outcome = promise->get_future();
    auto posted = runtime.blocking.post([promise, call = std::move(call)]() mutable {
        try {
            promise->set_value(call());
        } catch (const std::exception& error) {
            promise->set_value(fail(std::string("credential task failed: ") + error.what()));
        } catch (...) {
            promise->set_value(fail("credential task failed"));
        }
    });
    if (!posted) return posted.failure();
    return outcome.get();
}

}  // namespace orlix::auth
