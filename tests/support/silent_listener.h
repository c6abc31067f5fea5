#pragma once
// A database address that never answers: a loopback TCP listener that takes every
// connection (the kernel completes them) and never sends a byte, so a client waits
// for its connect time-out. POSIX only, as the window's tests are.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace mlv::test {

class SilentListener {
public:
    SilentListener() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 8) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::fcntl(socket_, F_SETFL, O_NONBLOCK) != 0) {
            if (socket_ >= 0) ::close(socket_);
            throw std::runtime_error("cannot listen on loopback");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        for (const int connection : connections_) ::close(connection);
        ::close(socket_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }

    // Takes the connections that came in since, keeping them open and silent; gives how
    // many came in so far.
    std::size_t connections() {
        for (int connection = ::accept(socket_, nullptr, nullptr); connection >= 0;
             connection = ::accept(socket_, nullptr, nullptr)) {
            connections_.push_back(connection);
        }
        return connections_.size();
    }

private:
    int socket_;
    int port_ = 0;
    std::vector<int> connections_;
};

}  // namespace mlv::test
