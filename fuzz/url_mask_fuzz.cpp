// URL masking: any text is shown without a crash, and a userinfo password never shows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/http/url_mask.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string password = "Pw" + in.ConsumeRandomLengthString(24);
    const std::string rest = in.ConsumeRemainingBytesAsString();
    mlv::engine::masked_url(rest);
    const std::string shown = mlv::engine::masked_url("https://user:" + password + "@" + rest);
    // A password with '@' (or any userinfo-ending byte) leaves part of it in what reads as
    // the host; only one that the URL keeps whole, and that the rest does not repeat, is checked.
    if (password.find_first_of("@/?#") == std::string::npos && rest.find(password) == std::string::npos)
        mlv::fuzz::require(shown.find(password) == std::string::npos, "a password shown in a masked URL");
    return 0;
}
