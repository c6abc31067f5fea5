// Whole-number reading and the text forms of every kind of value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/json_file.h"
#include "engine/values/text_form.h"
#include "engine/values/whole_number.h"
#include "fuzz_support.h"

using namespace mlv::engine;

// Takes up to 128 bytes as JSON text and reads a whole number from it when it parses; the
// non-throwing parse marks bad text as discarded. The remaining bytes become values put into text
// form, so fuzzed_value has to consume input for the loop to end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string json_text = in.ConsumeRandomLengthString(128);
    const auto json = mlv::config::Json::parse(json_text, nullptr, false);
    if (!json.is_discarded()) whole_number(json);
    while (in.remaining_bytes() > 0) text_form(mlv::fuzz::fuzzed_value(in));
    return 0;
}
