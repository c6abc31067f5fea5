/*
 * Quotes table and column names for a statement, choosing the quote characters by dialect;
 * quote_table splits off a schema before falling back to quote_column.
 */
#include "engine/source/identifier_quoting.h"

namespace mlv::engine {
namespace {

// Doubling the closing character keeps it from ending the identifier early: a]b becomes [a]]b].
std::string enclosed(std::string_view name, char open, char close) {
    std::string out(1, open);
    for (char c : name) {
        out += c;
        if (c == close) {
            out += close;
        }
    }
    out += close;
    return out;
}

}  // namespace

std::string quote_column(Dialect dialect, std::string_view name) {
    return dialect == Dialect::sql_server ? enclosed(name, '[', ']') : enclosed(name, '`', '`');
}

std::string quote_table(Dialect dialect, std::string_view name) {
    if (dialect == Dialect::sql_server) {
        const auto dot = name.find('.');
        if (dot != std::string_view::npos && !name.starts_with('[')) {
            // sales.a.b gives [sales].[a.b].
            return enclosed(name.substr(0, dot), '[', ']') + "." + enclosed(name.substr(dot + 1), '[', ']');
        }
    }
    return quote_column(dialect, name);
}

}  // namespace mlv::engine
