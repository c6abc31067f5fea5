#include "engine/http/curl_easy.h"

#include <stdexcept>

namespace mlv::engine {

CurlEasy make_curl_easy() {
    // A function-local static runs the global set-up exactly once, even when several
    // runs start on different threads at the same time.
    static const CURLcode global_setup = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global_setup != CURLE_OK)
        throw std::runtime_error(std::string("libcurl set-up failed: ") + curl_easy_strerror(global_setup));
    CurlEasy handle(curl_easy_init());
    if (!handle) throw std::runtime_error("libcurl could not create a request handle");
    return handle;
}

void set_tls_verification(CURL* handle, bool verify) {
    const long on = verify ? 1L : 0L;
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, on);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, on * 2);
#ifdef _WIN32
    // OpenSSL knows no trust store of its own on Windows: the system's is the one the
    // administrator manages.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
}

}  // namespace mlv::engine
