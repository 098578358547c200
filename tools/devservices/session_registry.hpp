#pragma once
// The account service's memory: session tokens (random, expiring, revoked at
// sign-out) and one-time launcher tokens tied to a session. Safe to call from
// any thread.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orlix::devservices {

struct TokenLifetimes {
    std::chrono::seconds session{std::chrono::hours(24)};
    std::chrono::seconds launcher{std::chrono::minutes(5)};
};

class SessionRegistry {
public:
    using Clock = std::chrono::steady_clock;

    explicit SessionRegistry(TokenLifetimes lifetimes);

    // A new session for `username`; returns its token.
    std::string open_session(const std::string& username, Clock::time_point now = Clock::now());

    // The session's user while the token is known and not expired.
    std::optional<std::string> session_user(const std::string& token, Clock::time_point now = Clock::now());

    // Forgets the session and the launcher tokens issued for it.
    void close_session(const std::string& token);

    // A launcher token for a live session, or nothing.
    std::optional<std::string> issue_launcher_token(const std::string& session_token,
                                                    Clock::time_point now = Clock::now());

    // The user a launcher token was issued to; the token is spent by the call.
    std::optional<std::string> redeem_launcher_token(const std::string& token, Clock::time_point now = Clock::now());

private:
    struct Session {
        std::string username;
        Clock::time_point expires;
    };
    struct LauncherToken {
        std::string session_token;
        Clock::time_point expires;
    };

    std::optional<std::string> live_session_user(const std::string& token, Clock::time_point now);

    TokenLifetimes m_lifetimes;
    std::mutex m_mutex;
    std::map<std::string, Session> m_sessions;
    std::map<std::string, LauncherToken> m_launcher_tokens;
};

// 32 random bytes from the system's CSPRNG, as 64 lower-case hex digits.
std::string random_token();

}  // namespace orlix::devservices
