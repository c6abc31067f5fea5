#include "engine/http/http_session.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "engine/http/delivery_failures.h"
#include "engine/http/url_mask.h"
#include "engine/text/blanks.h"

namespace mlv::engine {
namespace {

// Followed with the method and the body kept. A 303 is not among them: it asks for a GET
// of another resource, which would deliver nothing, so it ends the send as its answer.
constexpr std::array<long, 4> redirect_statuses{301, 302, 307, 308};
// All another origin receives of the configured headers: what the body needs to be read.
constexpr std::array<std::string_view, 1> headers_for_any_origin{"Content-Type"};

// "2.4 s"
std::string seconds_since(std::chrono::steady_clock::time_point start) {
    const auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

bool is_web_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

UrlOrigin web_origin(const std::string& url) {
    UrlOrigin origin = url_origin(url);
    if (!is_web_scheme(origin.scheme))
        throw std::runtime_error("Unsupported URL scheme '" + origin.scheme + "': only http and https are used");
    return origin;
}

void append_line(CurlList& list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr) throw std::runtime_error("libcurl could not store a header line");
    static_cast<void>(list.release());
    list.reset(extended);
}

bool named_in(std::string_view name, const auto& names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view other) { return same_name_ignoring_case(name, other); });
}

CurlList header_list(const Headers& headers, bool same_origin) {
    CurlList list;
    for (const auto& [name, value] : headers) {
        // Without a name there is no telling whether the value is a secret.
        if (name.empty()) throw std::runtime_error("Invalid header line ': ***': the name is empty");
        if (!same_origin && !named_in(name, headers_for_any_origin)) continue;
        // "Name;" is how libcurl sends a header whose value is empty.
        append_line(list, value.empty() ? name + ";" : name + ": " + value);
    }
    // No "Expect: 100-continue" pause before large bodies unless configured.
    const bool expect_configured = std::any_of(headers.begin(), headers.end(), [](const auto& header) {
        return same_name_ignoring_case(header.first, "Expect");
    });
    if (!expect_configured) append_line(list, "Expect:");
    return list;
}

}  // namespace

HttpSession::HttpSession(SessionOptions options)
    : options_(std::move(options)),
      origin_(web_origin(options_.url)),
      handle_(make_curl_easy()),
      all_headers_(header_list(options_.headers, true)),
      headers_for_other_origins_(header_list(options_.headers, false)) {
    CURL* handle = handle_.get();
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, options_.method.c_str());
    // A HEAD answer announces a body it never sends; waiting for it would only time out.
    if (options_.method == "HEAD") curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options_.timeout_seconds);
    // libcurl's low-speed limit averages over a window of seconds; watching progress
    // directly ends a silent wait after exactly the configured time.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &HttpSession::on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    set_tls_verification(handle, options_.verify_tls);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpSession::on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HttpSession::on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
}

HttpResponse HttpSession::send(std::string_view body, const Headers& extra) {
    CurlList own_headers;
    CurlList other_headers;
    if (!extra.empty()) {
        Headers headers = options_.headers;
        headers.insert(headers.end(), extra.begin(), extra.end());
        own_headers = header_list(headers, true);
        Headers for_others = extra;
        for (const auto& header : options_.headers)
            if (named_in(header.first, headers_for_any_origin)) for_others.push_back(header);
        other_headers = header_list(for_others, true);
    }
    curl_slist* const for_origin = extra.empty() ? all_headers_.get() : own_headers.get();
    curl_slist* const for_other = extra.empty() ? headers_for_other_origins_.get() : other_headers.get();
    std::string target = options_.url;
    UrlOrigin current = origin_;
    send_started_ = std::chrono::steady_clock::now();
    for (int redirects = 0;; ++redirects) {
        perform(target, current == origin_ ? for_origin : for_other, body);
        const char* location = nullptr;
        curl_easy_getinfo(handle_.get(), CURLINFO_REDIRECT_URL, &location);
        const bool redirected = std::find(redirect_statuses.begin(), redirect_statuses.end(), response_.status) !=
                                redirect_statuses.end();
        if (!redirected || location == nullptr) return std::move(response_);
        if (redirects == max_redirects)
            throw std::runtime_error("Too many redirects (more than " + std::to_string(max_redirects) + ")");
        std::string next = location;
        UrlOrigin next_origin = url_origin(next);
        if (!is_web_scheme(next_origin.scheme))
            throw std::runtime_error("Refused redirect to " + masked_url(next) + ": only http and https are followed");
        if (current.scheme == "https" && next_origin.scheme == "http")
            throw std::runtime_error("Refused redirect from https to http: " + masked_url(next));
        target = std::move(next);
        current = std::move(next_origin);
    }
}

void HttpSession::set_headers(Headers headers) {
    CurlList all = header_list(headers, true);
    CurlList for_other_origins = header_list(headers, false);
    options_.headers = std::move(headers);
    all_headers_ = std::move(all);
    headers_for_other_origins_ = std::move(for_other_origins);
}

void HttpSession::perform(const std::string& url, curl_slist* headers, std::string_view body) {
    CURL* handle = handle_.get();
    if (url != current_url_) {
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        current_url_ = url;
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    response_ = HttpResponse{};
    error_buffer_[0] = '\0';
    progress_seen_ = -1;
    last_progress_ = std::chrono::steady_clock::now();
    passed_limit_ = Limit::none;
    const CURLcode code = curl_easy_perform(handle);
    switch (passed_limit_) {
    case Limit::idle:
        throw std::runtime_error("Timed out: no data for " + std::to_string(options_.timeout_seconds) + " seconds");
    case Limit::deadline:
        throw DeliveryAbandoned("No complete answer within the request deadline of " +
                                std::to_string(options_.deadline_seconds) + " seconds; gave up after " +
                                seconds_since(send_started_));
    case Limit::answer_size:
        throw DeliveryAbandoned("Answer larger than the limit of " + std::to_string(options_.answer_max_bytes) +
                                " bytes; stopped reading after " + seconds_since(send_started_));
    case Limit::none: break;
    }
    if (code != CURLE_OK) throw std::runtime_error(error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response_.status);
}

std::size_t HttpSession::on_body(char* data, std::size_t size, std::size_t count, void* session) {
    auto& self = *static_cast<HttpSession*>(session);
    auto& body = self.response_.body;
    if (size * count > self.options_.answer_max_bytes - body.size()) {
        // Nothing beyond the limit is kept; returning short ends the transfer.
        self.passed_limit_ = Limit::answer_size;
        return 0;
    }
    body.append(data, size * count);
    return size * count;
}

int HttpSession::on_progress(void* session, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& self = *static_cast<HttpSession*>(session);
    const auto now = std::chrono::steady_clock::now();
    // A trickle keeps every wait short; only the deadline bounds the whole exchange.
    if (now - self.send_started_ >= std::chrono::seconds(self.options_.deadline_seconds)) {
        self.passed_limit_ = Limit::deadline;
        return 1;
    }
    if (downloaded + uploaded != self.progress_seen_) {
        self.progress_seen_ = downloaded + uploaded;
        self.last_progress_ = now;
        return 0;
    }
    if (now - self.last_progress_ < std::chrono::seconds(self.options_.timeout_seconds)) return 0;
    self.passed_limit_ = Limit::idle;
    return 1;
}

// Keeps the reason phrase of the last status line ("HTTP/1.1 404 Not Found") and the
// Retry-After value of the answer it begins.
std::size_t HttpSession::on_header(char* data, std::size_t size, std::size_t count, void* session) {
    const std::string_view line(data, size * count);
    auto& self = *static_cast<HttpSession*>(session);
    // Header bytes are data too: the wait for the body starts afresh after them.
    self.last_progress_ = std::chrono::steady_clock::now();
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && same_name_ignoring_case(line.substr(0, colon), "Retry-After"))
        self.response_.retry_after = trim_blanks(line.substr(colon + 1));
    if (line.starts_with("HTTP/")) {
        self.response_.retry_after.clear();
        auto& reason = self.response_.reason;
        const auto status_begin = line.find(' ');
        const auto reason_begin = status_begin == std::string_view::npos ? status_begin
                                                                         : line.find(' ', status_begin + 1);
        reason = reason_begin == std::string_view::npos ? std::string() : std::string(line.substr(reason_begin + 1));
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.pop_back();
    }
    return size * count;
}

}  // namespace mlv::engine
