#pragma once
// A value or one failure text: how every backend operation reports its outcome.
// Failures travel as values up to the command boundary, where the text becomes
// the command's failure string.

#include <string>
#include <utility>
#include <variant>

namespace orlix {

struct Failure {
    std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(m_state).text; }
    Failure failure() const { return std::get<1>(m_state); }

private:
    std::variant<T, Failure> m_state;
};

struct Ok {};

// Result of an operation that yields nothing but can fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Ok) {}
    Result(Failure failure) : m_failure(std::move(failure)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_failure.text; }
    Failure failure() const { return m_failure; }

private:
    Failure m_failure;
    bool m_failed = false;
};

using Status = Result<void>;

}  // namespace orlix
