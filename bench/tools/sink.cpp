// A fast loopback HTTP/1.1 sink for the benchmark: a thread per connection, requests
// kept alive, every request answered 200 with "{}" as soon as its body is in; with a
// file named, each body is written on a line of its own (form bodies hold no line
// breaks). It knows only what the three clients send: bodies with a Content-Length.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Content-Length must match the two bytes of the body: on a kept-alive connection it tells the
// client where the answer ends.
constexpr std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
constexpr std::string_view continue_answer = "HTTP/1.1 100 Continue\r\n\r\n";

// Guards writes to the file. The pointer itself is set in main before any connection thread
// starts, so serve may test it without the lock.
std::mutex bodies_mutex;
std::FILE* bodies = nullptr;

// send may accept just part of the bytes, so the loop continues with the rest. MSG_NOSIGNAL turns
// a closed peer into an error return instead of a signal that would end the process.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// False means either an orderly close by the peer or an error; serve closes the connection in both
// cases.
bool read_more(int fd, std::string& buffer) {
    char chunk[65536];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::size_t content_length(const std::string& head) {
    // Expects a lowercased head. The leading line break ties the match to the start of a header
    // line, and 17 is the length of the searched text. strtoull skips the space after the colon.
    const auto at = head.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 17, nullptr, 10);
}

void serve(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Outlives a single request, because one read may bring in bytes of the next.
    std::string buffer;
    for (;;) {
        std::size_t head_end;
        while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!read_more(fd, buffer)) return static_cast<void>(::close(fd));
        const std::string head = lower(std::string_view(buffer).substr(0, head_end));
        const std::size_t body_begin = head_end + 4;
        // With the blank line found at 100 and a length of 20, the body runs from 104 up to 124.
        const std::size_t end = body_begin + content_length(head);
        // A client that sent Expect may hold its body back until told to go on, so this must
        // precede the read loop. It is skipped when the body is already here.
        if (head.find("\r\nexpect: 100-continue") != std::string::npos && buffer.size() < end &&
            !send_all(fd, continue_answer))
            return static_cast<void>(::close(fd));
        while (buffer.size() < end)
            if (!read_more(fd, buffer)) return static_cast<void>(::close(fd));
        if (bodies != nullptr) {
            // Holding the lock over both writes keeps a body and its line break together when
            // several connections record at once.
            const std::lock_guard lock(bodies_mutex);
            std::fwrite(buffer.data() + body_begin, 1, end - body_begin, bodies);
            std::fputc('\n', bodies);
            // The accept loop has no normal end, so text left in the buffer would be lost when the
            // process is killed.
            std::fflush(bodies);
        }
        buffer.erase(0, end);
        if (!send_all(fd, answer)) return static_cast<void>(::close(fd));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: mlv-bench-sink PORT [BODIES_FILE]  (an empty name records nothing)\n";
        return 2;
    }
    const bool recording = argc > 2 && *argv[2] != '\0';
    if (recording && (bodies = std::fopen(argv[2], "wb")) == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets a restarted sink bind the port while old connections still linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
        std::perror("mlv-bench-sink");
        return 1;
    }
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        // The detached thread takes over the descriptor, and serve closes it on each of its return
        // paths.
        if (fd >= 0) std::thread(serve, fd).detach();
    }
}
