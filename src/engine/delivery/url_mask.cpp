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
    const auto authority = url.substr(authority_begin, authority_end == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : authority_end - authority_begin);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return masked;
    const auto colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at) return masked;
    masked.replace(authority_begin + colon + 1, at - colon - 1, "***");
    return masked;
}

}  // namespace mlv::engine
