// Whole-number reading and the text forms of every kind of value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/json_file.h"
#include "engine/values/text_form.h"
#include "engine/values/whole_number.h"
#include "fuzz_support.h"

namespace {

using namespace mlv::engine;

Value fuzzed_value(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0: return Null{};
    case 1: return Text{in.ConsumeRandomLengthString(64)};
    case 2: return in.ConsumeIntegral<std::int64_t>();
    case 3: return in.ConsumeIntegral<std::uint64_t>();
    case 4: return in.ConsumeFloatingPoint<double>();
    case 5: return Decimal{in.ConsumeRandomLengthString(40), in.ConsumeIntegralInRange(-5, 70)};
    case 6: return in.ConsumeBool();
    case 7: return Date{in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>()};
    case 8:
        return DateTime{{in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>()},
                        {in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(),
                         in.ConsumeIntegral<int>()}};
    case 9:
        return TimeOfDay{in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(),
                         in.ConsumeIntegral<int>()};
    case 10: return Duration{in.ConsumeIntegral<std::int64_t>()};
    default: return Bytes{in.ConsumeRandomLengthString(64)};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string json_text = in.ConsumeRandomLengthString(128);
    const auto json = mlv::config::Json::parse(json_text, nullptr, false);
    if (!json.is_discarded()) whole_number(json);
    while (in.remaining_bytes() > 0) text_form(fuzzed_value(in));
    return 0;
}
