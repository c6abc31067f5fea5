// Header text: parsed without a crash; the Content-Type rule leaves exactly one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/http/headers.h"
#include "fuzz_support.h"

// Feeds the raw bytes to the header parser, applies the Content-Type rule with application/json,
// then walks the result. No name may hold a colon, and names equal to Content-Type in any letter
// case are counted together, so input with two spellings must still end at one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mlv::engine;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Headers headers = _parse_headers(text);
    apply_content_type(headers, "application/json");
    std::size_t content_types = 0;
    for (const auto& [name, value] : headers) {
        mlv::fuzz::require(name.find(':') == std::string::npos, "a header name holding a colon");
        if (same_name_ignoring_case(name, "Content-Type")) ++content_types;
    }
    mlv::fuzz::require(content_types == 1, "not exactly one Content-Type after the rule");
    return 0;
}
