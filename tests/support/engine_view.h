#pragma once
// A configuration record's typed view as a run reads it, for tests that hand delivery a
// record written in place.

#include "config/records.h"

namespace mlv::test {

inline config::ApiConfig engine_view(const config::Json& record) {
    return config::read_api_config(record, config::Defaults::engine);
}

}  // namespace mlv::test
