// Stored credentials: any token is refused or opened without a crash, and a token made
// under the key always opens to its plaintext.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/fernet.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mlv::config;
    static const std::string key = fernet::generate_key();
    FuzzedDataProvider in(data, size);
    const std::string token = in.ConsumeRandomLengthString(256);
    fernet::decrypt(key, token);
    fernet::decrypt(in.ConsumeRandomLengthString(64), token);
    const std::string plaintext = in.ConsumeRemainingBytesAsString();
    const auto opened = fernet::decrypt(key, fernet::encrypt(key, plaintext));
    mlv::fuzz::require(opened && *opened == plaintext, "a token that does not open to its plaintext");
    return 0;
}
