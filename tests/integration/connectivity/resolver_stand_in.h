#pragma once
// TCP endpoints on port 53 of random 127.x.y.z addresses, standing in for public DNS
// resolvers. Random addresses keep parallel test runs apart.

#include <cstdint>
#include <string>

namespace mlv::test {

// A loopback address with nothing listening on port 53 (connections are refused).
std::string unused_loopback_address();

class ResolverStandIn {
public:
    enum class Mode {
        accepting,  // completes connections
        silent,     // the accept queue is full: new connections get no answer at all
    };

#ifdef _WIN32
    using Socket = std::uintptr_t;  // Winsock's SOCKET
#else
    using Socket = int;
#endif
    static constexpr Socket no_socket = static_cast<Socket>(-1);

    explicit ResolverStandIn(Mode mode);
    ~ResolverStandIn();
    ResolverStandIn(const ResolverStandIn&) = delete;
    ResolverStandIn& operator=(const ResolverStandIn&) = delete;

    const std::string& address() const { return address_; }
    // Connections completed so far (accepting stand-ins).
    int connections_made();

private:
    std::string address_;
    Socket listener_ = no_socket;
    Socket filler_ = no_socket;
};

}  // namespace mlv::test
