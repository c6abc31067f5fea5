#pragma once
// An administrator's statement read the way the server reads it, far enough to add
// to it safely: its words outside strings, quoted names, comments and parentheses,
// and where its text ends once trailing blanks, ";" and comments are left off.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/source/statement.h"

namespace mlv::engine {

struct Outline {
    // The outer level's words in upper case, in order.
    std::vector<std::string> words;
    // The length of the text up to the end of its last word, literal or symbol.
    std::size_t end = 0;
};

// MySQL: strings in '' or "" with backslash escapes, names in backticks, comments
// "#", "-- " and /* */. SQL Server: strings in '', names in "" or [], comments "--"
// and /* */. An unterminated string, name or comment runs to the end.
Outline outline_of(std::string_view statement, Dialect dialect);

}  // namespace mlv::engine
