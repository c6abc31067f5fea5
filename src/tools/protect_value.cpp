// Prints the protected form of the credential read from standard input (one line, the
// line break dropped), made with the key of the configuration folder in use. Reading
// stdin keeps the secret out of the process list.
#include <exception>
#include <iostream>
#include <string>

#include "config/config_dir.h"
#include "config/protection.h"
#include "platform/crypto_memory.h"

int main() {
    mlv::platform::keep_memory_out_of_dumps();
    mlv::platform::use_large_pages_for_crypto();
    std::string value;
    std::getline(std::cin, value);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    try {
        mlv::config::get_config_dir();
        std::cout << mlvutil::encrypt_value(value) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "mlv-protect: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
