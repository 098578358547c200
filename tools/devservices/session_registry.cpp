/*
 * Keeps sessions and launcher tokens in two maps behind one mutex. A launcher token stores its
 * session's token, not a user name, so redeeming it goes back through the session and fails once
 * that has ended. Expiry is checked on use against the time passed in.
 */
#include "tools/devservices/session_registry.hpp"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace orlix::devservices {

std::string random_token() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a token");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // High half first, so the byte 0xA7 becomes "a7" and 32 bytes give 64 digits.
        token.push_back(kHex[b >> 4]);
        token.push_back(kHex[b & 0xF]);
    }
    return token;
}

SessionRegistry::SessionRegistry(TokenLifetimes lifetimes) : m_lifetimes(lifetimes) {}

std::string SessionRegistry::open_session(const std::string& username, Clock::time_point now) {
    // Made before taking the lock, so other callers do not wait on the random generator.
    std::string token = random_token();
    std::lock_guard lock(m_mutex);
    m_sessions[token] = Session{username, now + m_lifetimes.session};
    return token;
}

// The caller must hold m_mutex; it is not recursive, so locking here would deadlock. A session is
// already over at the exact instant it expires, and is erased when found so.
std::optional<std::string> SessionRegistry::live_session_user(const std::string& token, Clock::time_point now) {
    auto found = m_sessions.find(token);
    if (found == m_sessions.end()) return std::nullopt;
    if (found->second.expires <= now) {
        m_sessions.erase(found);
        return std::nullopt;
    }
    return found->second.username;
}

std::optional<std::string> SessionRegistry::session_user(const std::string& token, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    return live_session_user(token, now);
}

void SessionRegistry::close_session(const std::string& token) {
    std::lock_guard lock(m_mutex);
    m_sessions.erase(token);
    std::erase_if(m_launcher_tokens, [&](const auto& entry) { return entry.second.session_token == token; });
}

std::optional<std::string> SessionRegistry::issue_launcher_token(const std::string& session_token,
                                                                 Clock::time_point now) {
    std::string token = random_token();
    std::lock_guard lock(m_mutex);
    // Checked and stored under one lock, so close_session cannot run in between and leave a token
    // for a closed session.
    if (!live_session_user(session_token, now)) return std::nullopt;
    m_launcher_tokens[token] = LauncherToken{session_token, now + m_lifetimes.launcher};
    return token;
}

std::optional<std::string> SessionRegistry::redeem_launcher_token(const std::string& token, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    auto found = m_launcher_tokens.find(token);
    if (found == m_launcher_tokens.end()) return std::nullopt;
    // Copied because the erase invalidates the iterator. Erasing before the expiry check means
    // even a late attempt uses up the token.
    const LauncherToken issued = found->second;
    m_launcher_tokens.erase(found);
    if (issued.expires <= now) return std::nullopt;
    // With the default lifetimes, a token issued 2 minutes before its session ends has 3 minutes
    // left afterwards, but this check refuses it.
    return live_session_user(issued.session_token, now);
}

}  // namespace orlix::devservices
