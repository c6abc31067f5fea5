#pragma once
// One HTTP client context for one delivery: a libcurl easy handle whose kept-alive
// connection serves every request of the call.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/http/curl_easy.h"
#include "engine/http/headers.h"
#include "engine/http/url_origin.h"

namespace mlv::engine {

struct SessionOptions {
    std::string method;  // sent as given, the body with it whatever the method
    std::string url;
    Headers headers;
    long timeout_seconds = 30;  // for connecting and for each wait for data
    bool verify_tls = true;
    std::size_t answer_max_bytes = std::size_t{1} << 20;
    long deadline_seconds = 300;  // for one send, its redirects included
};

struct HttpResponse {
    long status = 0;
    std::string reason;
    std::string body;
    std::string retry_after;  // the Retry-After header's value, empty when none came
};

class HttpSession {
public:
    static constexpr int max_redirects = 5;

    // Throws std::runtime_error for a URL that is not http or https.
    explicit HttpSession(SessionOptions options);

    // Sends the body to the configured URL and returns the final answer. Redirects
    // (301, 302, 307, 308) are followed up to max_redirects times, to http and https
    // only and never from https to http, with the method and the body kept (a 303 is
    // returned as the answer);
    // the configured headers go only to the configured origin (another origin gets
    // Content-Type alone). Throws DeliveryAbandoned for an answer body larger than
    // answer_max_bytes or a send that outlasts deadline_seconds, std::runtime_error for
    // a transport failure, a time-out or a refused redirect. `extra` headers go with this
    // send only, to every origin (they are not secrets).
    HttpResponse send(std::string_view body, const Headers& extra = {});

    // Headers for the sends that follow, under the same origin rule.
    void set_headers(Headers headers);

private:
    void perform(const std::string& url, curl_slist* headers, std::string_view body);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* session);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* session);
    static int on_progress(void* session, curl_off_t download_total, curl_off_t downloaded, curl_off_t upload_total,
                           curl_off_t uploaded);

    SessionOptions options_;
    UrlOrigin origin_;
    CurlEasy handle_;
    CurlList all_headers_;
    CurlList headers_for_other_origins_;
    std::string current_url_;
    HttpResponse response_;
    // Progress seen last and when it last moved, for the time-out of each wait for data.
    curl_off_t progress_seen_ = -1;
    std::chrono::steady_clock::time_point last_progress_;
    std::chrono::steady_clock::time_point send_started_;
    enum class Limit { none, idle, deadline, answer_size };
    Limit passed_limit_ = Limit::none;
    char error_buffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace mlv::engine
