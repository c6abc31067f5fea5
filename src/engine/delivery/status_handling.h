#pragma once
// What an HR service's answer means for the rows a request carried: the configuration's
// `status_handling` turns chosen statuses into "delivered" (the service holds the rows,
// e.g. a 409 for a punch it has) or "rejected" (the service refuses these rows: they
// are set aside and the run goes on). Any other status outside 2xx is a failure.

#include <map>
#include <optional>
#include <string>

#include "config/json_file.h"

namespace mlv::engine {

enum class Verdict { delivered, rejected, failed };

using StatusHandling = std::map<long, Verdict>;

// The verdict of a final status: a 2xx is delivered, a mapped status as mapped, else failed.
Verdict status_verdict(const StatusHandling& handling, long status);

// Why `status_handling` cannot be used, one line; nothing when it can (absent or null
// included). A status is three digits, 100 to 599; a verdict "delivered" or
// "rejected"; statuses that speak of the service (401, 403, 407, 408, 429, 5xx) are
// never "rejected".
std::optional<std::string> status_handling_error(const config::Json& value);

// A configuration's `status_handling` value (null when absent). Throws std::runtime_error
// with the reason above.
StatusHandling read_status_handling(const config::Json& value);

// Why `idempotency_header` cannot be used with these header lines; nothing when it can.
// A name is a token (letters, digits, !#$%&'*+-.^_`|~) and is not among the headers.
std::optional<std::string> idempotency_header_error(const std::string& name, const std::string& headers_text);

}  // namespace mlv::engine
