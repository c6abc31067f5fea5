#include "config/secret_text.h"

#include <openssl/crypto.h>

namespace mlv::config {

void wipe(std::string& secret) {
    // The whole buffer: a text shortened in place keeps its old bytes past its end.
    OPENSSL_cleanse(secret.data(), secret.capacity());
    secret.clear();
}

void wipe(std::optional<std::string>& secret) {
    if (secret) wipe(*secret);
}

}  // namespace mlv::config
