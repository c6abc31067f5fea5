/*
 * Fills a string from OpenSSL's generator and can spell it in hexadecimal, so random_hex(16) gives
 * 32 characters.
 */
#include "platform/secure_random.h"

#include <stdexcept>

#include <openssl/rand.h>

#include "platform/hex_text.h"

namespace mlv::platform {

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    // A count of 0 skips the generator and gives an empty string.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("The secure random source failed");
    }
    return bytes;
}

std::string random_hex(std::size_t count) { return hex_text(random_bytes(count)); }

}  // namespace mlv::platform
