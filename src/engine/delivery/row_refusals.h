#pragma once
// What delivery knows of the rows behind the payloads, and how it tells of a row the
// service refused (a "rejected" status of the configuration's status_handling).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mlv::engine {

// The first part of a refusing answer kept with the row.
inline constexpr std::size_t refusal_answer_max_bytes = 4096;

struct RowRefusal {
    long status = 0;
    std::string reason;  // the status line's text
    std::string body;    // the request's body, exactly as sent
    std::string answer;  // the answer's first refusal_answer_max_bytes
};

// Told of each payload set aside, by its index. May throw; the failure then stops the
// sending as a failed request would.
using RejectedPayload = std::function<void(std::size_t index, const RowRefusal& refusal)>;

struct DeliveryRows {
    // One per payload, for the idempotency key; without them no key is sent.
    std::vector<std::string> fingerprints;
    // Without it a "rejected" status fails the delivery like any other: nothing is dropped.
    RejectedPayload rejected;
};

// The answer's first line, or the status line's text when the answer is empty.
std::string refusal_line(const RowRefusal& refusal);

}  // namespace mlv::engine
