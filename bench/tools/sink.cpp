// A fast loopback HTTP/1.1 sink: answers every POST with 200 and, when asked, writes
// each body on a line of its own (bodies of form requests hold no line breaks).
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include <httplib.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: mlv-bench-sink PORT [BODIES_FILE]\n";
        return 2;
    }
    std::ofstream bodies;
    if (argc > 2) bodies.open(argv[2], std::ios::binary);
    std::mutex mutex;
    httplib::Server server;
    server.set_keep_alive_max_count(1000000);
    // Headers and body leave in two writes; without this each answer waits for a delayed ACK.
    server.set_tcp_nodelay(true);
    server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        if (bodies.is_open()) {
            std::lock_guard lock(mutex);
            bodies << req.body << '\n';
            bodies.flush();
        }
        res.set_content("{}", "application/json");
    });
    server.listen("127.0.0.1", std::stoi(argv[1]));
}
