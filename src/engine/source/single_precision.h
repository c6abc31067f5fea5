#pragma once
// Single-precision column values as doubles.

namespace mlv::engine {

// The double written by the float's shortest text (1.1f gives 1.1, not
// 1.100000023841858), which is what the server shows for the column.
double from_single_precision(float value);

}  // namespace mlv::engine
