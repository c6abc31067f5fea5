#pragma once
// base64url with padding (RFC 4648, section 5), as Fernet keys and tokens use it, and
// the standard alphabet (section 4) that mail bodies and HTTP Basic credentials use.

#include <optional>
#include <string>
#include <string_view>

namespace mlv::config {

std::string base64url_encode(std::string_view bytes);
std::string base64_encode(std::string_view bytes);

// nullopt for anything but the canonical encoding of some bytes: a length that
// is not a multiple of 4, characters outside the alphabet, misplaced padding, or
// unused low bits that are not zero.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace mlv::config
