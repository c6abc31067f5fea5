#include "engine/http/url_mask.h"

#include <algorithm>
#include <iterator>

#include "engine/text/blanks.h"
#include "engine/text/letter_case.h"
#include "platform/hex_text.h"

namespace mlv::engine {
namespace {

// "%74oken" -> "token", as the service reads the name; a "%" not followed by two hex
// digits stays as it is.
std::string percent_decoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = text[i] == '%' && i + 2 < text.size() ? platform::hex_bytes(text.substr(i + 1, 2))
                                                                 : std::nullopt;
        if (!byte) {
            decoded += text[i];
            continue;
        }
        decoded += *byte;
        i += 2;
    }
    return decoded;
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
        if (equals != std::string_view::npos && value_end > equals + 1 &&
            is_secret_name(percent_decoded(pair.substr(0, equals))))
            masked.append(pair.substr(0, equals + 1)).append("***").append(pair.substr(value_end));
        else masked.append(pair);
        if (end < fragment) masked += '&';
        start = end + 1;
    }
    masked.append(url.substr(fragment));
    return masked;
}

// Only the authority (after "//", before the first "/", "?" or "#") can hold a user
// part, which ends at its last "@". A key often stands there alone ("https://KEY@host")
// or as the user name, so all of it goes. The scan stays this small on purpose: it must
// also mask URLs no parser accepts.
std::string masked_userinfo(std::string_view url) {
    std::string masked(url);
    const auto scheme_end = url.find("://");
    const auto authority_begin = scheme_end == std::string_view::npos ? url.find_first_not_of(blank_characters)
                                                                      : scheme_end + 3;
    if (authority_begin == std::string_view::npos) return masked;
    const auto authority_end = url.find_first_of("/?#", authority_begin);
    const auto authority = url.substr(authority_begin, authority_end == std::string_view::npos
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
        at = last_at - authority_begin;
    }
    if (at > 0) masked.replace(authority_begin, at, "***");
    return masked;
}

}  // namespace

bool is_secret_name(std::string_view name) {
    const std::string lower = lower_case(std::string(name));
    return std::any_of(std::begin(secret_name_words), std::end(secret_name_words),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

std::string masked_url(std::string_view url) { return masked_query(masked_userinfo(url)); }

std::string masked_header_value(std::string_view name, std::string_view value) {
    // Without a name there is no telling what the value is.
    return name.empty() || is_secret_name(name) ? std::string("***") : std::string(value);
}

}  // namespace mlv::engine
