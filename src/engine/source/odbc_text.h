#pragma once
// Text between UTF-8 and the driver manager's wide characters (UTF-16).

#ifdef _WIN32
#include <windows.h>  // the ODBC headers use its types
#endif
#include <sqltypes.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mlv::engine {

static_assert(sizeof(SQLWCHAR) == 2, "the driver manager's wide characters are UTF-16 code units");

// Without a terminator; push_back(0) where a call needs one. Malformed UTF-8
// becomes U+FFFD.
std::vector<SQLWCHAR> to_wide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(const SQLWCHAR* text, std::size_t length);

}  // namespace mlv::engine
