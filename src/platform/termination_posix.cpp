#include "platform/termination.h"

#include <csignal>

#include <pthread.h>

namespace mlv::platform {
namespace {

sigset_t termination_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void prepare_termination_wait() {
    // Threads started later inherit the mask, so only sigwait below sees the signals.
    const sigset_t set = termination_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_termination() {
    const sigset_t set = termination_signals();
    int received = 0;
    while (sigwait(&set, &received) != 0) {}
}

}  // namespace mlv::platform
