#pragma once
// Writing table and column names into statements as quoted identifiers.

#include <string>
#include <string_view>

#include "engine/source/dialect.h"

namespace mlv::engine {

// SQL Server: "schema.table" (not already starting with "[") is split at the first
// dot and each part bracketed, any other name bracketed whole. MySQL: the whole
// name in backticks. The closing quote character is doubled inside.
std::string quote_table(Dialect dialect, std::string_view name);

// The whole name quoted, never split at dots.
std::string quote_column(Dialect dialect, std::string_view name);

}  // namespace mlv::engine
