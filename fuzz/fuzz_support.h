#pragma once
// What the fuzz targets share: a logger that drops messages, and a check that stops
// the run with a message the fuzzer keeps beside the input.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/logger.h"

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

}  // namespace mlv::fuzz
