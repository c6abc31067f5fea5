/*
 * Makes one HTTP request through libcurl and reduces it to yes or no: a transfer error, an
 * exception or a status outside 200 to 299 gives false.
 */
#include <exception>

#include "engine/connectivity/probes.h"
#include "engine/http/curl_easy.h"

namespace mlv::engine {
namespace {

// Reports the whole block as consumed, since libcurl treats a shorter count as a write error.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

// A captive portal answers with a redirect: that is no connectivity, so none is followed.
bool http_get_succeeds(const std::string& url, std::chrono::milliseconds timeout) {
    try {
        const CurlEasy handle = make_curl_easy();
        CURL* curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Covers the request from name lookup to last byte, so a body that is too slow also counts
        // as failure.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        if (curl_easy_perform(curl) != CURLE_OK) return false;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status <= 299;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace mlv::engine
