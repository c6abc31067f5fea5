#pragma once
// application/x-www-form-urlencoded bodies.

#include <string>
#include <string_view>

#include "engine/delivery/payloads.h"

namespace mlv::engine {

// Appends `text` with RFC 3986 unreserved bytes kept, a blank as "+", every other
// byte as %XX in upper-case hexadecimal.
void append_form_escaped(std::string& out, std::string_view text);

// name=value pairs joined by "&" in payload order; null fields are left out, other
// values travel as their text forms.
std::string form_body(const Payload& payload);

}  // namespace mlv::engine
