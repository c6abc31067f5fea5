#include "engine/delivery/status_handling.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "engine/http/headers.h"
#include "engine/text/blanks.h"

namespace mlv::engine {
namespace {

using config::Json;

struct VerdictName {
    std::string_view name;
    Verdict verdict;
};

constexpr std::array<VerdictName, 2> verdict_names{{{"delivered", Verdict::delivered}, {"rejected", Verdict::rejected}}};

// Authentication, proxy login, time-out and throttling concern the service, not the row.
constexpr std::array<long, 5> service_statuses{401, 403, 407, 408, 429};

bool speaks_of_service(long status) {
    return status >= 500 || std::find(service_statuses.begin(), service_statuses.end(), status) != service_statuses.end();
}

std::optional<long> status_number(const std::string& text) {
    if (text.size() != 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long status = std::stol(text);
    if (status < 100 || status > 599) return std::nullopt;
    return status;
}

std::optional<Verdict> verdict_named(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    for (const VerdictName& entry : verdict_names)
        if (entry.name == value.get<std::string>()) return entry.verdict;
    return std::nullopt;
}

bool is_token_character(char c) {
    constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           others.find(c) != std::string_view::npos;
}

}  // namespace

// Only a 2xx says the service took the rows: a 3xx left over (no Location, a 303, a 304)
// or any other status is not a delivery unless status_handling says so.
Verdict status_verdict(const StatusHandling& handling, long status) {
    if (status >= 200 && status <= 299) return Verdict::delivered;
    const auto found = handling.find(status);
    return found == handling.end() ? Verdict::failed : found->second;
}

std::optional<std::string> status_handling_error(const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_object()) return "status_handling must be an object of HTTP statuses";
    for (const auto& [key, verdict_value] : value.items()) {
        const auto status = status_number(key);
        if (!status) return "status_handling: '" + key + "' is not an HTTP status (100 to 599)";
        const auto verdict = verdict_named(verdict_value);
        if (!verdict) return "status_handling: " + key + " must be \"delivered\" or \"rejected\"";
        if (*verdict == Verdict::rejected && speaks_of_service(*status))
            return "status_handling: " + key + " speaks of the service, not the row, and cannot be \"rejected\"";
    }
    return std::nullopt;
}

StatusHandling read_status_handling(const Json& value) {
    if (const auto error = status_handling_error(value)) throw std::runtime_error("Invalid " + *error);
    StatusHandling handling;
    if (value.is_null()) return handling;
    for (const auto& [key, verdict_value] : value.items())
        handling[*status_number(key)] = *verdict_named(verdict_value);
    return handling;
}

std::optional<std::string> idempotency_header_error(const std::string& name, const std::string& headers_text) {
    if (name.empty()) return std::nullopt;
    if (!std::all_of(name.begin(), name.end(), is_token_character))
        return "idempotency_header '" + name + "' is not a header name";
    for (const auto& header : _parse_headers(headers_text))
        if (same_name_ignoring_case(header.first, name))
            return "idempotency_header '" + name + "' is also set in headers";
    return std::nullopt;
}

}  // namespace mlv::engine
