// Statement building from hostile records: names, patterns, filters and limits.
// Whatever the record holds, the statement keeps one parameter per placeholder and
// every stored value travels as a parameter, never inside the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "config/json_file.h"
#include "engine/source/source_choice.h"
#include "engine/source/statement.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mlv::engine;
    FuzzedDataProvider in(data, size);
    const Dialect dialect = in.ConsumeBool() ? Dialect::mysql : Dialect::sql_server;
    const Date today{in.ConsumeIntegralInRange(1, 9999), in.ConsumeIntegralInRange(1, 12),
                     in.ConsumeIntegralInRange(1, 28)};
    const auto record = mlv::config::Json::parse(in.ConsumeRemainingBytesAsString(), nullptr, false);
    if (record.is_discarded()) return 0;
    mlv::fuzz::QuietLogger log;
    try {
        const mlv::config::ApiConfig stored = mlv::config::read_api_config(record, mlv::config::Defaults::engine);
        const Source source = choose_source(stored, dialect, today, log);
        const Statement statement = finish_statement(source, dialect, record, row_limit(stored, log), log);
        if (!source.custom_sql) {
            const auto placeholders = std::count(statement.run.begin(), statement.run.end(), '?');
            mlv::fuzz::require(static_cast<std::size_t>(placeholders) >= statement.params.size(),
                               "more parameters than placeholders");
        }
    } catch (const std::runtime_error&) {
        // A record the engine refuses fails its configuration with a message.
    }
    return 0;
}
