#pragma once
// What the host does when a process behind the page fails. A renderer that
// exited or stopped answering is replaced by reloading the page: the session
// is in the credential store and the backend keeps running, so the player
// lands where they were. A second renderer failure within ten seconds means
// the page cannot stay up, and the launcher says so and ends. The runtime's
// browser process (WebView2) takes the whole view with it: the view is made
// again once, and a second loss ends the launcher the same way. Processes the
// page does not live in (GPU, utilities, a frame's own renderer) come back by
// themselves and need nothing.
//
// Pure: the caller passes the clock. One PageRecovery per window, main thread.

#include <chrono>
#include <optional>

namespace orlix::shell {

enum class PageFailure {
    RendererExited,        // crashed, killed, or over its memory limit
    RendererUnresponsive,  // alive but no longer answering
    BrowserExited,         // the web view runtime's own process (WebView2)
    OtherProcessExited,    // GPU, utility, a frame's own renderer...
};

enum class Recovery {
    Nothing,
    Reload,     // load the page again in the same view
    MakeAgain,  // make the environment and the view again, then load the page
    GiveUp,     // tell the player the page stopped working; exit status 1
};

// The player's text when the host gives up.
inline constexpr const char* page_stopped_text = "The launcher's page stopped working. Please start Orlix Launcher again.";

// Two renderer failures closer than this end the launcher.
inline constexpr std::chrono::seconds renderer_failure_window{10};

class PageRecovery {
public:
    using Clock = std::chrono::steady_clock;

    Recovery decide(PageFailure failure, Clock::time_point now);

private:
    std::optional<Clock::time_point> m_last_renderer_failure;
    bool m_made_again = false;
};

}  // namespace orlix::shell
