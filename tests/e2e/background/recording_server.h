#pragma once
// A loopback HTTP server that records every request and answers with a status chosen
// per path (200 unless told otherwise).

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace mlv::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string content_type;
    std::string body;
};

class RecordingServer {
public:
    RecordingServer();
    ~RecordingServer();

    std::string url(const std::string& path) const;
    void set_status(const std::string& path, int status);
    // Every answer on `path` waits this long first.
    void set_delay(const std::string& path, std::chrono::milliseconds delay);
    std::vector<RecordedRequest> requests(const std::string& path = {}) const;
    // Waits until `path` has at least `count` requests; false on time-out.
    bool wait_for(const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, int> statuses_;
    std::map<std::string, std::chrono::milliseconds> delays_;
};

}  // namespace mlv::test
