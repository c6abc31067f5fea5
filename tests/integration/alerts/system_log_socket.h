/*
 * Binds a datagram socket at a random name directly in the temporary folder, gives its path to the
 * code under test and returns what arrives there, one datagram for each receive().
 */
#pragma once
// A Unix datagram socket bound in a fresh temporary folder: the test's own /dev/log.

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace mlv::test {

class SystemLogSocket {
public:
    SystemLogSocket() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("mlv-log-" + std::to_string(random()));
        socket_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is left out of the copy, so the path always ends in
        // a zero.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind the test log socket");
    }
    ~SystemLogSocket() {
        ::close(socket_);
        // Closing a Unix socket leaves its file behind, so it is removed separately.
        std::filesystem::remove(path_);
    }
    SystemLogSocket(const SystemLogSocket&) = delete;
    SystemLogSocket& operator=(const SystemLogSocket&) = delete;

    std::string path() const { return path_.string(); }

    // The next datagram; empty when none comes within `seconds`.
    std::string receive(int seconds = 5) {
        // Set again at each call, since the wait may differ. A zero here would mean waiting
        // without end.
        timeval wait{seconds, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // A datagram longer than this is cut to 8192 bytes.
        char buffer[8192];
        const ssize_t size = ::recv(socket_, buffer, sizeof buffer, 0);
        return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
    }

private:
    std::filesystem::path path_;
    int socket_ = -1;
};

}  // namespace mlv::test
