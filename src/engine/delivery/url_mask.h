#pragma once
// Log lines show a URL with the password of its user information as ***.

#include <string>
#include <string_view>

namespace mlv::engine {

// "https://user:secret@host/x" -> "https://user:***@host/x"; anything else unchanged.
std::string masked_url(std::string_view url);

}  // namespace mlv::engine
