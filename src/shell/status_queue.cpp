/*
 * Both methods hold the same mutex, so a message put during a take either joins that batch or
 * waits for the next one.
 */
#include "shell/status_queue.h"

#include <iterator>

namespace mlv::shell {

void StatusQueue::put(std::string message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
}

std::vector<std::string> StatusQueue::take_all() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken(std::make_move_iterator(messages_.begin()),
                                   std::make_move_iterator(messages_.end()));
    messages_.clear();
    return taken;
}

}  // namespace mlv::shell
