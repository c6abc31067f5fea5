#pragma once
// What a run of one configuration would do now, found without sending anything or
// changing any record: its statement, the rows waiting, the requests and the
// watermark it would reach.

#include <cstddef>
#include <string>
#include <vector>

#include "config/installation.h"
#include "config/json_file.h"
#include "engine/delivery/send_to_api.h"
#include "engine/values/value.h"

namespace mlv::engine {

struct Preview {
    std::vector<std::string> fetch_lines;  // the run's own lines: source, filter and its values, statement
    std::size_t rows_waiting = 0;
    Rows first_rows;
    std::size_t request_count = 0;
    std::vector<PlannedRequest> first_requests;  // URL, credential headers and secret literals masked
    std::string watermark_column;                // empty when there is no cursor
    std::string watermark_now;
    std::string watermark_reached;
    std::string look_back_from;  // where the look back reads again from; empty without one
};

inline constexpr std::size_t preview_row_count = 5;
inline constexpr std::size_t preview_request_count = 3;

// Connects and runs the statements as a run would, then builds the requests. Errors
// are std::runtime_error with the failing step's text.
Preview preview_configuration(const config::Json& db_conf, const config::Json& api_conf,
                              const config::InstallationSettings& settings, Date today);

// The preview as the program prints and the window shows it.
std::string preview_text(const Preview& preview);

}  // namespace mlv::engine
