#pragma once
// What the fuzz targets share: a logger that drops messages, and a check that stops
// the run with a message the fuzzer keeps beside the input.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "engine/logger.h"
#include "engine/values/value.h"

namespace mlv::fuzz {

class QuietLogger : public engine::Logger {
public:
    void log(const std::string&) override {}
};

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// A value of one of the first `kinds` kinds, in the order of the Value variant.
inline engine::Value fuzzed_value(FuzzedDataProvider& in, int kinds = 12) {
    using namespace engine;
    switch (in.ConsumeIntegralInRange(0, kinds - 1)) {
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

}  // namespace mlv::fuzz
