/*
 * Converts through decimal text instead of widening the bits.
 */
#include "engine/source/single_precision.h"

#include <charconv>

namespace mlv::engine {

double from_single_precision(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // The plain widening stands if from_chars fails, which leaves its target unchanged.
    double result = value;
    std::from_chars(text, end, result);
    return result;
}

}  // namespace mlv::engine
