#include "tools/devservices/stop_signals.hpp"

#include <pthread.h>
#include <signal.h>

namespace orlix::devservices {
namespace {

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A shell starts background jobs with SIGINT ignored, and an ignored signal
    // never becomes pending for sigwait: take the default back (it stays blocked).
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    // A peer that closes mid-body must not end the process.
    signal(SIGPIPE, SIG_IGN);
}

const char* StopSignals::wait() const {
    const sigset_t set = stop_set();
    int number = 0;
    while (sigwait(&set, &number) != 0) {
    }
    if (number == SIGINT) return "SIGINT";
    if (number == SIGTERM) return "SIGTERM";
    return "SIGHUP";
}

}  // namespace orlix::devservices
