#pragma once
// The last edge of a command: an exception that escapes its body (std::bad_alloc
// under a hostile reply, a library's throw that nobody caught) becomes the
// command's failure text, so the call is answered and the process lives on.
// Safe to call from any thread.

#include <exception>
#include <new>
#include <string>

#include "base/result.hpp"

namespace orlix {

inline constexpr const char* out_of_memory_text = "out of memory";
inline constexpr const char* internal_error_text = "internal error";

// Runs `body` (returning Result<T>) and answers its result, or the failure
// "out of memory" for std::bad_alloc, "internal error: <what>" for another
// std::exception, and "internal error" for anything else thrown.
template <class Body>
auto run_guarded(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(out_of_memory_text);
    } catch (const std::exception& error) {
        return fail(std::string(internal_error_text) + ": " + error.what());
    } catch (...) {
        return fail(internal_error_text);
    }
}

}  // namespace orlix
