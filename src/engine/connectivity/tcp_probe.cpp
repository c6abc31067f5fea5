#include <exception>

#include "engine/connectivity/probes.h"
#include "engine/http/curl_easy.h"

namespace mlv::engine {

// libcurl's connect-only mode: a non-blocking connect with a time-out, on every
// platform, straight to the address (no proxy).
bool tcp_connects(const std::string& address, int port, std::chrono::milliseconds timeout) {
    try {
        const bool ipv6 = address.find(':') != std::string::npos;
        const std::string url = "http://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
        const CurlEasy handle = make_curl_easy();
        CURL* curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
        return curl_easy_perform(curl) == CURLE_OK;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace mlv::engine
