#pragma once
// The configured header text and the Content-Type rule.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mlv::engine {

// Header name -> value, in order of first occurrence.
using Headers = std::vector<std::pair<std::string, std::string>>;

// One header per line ("Name: value"); lines without a colon are ignored; a later line
// with the same name (letter case included) replaces the value in place.
Headers _parse_headers(std::string_view headers_text);

// ASCII letter case ignored, as header names compare on the wire.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Adds "Content-Type: {content_type}" unless a header of that name exists in any case.
// Names that differ only in case are one header on the wire: of several, the first keeps
// its place and takes the value of the last, the others go, so exactly one is sent.
void apply_content_type(Headers& headers, const std::string& content_type);

}  // namespace mlv::engine
