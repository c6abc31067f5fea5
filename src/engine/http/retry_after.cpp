#include "engine/http/retry_after.h"

#include <charconv>
#include <limits>
#include <string>

#include <curl/curl.h>

#include "engine/text/blanks.h"

namespace mlv::engine {

std::int64_t retry_after_seconds(std::string_view value, std::time_t now) {
    const std::string_view text = trim_blanks(value);
    if (text.empty()) return 0;
    if (text.find_first_not_of("0123456789") == std::string_view::npos) {
        std::int64_t seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        return error == std::errc::result_out_of_range ? std::numeric_limits<std::int64_t>::max() : seconds;
    }
    const std::time_t when = curl_getdate(std::string(text).c_str(), &now);
    return when == -1 || when <= now ? 0 : static_cast<std::int64_t>(when) - static_cast<std::int64_t>(now);
}

}  // namespace mlv::engine
