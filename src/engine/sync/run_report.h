#pragma once
// What a run tells about each configuration it visited, for whoever keeps the run
// status (the status file, tests).

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "config/installation.h"

namespace mlv::engine {

enum class Outcome { success, failure, skipped };

struct ConfigOutcome {
    std::string id;   // the configuration's _id; empty when it has none
    std::string url;  // masked, for messages
    Outcome outcome = Outcome::skipped;
    std::string detail;  // the skip reason, or the first line of the failure's error
    std::size_t rows_sent = 0;
    std::optional<std::size_t> rows_waiting;  // unknown when the rows could not be read
    std::string watermark;                    // the cursor value after the run; empty when there is none
    std::size_t rows_skipped = 0;             // fetched rows skipped as delivered before
    std::size_t rows_future_dated = 0;        // fetched rows dated beyond the future tolerance
    std::size_t rows_rejected = 0;            // rows the service refused in this run, set aside
    std::optional<long long> rows_set_aside{};  // all rows set aside now; unknown when not read
};

class RunReport {
public:
    virtual ~RunReport() = default;
    // Called on the thread of the run, once per configuration visited, with
    // installation.json as the run read it.
    virtual void finished(const ConfigOutcome& outcome, const config::InstallationSettings& settings) = 0;
    // Continuous sync plans its next run `wait` after now.
    virtual void next_run(std::chrono::seconds wait) = 0;
};

}  // namespace mlv::engine
