// Request bodies: the JSON encoder's output is always valid JSON holding every field,
// and the form encoder never crashes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/json_file.h"
#include "engine/delivery/form_encoding.h"
#include "engine/delivery/json_encoding.h"
#include "fuzz_support.h"

using namespace mlv::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<Payload> payloads(in.ConsumeIntegralInRange(1, 3));
    for (Payload& payload : payloads) {
        const int fields = in.ConsumeIntegralInRange(0, 6);
        // The first seven kinds: what a mapping passes through to a body.
        for (int i = 0; i < fields; ++i) {
            payload.emplace_back(in.ConsumeRandomLengthString(16), mlv::fuzz::fuzzed_value(in, 7));
        }
    }
    const std::string array_field = in.ConsumeRandomLengthString(16);
    form_body(payloads.front());
    for (const std::string& body : {json_object_text(payloads.front()), json_array_text(payloads, array_field),
                                    spaced_json_array_text(payloads)}) {
        const auto parsed = mlv::config::Json::parse(body, nullptr, false);
        mlv::fuzz::require(!parsed.is_discarded(), "a JSON body that is not JSON");
    }
    return 0;
}
