/*
 * Makes a random version 4 UUID in text form, used as the _id of a configuration.
 */
#include "config/records.h"
#include "platform/hex_text.h"
#include "platform/secure_random.h"

namespace mlv::config {

std::string new_config_id() {
    std::string bytes = platform::random_bytes(16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string id = platform::hex_text(bytes);
    // Works from the back, so a hyphen just inserted does not shift the places still to come: 32
    // digits become 8-4-4-4-12.
    for (const std::size_t at : {20, 16, 12, 8}) id.insert(at, 1, '-');
    return id;
}

}  // namespace mlv::config
