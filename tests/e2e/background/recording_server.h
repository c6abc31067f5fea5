#pragma once
// A loopback HTTP server that records every write request (POST, PUT, PATCH) and answers
// with a status chosen per path (200 unless told otherwise).

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/recording_http_server.h"

namespace mlv::test {

class RecordingServer {
public:
    RecordingServer();

    std::string url(const std::string& path) const { return server_.url(path); }
    void set_status(const std::string& path, int status);
    // Every answer on `path` waits this long first.
    void set_delay(const std::string& path, std::chrono::milliseconds delay);
    std::vector<ReceivedRequest> requests(const std::string& path = {}) const;
    // Waits until `path` has at least `count` requests; false on time-out.
    bool wait_for(const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> statuses_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    RecordingHttpServer server_;  // last: stops serving before the members above go
};

}  // namespace mlv::test
