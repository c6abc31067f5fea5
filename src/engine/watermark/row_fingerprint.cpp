#include "engine/watermark/row_fingerprint.h"

#include <variant>

#include "engine/text/sha256_hex.h"
#include "engine/values/text_form.h"

namespace mlv::engine {
namespace {

// Length-prefixed parts, so that no two different rows write the same text.
void add_part(std::string& out, const std::string& part) {
    out += std::to_string(part.size());
    out += ':';
    out += part;
}

}  // namespace

std::string row_fingerprint(const Row& row) {
    std::string canonical;
    for (const auto& [column, value] : row) {
        add_part(canonical, column);
        add_part(canonical, std::to_string(value.index()));
        const auto* bytes = std::get_if<Bytes>(&value);
        add_part(canonical, bytes != nullptr ? bytes->data : text_form(value));
    }
    return sha256_hex(canonical, 16);  // the first half, as fingerprints are stored
}

}  // namespace mlv::engine
