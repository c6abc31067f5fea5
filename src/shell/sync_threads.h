#pragma once
// The background threads that run the engine: detached, so that they never keep the
// process alive, and counted, so that the window can outlive every run it started.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace mlv::shell {

class SyncThreads {
public:
    using Alive = std::shared_ptr<const std::atomic<bool>>;

    SyncThreads();

    // Runs `work` on a new detached thread. The flag stays true until `work` returns.
    Alive start(std::function<void()> work);

    // Waits until every thread started here has ended; `pump` runs between short
    // waits so that threads waiting for the UI thread can go on.
    void wait_all(const std::function<void()>& pump);

private:
    struct Count {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
    };
    std::shared_ptr<Count> count_;
};

}  // namespace mlv::shell
