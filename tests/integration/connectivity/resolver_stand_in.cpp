#include "resolver_stand_in.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace mlv::test {
namespace {

constexpr int resolver_port = 53;

sockaddr_in endpoint(const std::string& address) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(resolver_port);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    return where;
}

}  // namespace

std::string unused_loopback_address() {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> octet(1, 254);
    return "127." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
           std::to_string(octet(random));
}

ResolverStandIn::ResolverStandIn(Mode mode) : address_(unused_loopback_address()) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in where = endpoint(address_);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
        throw std::runtime_error("cannot bind " + address_ + ":53 (" + std::strerror(errno) +
                                 "); these tests need root or CAP_NET_BIND_SERVICE");
    // With a backlog of 0 one queued connection fills the queue; later SYNs are dropped.
    if (listen(listener_, mode == Mode::silent ? 0 : 16) != 0) throw std::runtime_error("listen failed");
    fcntl(listener_, F_SETFL, O_NONBLOCK);
    if (mode == Mode::silent) {
        filler_ = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(filler_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
            throw std::runtime_error("could not fill the accept queue");
    }
}

ResolverStandIn::~ResolverStandIn() {
    if (filler_ >= 0) close(filler_);
    close(listener_);
}

int ResolverStandIn::connections_made() {
    int made = 0;
    for (int accepted; (accepted = accept(listener_, nullptr, nullptr)) >= 0; ++made) close(accepted);
    return made;
}

}  // namespace mlv::test
