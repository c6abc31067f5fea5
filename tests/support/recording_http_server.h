/*
 * One handler is shared by the served methods: it copies the request into a list under a mutex,
 * numbers it by its place there, then lets the script change the default answer. Tests read the
 * list as a copy while server threads may still append to it. Call start() before url() or port(),
 * because the port is 0 until the server is bound.
 */
#pragma once
// A loopback server that records every request it receives and answers by a script.
// Link PkgConfig::HTTPLIB.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "loopback_http_server.h"

namespace mlv::test {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int remote_port = 0;
    httplib::Params params;

    // Header names match without regard to case. A missing header and an empty one both give an
    // empty string.
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

class RecordingHttpServer {
public:
    // Answers the request numbered `number` (from 1); the default answers 200 "ok".
    using Script = std::function<void(std::size_t number, const httplib::Request&, httplib::Response&)>;

    explicit RecordingHttpServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                                 std::string scheme = "http")
        : loopback_(std::move(server), std::move(scheme)) {}

    // Serves the given methods; the others get 404 and are not recorded.
    void start(Script script = {}, const std::set<std::string>& methods = {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        // Set before the server listens, so handler threads can read it without the lock.
        script_ = std::move(script);
        const httplib::Server::Handler handler = [this](const httplib::Request& request, httplib::Response& response) {
            std::size_t number = 0;
            {
                // Appending and counting under one lock gives each request its own number, equal
                // to its index in requests() plus one. The lock ends before the script runs, so a
                // slow script holds up no other request and may itself call requests().
                const std::lock_guard lock(mutex_);
                requests_.push_back(
                    {request.method, request.path, request.body, request.headers, request.remote_port, request.params});
                number = requests_.size();
            }
            // Comes first so that the script can override it; a script that only sets a status
            // keeps the body "ok".
            response.set_content("ok", "text/plain");
            if (script_) script_(number, request, response);
        };
        using Route = void (*)(httplib::Server&, const httplib::Server::Handler&);
        const std::map<std::string, Route> routes = {
            {"GET", [](httplib::Server& server, const httplib::Server::Handler& h) { server.Get(".*", h); }},
            {"POST", [](httplib::Server& server, const httplib::Server::Handler& h) { server.Post(".*", h); }},
            {"PUT", [](httplib::Server& server, const httplib::Server::Handler& h) { server.Put(".*", h); }},
            {"PATCH", [](httplib::Server& server, const httplib::Server::Handler& h) { server.Patch(".*", h); }},
            {"DELETE", [](httplib::Server& server, const httplib::Server::Handler& h) { server.Delete(".*", h); }},
        };
        // A method name missing from the table throws std::out_of_range here, before the server
        // starts.
        for (const std::string& method : methods) routes.at(method)(loopback_.server(), handler);
        loopback_.start();
    }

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
