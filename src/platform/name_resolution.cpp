// The one resolver call is the same on every system; only its headers and Winsock's
// set-up differ, so they share this file.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include "platform/name_resolution.h"

namespace mlv::platform {
namespace {

// Winsock is set up once per process and stays up until the process ends.
bool sockets_ready() {
#ifdef _WIN32
    static const bool ready = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
#else
    return true;
#endif
}

}  // namespace

bool resolves_to_ipv4(const std::string& host) {
    if (!sockets_ready()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found != nullptr) freeaddrinfo(found);
    return code == 0 && found != nullptr;
}

}  // namespace mlv::platform
