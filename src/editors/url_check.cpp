/*
 * Lets libcurl's URL parser judge the syntax, then accepts only the two web schemes. Nothing is
 * sent or looked up.
 */
#include "editors/url_check.h"

#include <memory>

#include <curl/curl.h>

namespace mlv::editors {

bool is_valid_url(const QString& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) {
        return false;
    }
    const QByteArray text = url.toUtf8();
    // With no flags set curl does not guess a scheme, so an address without one is refused here.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.constData(), 0) != CURLUE_OK) {
        return false;
    }
    char* scheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        return false;
    }
    // curl allocates the scheme text, and curl_free must release it.
    const std::unique_ptr<char, decltype(&curl_free)> owned_scheme(scheme, &curl_free);
    const QString name = QString::fromLatin1(scheme);
    return name == QStringLiteral("http") || name == QStringLiteral("https");
}

}  // namespace mlv::editors
