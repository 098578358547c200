/*
 * Chooses the recovery from the kind of failure and what was remembered of earlier ones.
 */
#include "shell/page_recovery.hpp"

namespace orlix::shell {

Recovery PageRecovery::decide(PageFailure failure, Clock::time_point now) {
    switch (failure) {
        case PageFailure::OtherProcessExited:
            return Recovery::Nothing;
        case PageFailure::BrowserExited:
            // The flag is not reset, so a second browser loss gives up however much later it
            // comes.
            if (m_made_again) return Recovery::GiveUp;
            m_made_again = true;
            return Recovery::MakeAgain;
        case PageFailure::RendererExited:
        case PageFailure::RendererUnresponsive:
            break;
    }
    // The comparison is strict: failures 9 s apart give up, exactly 10 s apart reload.
    const bool soon_after_last = m_last_renderer_failure && now - *m_last_renderer_failure < renderer_failure_window;
    m_last_renderer_failure = now;
    return soon_after_last ? Recovery::GiveUp : Recovery::Reload;
}

}  // namespace orlix::shell
