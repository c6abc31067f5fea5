/*
 * Decides whether the machine is online by trying the resolver endpoints, then name resolution,
 * then an HTTP request, stopping at the first success. The two libcurl probes turn failures,
 * whether returned or thrown, into false, so a failed one simply leads on to the next attempt.
 */
#include "engine/connectivity/has_internet.h"

#include <chrono>
#include <exception>
#include <string>

#include "engine/http/curl_easy.h"
#include "platform/name_resolution.h"

namespace mlvutil {
namespace {

constexpr int resolver_port = 53;
constexpr std::chrono::milliseconds tcp_timeout{2000};
constexpr std::chrono::milliseconds http_timeout{3000};

// libcurl's connect-only mode: a non-blocking connect with a time-out, on every
// platform, straight to the address (no proxy). IPv6 addresses come without brackets.
bool tcp_connects(const std::string& address, int port, std::chrono::milliseconds timeout) {
    try {
        // Only an IPv6 address contains a colon. It needs brackets in the URL, or its own colons
        // could not be told from the one before the port.
        const bool ipv6 = address.find(':') != std::string::npos;
        const std::string url = "http://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
        const mlv::engine::CurlEasy handle = mlv::engine::make_curl_easy();
        CURL* curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
        // Keeps libcurl from using signals for its time-outs, which do not mix with several
        // threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // An empty string also overrides proxies named in environment variables.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
        return curl_easy_perform(curl) == CURLE_OK;
    } catch (const std::exception&) {
        return false;
    }
}

// Windows answers an empty name with the machine's own addresses, which says nothing
// about the network.
bool resolves_to_ipv4(const std::string& host) { return !host.empty() && mlv::platform::resolves_to_ipv4(host); }

// Claims every byte as handled: a smaller count would make libcurl fail the transfer, and with no
// callback the body would go to stdout.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A captive portal answers with a redirect: that is no connectivity, so none is followed.
bool http_get_succeeds(const std::string& url, std::chrono::milliseconds timeout) {
    try {
        const mlv::engine::CurlEasy handle = mlv::engine::make_curl_easy();
        CURL* curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Limits the whole request, not just the connect as in tcp_connects.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        // CURLE_OK only means that an answer arrived; a 404 gets past this too, so the status
        // decides.
        if (curl_easy_perform(curl) != CURLE_OK) return false;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status <= 299;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool has_internet(mlv::engine::Logger& appcls, const mlv::config::InstallationSettings& settings) {
    // Endpoints that never answer add up: three of them take about 6 seconds before the next
    // stage.
    for (const auto& address : settings.resolver_endpoints) {
        if (tcp_connects(address, resolver_port, tcp_timeout)) {
            appcls.log("\u2705 Internet verified via socket (" + address + ")");
            return true;
        }
    }
    if (resolves_to_ipv4(settings.resolution_host)) {
        appcls.log("\u2705 Internet verified via DNS resolution");
        return true;
    }
    if (http_get_succeeds(settings.probe_url, http_timeout)) {
        appcls.log("\u2705 Internet verified via HTTP request");
        return true;
    }
    appcls.log("\u274C No internet connection detected (all checks failed)");
    return false;
}

}  // namespace mlvutil
