/*
 * Opens real TCP listeners on port 53 of loopback addresses, hiding the differences between
 * Winsock and POSIX sockets behind a few small helpers. The constructor picks an address, binds
 * and listens; in silent mode it also fills the accept queue with a connection of its own.
 * Completed connections wait in the kernel's queue until connections_made() takes them out and
 * counts them, so no accepting thread is needed.
 */
#include "resolver_stand_in.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace mlv::test {
namespace {

constexpr int resolver_port = 53;

#ifdef _WIN32
// Winsock is set up once for the test process and stays up until it ends.
void start_sockets() {
    // The outcome is kept in a static, so a failed start throws again on each later call.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("Winsock could not be set up");
}
void close_socket(ResolverStandIn::Socket socket) { closesocket(socket); }
void stop_blocking(ResolverStandIn::Socket socket) {
    u_long on = 1;
    ioctlsocket(socket, FIONBIO, &on);
}
std::string last_error() { return "Winsock error " + std::to_string(WSAGetLastError()); }
#else
void start_sockets() {}
void close_socket(ResolverStandIn::Socket socket) { close(socket); }
void stop_blocking(ResolverStandIn::Socket socket) { fcntl(socket, F_SETFL, O_NONBLOCK); }
std::string last_error() { return std::strerror(errno); }
#endif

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
    start_sockets();
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in where = endpoint(address_);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
        throw std::runtime_error("cannot bind " + address_ + ":53 (" + last_error() +
                                 "); these tests need root or CAP_NET_BIND_SERVICE");
    // With a backlog of 0 one queued connection fills the queue; later SYNs are dropped.
    if (listen(listener_, mode == Mode::silent ? 0 : 16) != 0) throw std::runtime_error("listen failed");
    // Without this, connections_made() would hang in accept() once the queue is empty.
    stop_blocking(listener_);
    if (mode == Mode::silent) {
        filler_ = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(filler_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
            throw std::runtime_error("could not fill the accept queue");
    }
}

ResolverStandIn::~ResolverStandIn() {
    if (filler_ != no_socket) close_socket(filler_);
    close_socket(listener_);
}

int ResolverStandIn::connections_made() {
    int made = 0;
    for (Socket accepted; (accepted = accept(listener_, nullptr, nullptr)) != no_socket; ++made) close_socket(accepted);
    return made;
}

}  // namespace mlv::test
