/*
 * Keeps a copy of each request and lets a script shape the answer. start() stores the script,
 * registers one handler for every path under five methods and only then begins to serve. Handlers
 * run on the server's threads while tests read from their own, so the list of requests is guarded
 * by a mutex.
 */
#pragma once
// A loopback server that records every request it receives and answers by a script.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_http_server.h"

namespace mlv::test {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int remote_port = 0;
    httplib::Params params;
};

class RecordingServer {
public:
    // Answers the request numbered `number` (from 1); the default answers 200 "ok".
    using Script = std::function<void(std::size_t number, const httplib::Request&, httplib::Response&)>;

    explicit RecordingServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                             std::string scheme = "http")
        : loopback_(std::move(server), std::move(scheme)) {}

    void start(Script script = {}) {
        script_ = std::move(script);
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            std::size_t number = 0;
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back(
                    {request.method, request.path, request.body, request.headers, request.remote_port, request.params});
                // Taken under the same lock as the insertion, so two requests at once cannot get
                // the same number.
                number = requests_.size();
            }
            response.set_content("ok", "text/plain");
            // Runs after the default answer is set, so it can replace it, and outside the lock, so
            // a slow script holds up no one and may call requests() itself.
            if (script_) script_(number, request, response);
        };
        auto& server = loopback_.server();
        server.Get(".*", handler);
        server.Post(".*", handler);
        server.Put(".*", handler);
        server.Patch(".*", handler);
        server.Delete(".*", handler);
        loopback_.start();
    }

    // Returns a copy, which later requests do not change.
    std::vector<ReceivedRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    std::string url(const std::string& path) const { return loopback_.url(path); }
    int port() const { return loopback_.port(); }

private:
    Script script_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    LoopbackHttpServer loopback_;  // last: stops serving before the members above go
};

}  // namespace mlv::test
