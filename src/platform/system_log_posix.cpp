/*
 * Builds one syslog datagram per entry and sends it over a Unix socket that is opened at the first
 * write and kept for later ones. The text is made before the mutex is taken; the mutex then covers
 * the shared socket through connecting, sending and closing. A failed send closes the socket, so
 * that the next attempt connects afresh.
 */
#include "platform/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/environment.h"

namespace mlv::platform {
namespace {

constexpr const char* default_socket = "/dev/log";
constexpr int facility_user = 1;
// Daemons cut longer datagrams; a cut inside a UTF-8 sequence is avoided below.
constexpr std::size_t max_message_bytes = 4000;

// RFC 5424 severities.
int severity(SystemLogLevel level) {
    switch (level) {
        case SystemLogLevel::error: return 3;
        case SystemLogLevel::warning: return 4;
        case SystemLogLevel::information: break;
    }
    return 6;
}

// Cuts first and replaces line breaks afterwards. With 3999 ASCII bytes and then a two-byte
// character, the cut keeps just that character's first byte, which the second test removes,
// leaving 3999. A whole non-ASCII character that ends right at the cut goes as well.
std::string one_line(std::string_view message) {
    std::string line(message.substr(0, max_message_bytes));
    if (line.size() < message.size()) {
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
        if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0x80) != 0) line.pop_back();
    }
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace

struct SystemLog::Target {
    std::string ident;
    sockaddr_un address{};
    std::mutex mutex;
    int socket = -1;

    // The caller holds the mutex. A descriptor of 0 or more counts as connected, so a failed
    // connect has to close it again; otherwise the next call would take it for usable.
    bool connect_locked() {
        if (socket >= 0) return true;
        socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0) return false;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close_locked();
            return false;
        }
        return true;
    }
    void close_locked() {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
};

SystemLog::SystemLog(std::string ident, std::string target) : target_(std::make_unique<Target>()) {
    target_->ident = std::move(ident);
    if (target.empty()) target = default_socket;
    target_->address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the array, so the path stays
    // terminated.
    std::strncpy(target_->address.sun_path, target.c_str(), sizeof target_->address.sun_path - 1);
}

SystemLog::~SystemLog() {
    const std::lock_guard lock(target_->mutex);
    target_->close_locked();
}

void SystemLog::write(SystemLogLevel level, int, std::string_view message) {
    const std::tm now = local_time(std::time(nullptr));
    char stamp[32];
    // %e pads a one-digit day with a space, as RFC 3164 wants it.
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &now);
    // The number in front is facility times 8 plus severity: an error gives 1 * 8 + 3, so "<11>",
    // and information gives "<14>".
    const std::string datagram = "<" + std::to_string(facility_user * 8 + severity(level)) + ">" + stamp + " " +
                                 target_->ident + "[" + std::to_string(::getpid()) + "]: " + one_line(message);
    const std::lock_guard lock(target_->mutex);
    // A log daemon that restarted leaves the connected socket dead: one new attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!target_->connect_locked()) return;
        // A full queue makes this fail at once instead of waiting, and a closed peer raises no
        // SIGPIPE. Either failure uses up one of the two attempts.
        if (::send(target_->socket, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return;
        target_->close_locked();
    }
}

}  // namespace mlv::platform
