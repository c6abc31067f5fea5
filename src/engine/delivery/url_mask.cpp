#include "engine/delivery/url_mask.h"

#include "engine/text/blanks.h"

namespace mlv::engine {

// Only the authority (after "//", before the first "/", "?" or "#") can hold user
// information, which ends at its last "@"; the password follows the first ":" in it.
// The scan stays this small on purpose: it must also mask URLs no parser accepts.
std::string masked_url(std::string_view url) {
    std::string masked(url);
    const auto scheme_end = url.find("://");
    const auto authority_begin =
        scheme_end == std::string_view::npos ? url.find_first_not_of(blank_characters) : scheme_end + 3;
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

}  // namespace mlv::engine
