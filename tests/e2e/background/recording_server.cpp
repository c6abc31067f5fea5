#include "recording_server.h"

#include <stdexcept>

namespace mlv::test {

RecordingServer::RecordingServer() {
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        int status = 200;
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({req.method, req.path, req.get_header_value("Content-Type"), req.body});
            if (const auto it = statuses_.find(req.path); it != statuses_.end()) status = it->second;
            if (const auto it = delays_.find(req.path); it != delays_.end()) delay = it->second;
        }
        std::this_thread::sleep_for(delay);
        res.status = status;
        res.set_content(R"({"status": "ok"})", "application/json");
    };
    server_.Post(".*", handle);
    server_.Put(".*", handle);
    server_.Patch(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("recording server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

RecordingServer::~RecordingServer() {
    server_.stop();
    thread_.join();
}

std::string RecordingServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RecordingServer::set_status(const std::string& path, int status) {
    std::lock_guard lock(mutex_);
    statuses_[path] = status;
}

void RecordingServer::set_delay(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[path] = delay;
}

std::vector<RecordedRequest> RecordingServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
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
    return requests(path).size() >= count;
}

}  // namespace mlv::test
