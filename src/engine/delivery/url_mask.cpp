#include "engine/delivery/url_mask.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "engine/delivery/headers.h"
#include "engine/text/blanks.h"

namespace mlv::engine {
namespace {

bool secret_name(std::string_view name) {
    return std::any_of(std::begin(secret_query_names), std::end(secret_query_names),
                       [&](std::string_view secret) { return same_name_ignoring_case(name, secret); });
}

bool holds_ignoring_case(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// The query runs from the first "?" to the "#" after it; its "name=value" pairs are
// joined by "&". A blank ends a value too: a stored URL may carry trailing ones.
std::string masked_query(std::string_view url) {
    const auto query = url.find('?');
    if (query == std::string_view::npos) return std::string(url);
    const auto fragment = std::min(url.find('#', query), url.size());
    std::string masked(url.substr(0, query + 1));
    for (auto start = query + 1; start <= fragment;) {
        const auto end = std::min(url.find('&', start), fragment);
        const auto pair = url.substr(start, end - start);
        const auto equals = pair.find('=');
        const auto value_end = std::min(pair.find_first_of(blank_characters, equals), pair.size());
        if (equals != std::string_view::npos && value_end > equals + 1 && secret_name(pair.substr(0, equals)))
            masked.append(pair.substr(0, equals + 1)).append("***").append(pair.substr(value_end));
        else masked.append(pair);
        if (end < fragment) masked += '&';
        start = end + 1;
    }
    masked.append(url.substr(fragment));
    return masked;
}

// Only the authority (after "//", before the first "/", "?" or "#") can hold user
// information, which ends at its last "@"; the password follows the first ":" in it.
// The scan stays this small on purpose: it must also mask URLs no parser accepts.
std::string masked_userinfo(std::string_view url) {
    std::string masked(url);
    const auto scheme_end = url.find("://");
    const auto authority_begin = scheme_end == std::string_view::npos ? url.find_first_not_of(blank_characters)
                                                                      : scheme_end + 3;
    if (authority_begin == std::string_view::npos) return masked;
    const auto authority_end = url.find_first_of("/?#", authority_begin);
    auto authority = url.substr(authority_begin, authority_end == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : authority_end - authority_begin);
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) {
        // A password holding "/", "?" or "#" unescaped cuts the authority short: "user:pa"
        // of "user:pa/ss@host". A port is all digits; anything else there is a password.
        const auto colon = authority.find(':');
        const auto after = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon + 1);
        if (after.empty() || after.find_first_not_of("0123456789") == std::string_view::npos) return masked;
        const auto last_at = url.rfind('@');
        if (last_at == std::string_view::npos || last_at < authority_begin) return masked;
        authority = url.substr(authority_begin, last_at - authority_begin + 1);
        at = authority.size() - 1;
    }
    const auto colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at) return masked;
    masked.replace(authority_begin + colon + 1, at - colon - 1, "***");
    return masked;
}

}  // namespace

std::string masked_url(std::string_view url) { return masked_query(masked_userinfo(url)); }

std::string masked_header_value(std::string_view name, std::string_view value) {
    const bool secret = holds_ignoring_case(name, "cookie") ||
                        std::any_of(std::begin(secret_query_names), std::end(secret_query_names),
                                    [&](std::string_view part) { return holds_ignoring_case(name, part); });
    return secret ? std::string("***") : std::string(value);
}

}  // namespace mlv::engine
