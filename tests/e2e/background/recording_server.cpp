/*
 * Answers write requests from two maps, status and delay per path, which the tests can change
 * while the server runs. The handler runs on the server's threads, so mutex_ guards both maps. The
 * recording itself is in server_; requests() copies out the matching entries, and wait_for() polls
 * requests() until enough have come.
 */
#include "recording_server.h"

#include <thread>

namespace mlv::test {

RecordingServer::RecordingServer() {
    server_.start(
        [this](std::size_t, const httplib::Request& req, httplib::Response& res) {
            int status = 200;
            std::chrono::milliseconds delay{0};
            {
                std::lock_guard lock(mutex_);
                if (const auto it = statuses_.find(req.path); it != statuses_.end()) status = it->second;
                if (const auto it = delays_.find(req.path); it != delays_.end()) delay = it->second;
            }
            // Sleeps after the lock is released, so a slow path holds up neither the lookups for
            // other requests nor a test that sets a status.
            std::this_thread::sleep_for(delay);
            res.status = status;
            res.set_content(R"({"status": "ok"})", "application/json");
        },
        {"POST", "PUT", "PATCH"});
}

void RecordingServer::set_status(const std::string& path, int status) {
    std::lock_guard lock(mutex_);
    statuses_[path] = status;
}

void RecordingServer::set_delay(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[path] = delay;
}

std::vector<ReceivedRequest> RecordingServer::requests(const std::string& path) const {
    std::vector<ReceivedRequest> out;
    for (const auto& r : server_.requests()) {
        if (path.empty() || r.path == path) out.push_back(r);
    }
    return out;
}

bool RecordingServer::wait_for(const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (requests(path).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last look, for a request that came during the final sleep.
    return requests(path).size() >= count;
}

}  // namespace mlv::test
