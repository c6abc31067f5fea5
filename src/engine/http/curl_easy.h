#pragma once
// Owning libcurl easy handles and header lists, with libcurl's global set-up done once per process.

#include <memory>

#include <curl/curl.h>

namespace mlv::engine {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;

// A fresh handle; throws std::runtime_error when libcurl cannot make one.
CurlEasy make_curl_easy();

// Verifies the peer's certificate and name against the system's trust, or neither.
void set_tls_verification(CURL* handle, bool verify);

}  // namespace mlv::engine
