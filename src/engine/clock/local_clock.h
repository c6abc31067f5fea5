#pragma once
// The wall clock in the machine's local time zone.

#include <ctime>

namespace mlv::engine {

std::tm local_now();

}  // namespace mlv::engine
