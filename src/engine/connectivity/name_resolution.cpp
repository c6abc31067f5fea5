#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include "engine/connectivity/probes.h"
#include "engine/http/curl_easy.h"

namespace mlv::engine {

bool resolves_to_ipv4(const std::string& host) {
    // Windows answers an empty name with the machine's own addresses, which says
    // nothing about the network.
    if (host.empty()) return false;
    // The system resolver needs the socket layer set up (Winsock), which libcurl's
    // global set-up does once per process.
    try {
        static_cast<void>(make_curl_easy());
    } catch (const std::exception&) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found != nullptr) freeaddrinfo(found);
    return code == 0 && found != nullptr;
}

}  // namespace mlv::engine
