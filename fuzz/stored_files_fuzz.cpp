// Stored files: any bytes load without a crash, and every record reader takes what loads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/json_file.h"
#include "config/records.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mlv::config;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedJson parsed = parse_stored_json(text);
    if (parsed.damage) return 0;
    const Json& value = parsed.value;
    for (const Defaults defaults : {Defaults::engine, Defaults::editor}) {
        read_database_config(value, defaults);
        read_api_config(value, defaults);
    }
    read_auto_config(value);
    for (const Json& record : read_api_config_sequence(value)) {
        mlv::fuzz::require(record.is_object() && record.contains("_id"), "a configuration without _id");
        read_api_config(record, Defaults::engine);
    }
    // What is saved reads back as the same value.
    try {
        const ParsedJson again = parse_stored_json(dump_stored_json(value));
        mlv::fuzz::require(!again.damage && again.value == value, "a saved value that does not read back");
    } catch (const std::runtime_error&) {
        // Values a file cannot hold (non-finite numbers) are refused, not written.
    }
    return 0;
}
