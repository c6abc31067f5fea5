/*
 * Supplies the source tests with printers for engine values, database records for the test
 * services, and helpers that seed tables, fetch rows and pick out columns. Two static initialisers
 * run before main: one registers the temporary configuration folder with googletest, the other
 * sets the port variable for the MariaDB client library. The records read their connection details
 * from the environment and encrypt user and password. A typical test seeds through mariadb_run,
 * reads through fetch or fetch_error, and checks the result with column.
 */
#include "source_fixture.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "config/protection.h"
#include "support/environment.h"
#include "support/service_env.h"
#include "support/temp_config_folder.h"
#include "support/test_mariadb.h"

namespace mlv::engine {

// googletest finds the PrintTo overloads by argument-dependent lookup, so they have to stay in the
// namespace of the types they print.
void PrintTo(const Text& value, std::ostream* out) { *out << "Text{" << ::testing::PrintToString(value.utf8) << "}"; }

void PrintTo(const Decimal& value, std::ostream* out) {
    *out << "Decimal{" << value.digits << ", " << value.scale << "}";
}

void PrintTo(const Bytes& value, std::ostream* out) { *out << "Bytes{" << ::testing::PrintToString(value.data) << "}"; }

// Fields are not padded: 1 May 2024 prints as 2024-5-1.
void PrintTo(const Date& value, std::ostream* out) { *out << value.year << "-" << value.month << "-" << value.day; }

void PrintTo(const TimeOfDay& value, std::ostream* out) {
    *out << value.hour << ":" << value.minute << ":" << value.second << "." << value.microsecond;
}

void PrintTo(const DateTime& value, std::ostream* out) {
    PrintTo(value.date, out);
    *out << " ";
    PrintTo(value.time, out);
}

void PrintTo(const Duration& value, std::ostream* out) { *out << value.microseconds << "us"; }

}  // namespace mlv::engine

namespace mlv::test {
namespace {

class ConfigFolder : public ::testing::Environment {
public:
    void SetUp() override { folder_.emplace(); }
    void TearDown() override { folder_.reset(); }

private:
    // Optional, so that the folder is made in SetUp rather than during static initialisation, and
    // destroyed in TearDown while the process is still fully running.
    std::optional<TempConfigFolder> folder_;
};

// googletest takes ownership of the environment and deletes it, so it must not be deleted here.
[[maybe_unused]] const auto* const config_folder = ::testing::AddGlobalTestEnvironment(new ConfigFolder);

// Before any client library starts in this process.
[[maybe_unused]] const bool odbc_port = [] {
    if (const char* port = std::getenv("MLV_TEST_MYSQL_PORT")) {
        set_env("MYSQL_TCP_PORT", port);
    }
    return true;
}();

}  // namespace

config::Json mysql_db_conf() {
    return {{"db_type", "MySQL"},
            {"host", service_env("MLV_TEST_MYSQL_HOST")},
            {"port", std::stoi(service_env("MLV_TEST_MYSQL_PORT"))},
            {"user", mlvutil::encrypt_value(service_env("MLV_TEST_MYSQL_USER"))},
            {"password", mlvutil::encrypt_value(service_env("MLV_TEST_MYSQL_PASSWORD"))},
            {"database", service_env("MLV_TEST_MYSQL_DATABASE")}};
}

config::Json mariadb_odbc_db_conf() {
    return {{"db_type", "SQL Server"},
            {"host", service_env("MLV_TEST_MYSQL_HOST")},
            {"port", 0},
            {"user", mlvutil::encrypt_value(service_env("MLV_TEST_MYSQL_USER"))},
            {"password", mlvutil::encrypt_value(service_env("MLV_TEST_MYSQL_PASSWORD"))},
            {"database", service_env("MLV_TEST_MYSQL_DATABASE")},
            {"driver", service_env("MLV_TEST_ODBC_MARIADB_DRIVER")}};
}

void mariadb_run(const std::vector<std::string>& statements) {
    // Session settings last only as long as their connection, so they go in the same call as the
    // statements. The separator precedes each statement: {"A", "B"} ends in ";\nA;\nB".
    std::string joined = "SET NAMES utf8mb4; SET sql_mode = ''";
    for (const std::string& statement : statements) joined += ";\n" + statement;
    execute_sql(joined);
}

long long mariadb_count(const std::string& table) {
    const MariadbConnection connection = connect_test_mariadb();
    const std::string statement = "SELECT COUNT(*) FROM " + table;
    if (mysql_real_query(connection.get(), statement.data(), statement.size()) != 0) {
        throw std::runtime_error(std::string("test MariaDB: ") + mysql_error(connection.get()));
    }
    MYSQL_RES* result = mysql_store_result(connection.get());
    // COUNT(*) without GROUP BY gives one row that is not NULL, delivered as text. The number is
    // copied out before the result that owns that text is freed.
    const long long count = std::stoll(mysql_fetch_row(result)[0]);
    mysql_free_result(result);
    return count;
}

engine::Rows fetch(const config::Json& db_conf, const config::Json& api_conf, RecordingLogger& log,
                   const config::InstallationSettings& settings) {
    // The API record goes in twice: once read into settings with the engine defaults, once as raw
    // JSON.
    return engine::_fetch_rows(db_conf, config::read_api_config(api_conf, config::Defaults::engine), api_conf, log,
                               settings, engine::Date{2024, 5, 17});
}

std::string fetch_error(const config::Json& db_conf, const config::Json& api_conf, RecordingLogger& log,
                        const config::InstallationSettings& settings) {
    try {
        fetch(db_conf, api_conf, log, settings);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

std::vector<engine::Value> column(const engine::Rows& rows, const std::string& name) {
    std::vector<engine::Value> values;
    for (const engine::Row& row : rows) {
        for (const auto& [key, value] : row) {
            // The first column with exactly this name wins. A row without it adds nothing, so the
            // result can be shorter than the rows.
            if (key == name) {
                values.push_back(value);
                break;
            }
        }
    }
    return values;
}

}  // namespace mlv::test
