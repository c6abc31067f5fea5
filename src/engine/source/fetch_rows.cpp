#include "engine/source/fetch_rows.h"

#include <exception>
#include <string>

#include "engine/source/connect.h"
#include "engine/source/dialect.h"
#include "engine/source/row_limit.h"
#include "engine/source/source_choice.h"
#include "engine/source/statement.h"
#include "engine/values/text_form.h"

namespace mlv::engine {

namespace {

void log_sample_id(const Rows& rows, Logger& log) {
    if (rows.empty()) {
        return;
    }
    for (const auto& [column, value] : rows.front()) {
        if (column == "Id") {
            log.log("DEBUG: Sample Id from first row = " + text_form(value));
            return;
        }
    }
}

}  // namespace

Rows _fetch_rows(const config::Json& db_conf, const config::Json& api_conf, Logger& log,
                 const config::InstallationSettings& settings, Date today) {
    const Dialect dialect = dialect_of(db_conf);
    const Source source = choose_source(api_conf, dialect, today, log);
    const auto limit = row_limit(api_conf, log);
    const auto connection = _connect(db_conf, log, settings);
    try {
        const Statement statement = finish_statement(source, dialect, api_conf, limit, log);
        log.log("Executing SQL: " + statement.shown);
        Rows rows = connection->query(statement.run, statement.params);
        log.log("Fetched " + std::to_string(rows.size()) + " rows.");
        log_sample_id(rows, log);
        return rows;
    } catch (const std::exception& error) {
        log.log(std::string("Database Error: ") + error.what());
        throw;
    }
}

}  // namespace mlv::engine
