#pragma once
// Secrets in memory: every working copy is overwritten with zeros before its
// memory is released, so a session token does not linger in freed heap blocks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orlix {

// Overwrites the bytes with zeros in a way the optimiser may not drop.
void wipe(std::span<std::uint8_t> bytes) noexcept;
void wipe(std::string& text) noexcept;

// A byte buffer of fixed size that wipes itself when destroyed. Its size is set
// once, so no reallocation leaves an unwiped copy behind.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : m_bytes(size) {}
    explicit SecretBytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end()) {}
    ~SecretBytes() { wipe(m_bytes); }
    SecretBytes(SecretBytes&&) noexcept = default;
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        wipe(m_bytes);
        m_bytes = std::move(other.m_bytes);
        return *this;
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    std::span<std::uint8_t> span() { return m_bytes; }
    std::span<const std::uint8_t> span() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// A text that wipes itself when destroyed. Callers reserve its final size up
// front when they build it piecewise, so it never reallocates.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string text) : m_text(std::move(text)) {}
    ~SecretText() { wipe(m_text); }
    SecretText(SecretText&& other) noexcept : m_text(std::move(other.m_text)) { wipe(other.m_text); }
    SecretText& operator=(SecretText&& other) noexcept {
        wipe(m_text);
        m_text = std::move(other.m_text);
        wipe(other.m_text);
        return *this;
    }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::string& text() { return m_text; }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace orlix
