#pragma once
// The text of a floating-point number as the stored files and text forms write it:
// the shortest digits that read back to the same value, a ".0" on whole values,
// exponent form below 0.0001 and from 1e+16 up (7.5, 5.0, 1e-05, 1e+16); nan, inf
// and -inf for the values without digits.

#include <string>

namespace mlv::config {

std::string float_text(double value);

}  // namespace mlv::config
