#include "engine/http/url_origin.h"

#include <memory>
#include <stdexcept>

#include <curl/curl.h>

namespace mlv::engine {
namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct PartCleanup {
    void operator()(char* part) const { curl_free(part); }
};

std::string url_part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    const CURLUcode code = curl_url_get(url, which, &raw, CURLU_DEFAULT_PORT);
    const std::unique_ptr<char, PartCleanup> part(raw);
    if (code == CURLUE_NO_PORT) return {};
    if (code != CURLUE_OK) throw std::runtime_error(std::string("Invalid URL: ") + curl_url_strerror(code));
    return part.get();
}

}  // namespace

UrlOrigin url_origin(const std::string& url) {
    const std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
    if (!parsed) throw std::runtime_error("libcurl could not create a URL parser");
    const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) throw std::runtime_error(std::string("Invalid URL: ") + curl_url_strerror(code));
    return UrlOrigin{url_part(parsed.get(), CURLUPART_SCHEME), url_part(parsed.get(), CURLUPART_HOST),
                     url_part(parsed.get(), CURLUPART_PORT)};
}

}  // namespace mlv::engine
