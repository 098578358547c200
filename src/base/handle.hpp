#pragma once
// One RAII owner for C handles (CURL*, GError*, FILE*, GObjects, HANDLE):
// Handle<T, &deleter> frees the handle exactly once.

#include <memory>

namespace orlix {

template <auto Deleter>
struct CallDeleter {
    template <class T>
    void operator()(T* p) const noexcept {
        if (p) Deleter(p);
    }
};

template <class T, auto Deleter>
using Handle = std::unique_ptr<T, CallDeleter<Deleter>>;

}  // namespace orlix
