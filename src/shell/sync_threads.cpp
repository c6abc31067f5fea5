/*
 * Each thread shares ownership of the counter, so its last steps stay valid even after the
 * SyncThreads object is gone.
 */
#include "shell/sync_threads.h"

#include <chrono>
#include <thread>

namespace mlv::shell {

SyncThreads::SyncThreads() : count_(std::make_shared<Count>()) {}

SyncThreads::Alive SyncThreads::start(std::function<void()> work) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    {
        std::lock_guard lock(count_->mutex);
        ++count_->running;
    }
    std::thread([count = count_, alive, work = std::move(work)] {
        work();
        // Cleared before the count falls, so after wait_all every flag handed out reads false.
        alive->store(false);
        std::lock_guard lock(count->mutex);
        --count->running;
        count->ended.notify_all();
    }).detach();
    return alive;
}

void SyncThreads::wait_all(const std::function<void()>& pump) {
    std::unique_lock lock(count_->mutex);
    while (count_->running > 0) {
        // Released while `pump` runs, because an ending thread needs this mutex to lower the
        // count.
        lock.unlock();
        pump();
        lock.lock();
        count_->ended.wait_for(lock, std::chrono::milliseconds(20), [this] { return count_->running == 0; });
    }
}

}  // namespace mlv::shell
