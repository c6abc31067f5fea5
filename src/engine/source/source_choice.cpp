#include "engine/source/source_choice.h"

#include <stdexcept>

#include "config/record_fields.h"
#include "engine/source/dynamic_table.h"
#include "engine/source/identifier_quoting.h"
#include "engine/source/utf8_slice.h"
#include "engine/text/blanks.h"

namespace mlv::engine {
namespace {

std::string sql_head(const std::string& sql) { return utf8_slice(sql, 0, 300) + "..."; }

Source table_source(Dialect dialect, const std::string& table) {
    return {false, "SELECT * FROM " + quote_table(dialect, table)};
}

}  // namespace

Source choose_source(const config::Json& api_conf, Dialect dialect, Date today, Logger& log) {
    const ResolvedSource resolved = _resolve_dynamic_table(api_conf, today, log);
    const bool month_table = config::truthy_field(api_conf, "use_dynamic_table");
    const std::string custom_sql = trimmed(config::text_field(api_conf, "custom_sql"));
    const std::string table_name = trimmed(config::text_field(api_conf, "table_name"));

    if (month_table && resolved.custom_sql) {
        log.log("Using Resolved Custom SQL: " + sql_head(*resolved.custom_sql));
        return {true, *resolved.custom_sql};
    }
    if (!month_table && !custom_sql.empty()) {
        log.log("Using Custom SQL: " + sql_head(custom_sql));
        return {true, custom_sql};
    }
    if (month_table && !resolved.table.empty()) {
        log.log("Using Dynamic Table: " + resolved.table);
        return table_source(dialect, resolved.table);
    }
    if (!table_name.empty()) {
        log.log("Using Static Table: " + table_name);
        return table_source(dialect, table_name);
    }
    throw std::runtime_error("No table name, custom SQL, or dynamic configuration provided.");
}

}  // namespace mlv::engine
