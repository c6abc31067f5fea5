#pragma once
// An in-process cpp-httplib server on a free loopback port, serving on its own thread
// until destroyed. Register handlers on server() before start(). Link PkgConfig::HTTPLIB.

#include <chrono>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <httplib.h>

namespace mlv::test {

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                                std::string scheme = "http", std::string host = "127.0.0.1")
        : server_(std::move(server)), scheme_(std::move(scheme)), host_(std::move(host)) {}

    ~LoopbackHttpServer() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    httplib::Server& server() { return *server_; }

    // Binds and listens; returns once the server is serving.
    void start() {
#ifdef SIGPIPE
        // The server may answer a client that already gave up; that must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
#endif
        server_->set_tcp_nodelay(true);
        server_->set_keep_alive_max_count(1'000'000);
        server_->set_payload_max_length(std::size_t{256} << 20);
        port_ = server_->bind_to_any_port(host_);
        if (port_ <= 0) throw std::runtime_error("test server could not bind " + host_);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() is a no-op until the accept loop runs, so destruction would wait forever.
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return scheme_ + "://" + host_ + ":" + std::to_string(port_) + path;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    std::string host_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace mlv::test
